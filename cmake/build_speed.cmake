# Settings that keep a cold build short on a small machine.

# Line tables only: backtraces, sanitizer reports and gdb's stepping keep their file
# and line, while compiling and linking take far less than with full variable records
# (about 40 % less per test file). Configure Debug for a full debugging build.
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")

# g++ collects its own garbage whenever its heap has doubled past 128 MB; a unit here peaks at
# 0.4-1.1 GB, so it collects several times to little purpose. Collecting only past 1 GB takes
# about a tenth off the compile time (24 units built twice each way, 8 of them twice more in
# turn, on a busy machine: 556 -> 500 CPU s) for a fifth to a quarter more memory per compiler.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:--param=ggc-min-expand=100;--param=ggc-min-heapsize=1048576>")
endif()

# The fastest linker present: mold, then lld, else the compiler's default. One thread
# each: a build links dozens of test programs side by side, where a linker's own threads
# only contend (81 links after one change: 14.7 s with a thread per core, 10.6 s with one).
include(CheckLinkerFlag)
foreach(linker mold lld)
  check_linker_flag(CXX "-fuse-ld=${linker}" KORVANE_HAS_LD_${linker})
  if(KORVANE_HAS_LD_${linker})
    add_link_options("-fuse-ld=${linker}" "LINKER:--threads=1")
    message(STATUS "Linking with ${linker}")
    break()
  endif()
endforeach()

# Unity build: each target compiles its files in one batch (the largest target has 30), so
# the heavy headers (the JSON library, the record tables, GoogleTest) are parsed and their
# templates instantiated once per target instead of once per file. Batches of eight parsed
# them again in every batch: a target's batches merged into one took 31-40 % less processor
# time (the agent terminals 34.6 -> 20.6 s, the MCP server 57.4 -> 39.5 s, the sync
# 37.0 -> 24.2 s, in turns on one machine), for up to 1.6 GB per compiler. File-local names
# must differ between the files of one target; scripts/check_includes compiles every file alone.
option(KORVANE_UNITY_BUILD "Compile each target's files in batches" ON)
if(KORVANE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 32)
endif()

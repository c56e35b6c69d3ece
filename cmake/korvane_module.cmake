# Helpers that keep every module's CMakeLists.txt to a few lines.
include(GoogleTest)

# korvane_folder_sources(<out> <pattern> [<parts>...]): the files matching <pattern> in
# the calling folder and in each named part folder beneath it.
function(korvane_folder_sources out pattern)
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
  foreach(part ${ARGN})
    if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${part})
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR} names the part ${part}, which is no folder")
    endif()
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${part}/${pattern})
  endforeach()
  file(GLOB found CONFIGURE_DEPENDS ${globs})
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# korvane_module(<name> [PARTS <folders>...] [DEPS <targets>...]): a static library of
# every .cpp in the calling folder and in the PARTS folders beneath it, with src/ as the
# include root (#include "base/result.h"). A part is a subject's folder of one library
# whose files use each other both ways, so it has no library of its own.
function(korvane_module name)
  cmake_parse_arguments(ARG "" "" "PARTS;DEPS" ${ARGN})
  korvane_folder_sources(sources "*.cpp" ${ARG_PARTS})
  if(NOT sources)
    # A module of headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# korvane_tests(<name> [FIRST] [PARTS <folders>...] [DEPS <targets>...]): one GoogleTest
# executable of every *_test.cpp in the calling folder and its PARTS, registered with ctest.
function(korvane_tests name)
  cmake_parse_arguments(ARG "FIRST" "" "PARTS;DEPS" ${ARGN})
  korvane_folder_sources(sources "*_test.cpp" ${ARG_PARTS})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} korvane_test_build_paths
                        GTest::gtest GTest::gtest_main GTest::gmock)
  korvane_use_shared_headers(${name} korvane_test_headers)
  # FIRST: the roads through the real agent CLI, the longest tests after the browser
  # scenarios. A high cost starts them first, so they run beside the rest of the suite
  # instead of after it. Their agents ride out a busy machine as a builder's do: the
  # CLI waits for korvane's server (MCP_CONNECT_TIMEOUT_MS) and the first turn waits
  # for the tools listing (src/agents/settings/agent_guard_settings.h).
  set(cost 0)
  if(ARG_FIRST)
    set(cost 10000)
  endif()
  # NO_PRETTY_VALUES: a parameterised test is named by its case's name (or index) alone; the
  # value's printout would put a byte dump, with addresses that differ from run to run, into
  # its ctest name, and ctest's record of each test's time would never match again.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "KORVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin" COST ${cost})
endfunction()

# korvane_add_subfolders(): adds every immediate subfolder that has a
# CMakeLists.txt, for folders that group several modules (src/records/<family>).
function(korvane_add_subfolders)
  file(GLOB lists LIST_DIRECTORIES false CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list ${lists})
    get_filename_component(dir ${list} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

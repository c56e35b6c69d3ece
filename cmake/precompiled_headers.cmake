# A precompiled header shared by every test program: GoogleTest, the JSON library and the
# standard headers most test files include are parsed once per build instead of once per
# unity batch. Test code is compiled at -Og, where parsing is most of a unit's time.
# The program's own code (at -O2) takes none: g++ 12 hides its optimiser's false positives
# inside libstdc++'s string code (the -Wrestrict kind) only while those headers are parsed,
# not when they come from a precompiled header, so -O2 units failed -Werror with
# -Wstringop-overflow and -Warray-bounds in char_traits.h.
# The header is built with the test programs' compile options; g++ refuses it in a unit with
# other -fPIE or NDEBUG settings or macros it tests, and -Winvalid-pch with -Werror makes a
# target that drifted from it fail instead of silently parsing everything.
# scripts/check_includes takes the header out of the commands it runs, so a file still has
# to include what it uses.
option(KORVANE_PRECOMPILED_HEADERS "Share a precompiled header across the test programs" ON)

set(korvane_test_common_headers
  <algorithm> <array> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <mutex>
  <optional> <string> <string_view> <system_error> <utility> <vector> <nlohmann/json.hpp>
  <gtest/gtest.h>)

# Test programs that parse the headers themselves: app_tests links GTK, whose flags bring
# -pthread and with it a _REENTRANT the header was made without.
set(korvane_without_shared_headers app_tests)

# korvane_test_headers_target(<name>): an object library that only builds the shared header,
# with the calling folder's compile options and an executable's -fPIE.
function(korvane_test_headers_target name)
  if(NOT KORVANE_PRECOMPILED_HEADERS)
    return()
  endif()
  add_library(${name} OBJECT ${CMAKE_SOURCE_DIR}/cmake/precompiled_headers_anchor.cpp)
  target_link_libraries(${name} PRIVATE GTest::gtest nlohmann_json::nlohmann_json)
  target_precompile_headers(${name} PRIVATE ${korvane_test_common_headers})
  # Out of the unity batches, so the include check has no member of it to compile alone.
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${name} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
endfunction()

# korvane_use_shared_headers(<target> <header target>): the target's C++ files start from
# the shared header, when there is one.
function(korvane_use_shared_headers target headers)
  if(KORVANE_PRECOMPILED_HEADERS AND TARGET ${headers} AND NOT target IN_LIST korvane_without_shared_headers)
    target_precompile_headers(${target} REUSE_FROM ${headers})
    # The header declares the JSON library's templates compiled once
    # (base/json_instances/json_instances.h), also to a target that links no JSON itself.
    target_link_libraries(${target} PRIVATE korvane_json_instances)
  endif()
endfunction()

# Helpers that keep every module's CMakeLists.txt to a few lines.
include(GoogleTest)

# korvane_module(<name> [DEPS <targets>...]): a static library of every .cpp in the
# calling folder, with src/ as the include root (#include "base/result.h").
function(korvane_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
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

# korvane_tests(<name> [SERIAL] [DEPS <targets>...]): one GoogleTest executable of every
# *_test.cpp in the calling folder, registered with ctest.
function(korvane_tests name)
  cmake_parse_arguments(ARG "SERIAL" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} korvane_test_build_paths
                        GTest::gtest GTest::gtest_main GTest::gmock)
  # SERIAL: the test runs with no other beside it, for roads through the real agent
  # CLI, whose start gives up on a starved MCP connection and goes on without tools.
  # A serial test waits until every running test has ended and holds the others back
  # while it runs; a high cost starts the serial ones first, before the machine fills.
  set(serial FALSE)
  set(cost 0)
  if(ARG_SERIAL)
    set(serial TRUE)
    set(cost 10000)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "KORVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin" RUN_SERIAL ${serial}
               COST ${cost})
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

# Fails when one of FILES (the shipped binaries) carries the test transport's routes.
foreach(file ${FILES})
  file(STRINGS "${file}" found REGEX "/__ipc/")
  if(found)
    message(FATAL_ERROR "${file} carries the test transport: ${found}")
  endif()
endforeach()
message(STATUS "no shipped binary carries the test transport")

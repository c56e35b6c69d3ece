// The one source of the shared precompiled header's target (cmake/precompiled_headers.cmake):
// an object library needs a file to compile, and its header is built for the test programs.

# Build step before the front end is embedded: stops the build when it has not been built.
# Run as cmake -DINDEX=<frontend/dist/index.html> -P require_built_frontend.cmake.
if(NOT EXISTS "${INDEX}")
  message(FATAL_ERROR
    "The front end has not been built (${INDEX} is missing). "
    "Build it with `npm run build` in frontend/ (scripts/build, scripts/run and scripts/test do so), then build again.")
endif()

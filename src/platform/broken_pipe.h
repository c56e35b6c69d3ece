// The process-wide answer to writing into a pipe that nobody reads any more.
#pragma once

namespace korvane::platform {

// From now on such a write fails with EPIPE instead of killing the process. For
// short-lived processes whose exit code matters more than their output; children
// still start with the default disposition (process.h).
void ignore_broken_pipe();

}  // namespace korvane::platform

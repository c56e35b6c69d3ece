// Sets up the process's logging pipeline: the filter from KORVANE_LOG, the
// console writer on standard error and the crash-reporter bridge.
#pragma once

namespace korvane::logging {

// The log-filter environment variable.
inline constexpr const char* kLogFilterVariable = "KORVANE_LOG";

// Runs once per process; later calls return at once. When a pipeline is
// installed already, that one stays.
void init_logging();

}  // namespace korvane::logging

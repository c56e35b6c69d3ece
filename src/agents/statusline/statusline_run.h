// One run of the status-line helper, from the report's bytes to the stored file.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvane::statusline {

// Stores the report as <context dir>/<session id>.json, or does nothing when
// the report, its session id or the folder is unusable. Never prints; every
// failure ends the run quietly (only allocation failure throws). The clock is
// read once the folder exists, just before the file is written.
void run_statusline(std::string_view input, const char* context_dir, std::int64_t (*clock_seconds)());

}  // namespace korvane::statusline

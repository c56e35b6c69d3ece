// Task record write guard: task.md and state.json of a task are written only by korvane itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "guards/guard_options.h"

namespace korvane::guards {

inline constexpr std::string_view kTaskmdWriteGuardWord = "__taskmd-write-guard";

// Claims the call when argument 1 is the guard word; then always exit code 0.
std::optional<int> run_taskmd_write_guard(CommandLine args);

std::string taskmd_document_message(std::string_view path);
std::string taskmd_state_message(std::string_view path);

}  // namespace korvane::guards

// Task record write guard: task.md and state.json of a task are written only by korvane itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "agents/guards/guard_options.h"

namespace korvane::guards {

inline constexpr std::string_view kTaskmdWriteGuardWord = "__taskmd-write-guard";

// Claims the call when argument 1 is the guard word; then always exit code 0.
// Options: --task-dir (the record folder as the session sees it), --main-task-dir
// (the same folder in the main checkout, for a session in a task worktree),
// --task-id (the log key) and --stage (picks the task.md refusal's wording).
std::optional<int> run_taskmd_write_guard(CommandLine args);

// The refusal of a task.md write, naming the MCP tool that writes the
// session's stage content; a release session, or one of no known stage, gets
// the release text.
std::string taskmd_document_message(std::string_view path, std::string_view stage = "release");
std::string taskmd_state_message(std::string_view path);

}  // namespace korvane::guards

// A tool's task id to the task's folder in the open project's task store.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::mcp {

// <root>/.korvane/tasks/<id>, an existing folder reached through no symbolic
// link. "Task ID must not be empty", "Invalid task ID: {id}", "No repository
// path set. Open a repository first.", the store's refusal of a linked task
// folder, "Task directory not found: {id}".
Result<std::filesystem::path> resolve_task_dir(state::AppState& state, std::string_view task_id);

// The same for a tool that moves the task through its stages: a task another
// desktop owns is refused first, naming its owner, as the builder's commands do.
Result<std::filesystem::path> resolve_task_dir_to_change(state::AppState& state, std::string_view task_id);

}  // namespace korvane::mcp

// Deleting a task: its terminals, worktree, branch, kept terminal histories,
// session ledger rows and folder go.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::stage_pipeline {

// Front-end command; works in any status and ignores ownership. The worktree
// and branch removal is tried before the folder test.
Result<void> delete_task(const platform::AppHandlePtr& app, state::AppState& state, std::string_view id);

// Removes the task folder with everything in it, never following links.
// "Failed to delete task directory: {e}"; "Task directory not found: {name}".
Result<void> remove_task_dir(const std::filesystem::path& task_folder);

}  // namespace korvane::stage_pipeline

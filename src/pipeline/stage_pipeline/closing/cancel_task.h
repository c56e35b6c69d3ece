// Cancelling a task: it is closed with an optional reason, its folder stays.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"
#include "records/task_state/state_json.h"
#include "records/task_view/task_view.h"

namespace korvane::state {
class AppState;
}

namespace korvane::stage_pipeline {

// Front-end command: stops the task's terminals, cancels it, keeps the work of
// its worktree on its branch and removes the worktree, and answers the task as
// loaded after.
Result<records::TaskDetail> cancel_task(state::AppState& state, std::string_view id,
                                        const std::optional<std::string>& reason,
                                        const std::optional<std::string>& duplicate_of);

// The refusals of mark_task_cancelled on `state` alone, for a caller that must
// know before it stops anything: "Task is already cancelled", "Cannot cancel
// task: status is '{status}' …", "Invalid cancel reason: '{reason}'. …".
Result<void> check_task_cancellable(const records::StateJson& state, const std::optional<std::string>& reason);

// Active or paused tasks only; reason one of duplicate, not_needed, superseded,
// mistake. Checked and changed on state.json as it is on disk, under the task's
// state lock; `state` then holds what was written. Also the MCP cancel tool's.
Result<void> mark_task_cancelled(const std::filesystem::path& task_folder, records::StateJson& state,
                                 const std::optional<std::string>& reason,
                                 const std::optional<std::string>& duplicate_of);

// Both members do nothing when state.json records no worktree. Otherwise the
// worktree is removed (a failure only warns), the worktree fields are cleared,
// "worktree_removed" is appended to the state as it is on disk (under the state
// lock, after git) and `state` holds what was written; the error is the write's.
// The cancel member first commits the worktree's uncommitted work to
// feature/<id> (kept_work_commit_message, past the commit hooks; the event then
// names the commit as "kept_commit") and keeps the branch; when that commit
// fails, it warns and leaves the worktree and state.json as they are.
Result<void> cleanup_worktree_on_cancel(const std::filesystem::path& repo_root,
                                        const std::filesystem::path& task_folder, std::string_view task_id,
                                        records::StateJson& state, const worktree::GitTimeLimits& limits);
// "wip({id}): keep uncommitted work on cancel".
std::string kept_work_commit_message(std::string_view task_id);

Result<void> cleanup_worktree_on_revert(const std::filesystem::path& repo_root,
                                        const std::filesystem::path& task_folder, std::string_view task_id,
                                        records::StateJson& state, bool delete_branch,
                                        const worktree::GitTimeLimits& limits);

}  // namespace korvane::stage_pipeline

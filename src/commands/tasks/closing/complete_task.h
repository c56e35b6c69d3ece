// Completing a task: release (merge, or pull request and awaiting_merge), the
// completed status, and the wrap-up (README, metadata commit, analytics, memory).
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "platform/shell.h"
#include "records/task_state/state_json.h"
#include "records/task_view/task_view.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::tasks {

// Front-end command `complete_task`: the task as loaded afterwards. A release
// whose merge did not land leaves the task uncompleted (ERR_RELEASE_BLOCKED:).
Result<records::TaskDetail> complete_task(const platform::AppHandlePtr& app, state::AppState& state,
                                          std::string_view id);

// Front-end command `mark_pull_request_merged`.
Result<records::TaskDetail> mark_pull_request_merged(const platform::AppHandlePtr& app, state::AppState& state,
                                                     std::string_view id);

// README, metadata commit (folded into the merge commit when possible), a pull
// of the sync loop after a pull request merged on the host, analytics,
// first-completion milestone, memory consolidation. Never fails.
void finish_task_completion(const platform::AppHandlePtr& app, state::AppState& state,
                            const std::filesystem::path& tasks_dir, std::string_view task_id,
                            const records::StateJson& completed, std::string_view created_at);

// Commits .korvane/tasks/<id>/ alone, "chore({id}): commit task metadata";
// nothing when the project folder is git-ignored or nothing changed. Silent.
void commit_task_artifacts(const std::filesystem::path& repo_root, std::string_view task_id);

}  // namespace korvane::commands::tasks

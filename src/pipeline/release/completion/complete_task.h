// Completing a task once the release stage is done: the shape it takes
// (awaiting the pull request's merge, or completed), the release proper, the
// completed status and the wrap-up after it. The builder's command and the
// agents' tool both go this one road.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"
#include "platform/shell.h"
#include "records/task_state/state_json.h"

namespace korvane::state {
class AppState;
}

namespace korvane::release {

enum class CompletionOutcome {
  awaiting_merge,  // a pull request is open (or the release just opened one)
  completed,
};

// What the completion does with the task's branch. The builder's command runs
// the release (a merge or a pull request); an agent's tool never merges a
// branch or opens a pull request: that stays the builder's decision, and the
// task is only marked completed once whatever release it had is settled.
enum class ReleaseStep {
  run_release,
  leave_to_builder,
};

// Ends the task's sessions (torn down when the release may remove the worktree,
// stopped otherwise), then: an open pull request puts the task into
// awaiting_merge; an unusable completion mode (release only) or pull-request
// mode without a pull request refuses before anything is released; otherwise
// the release runs when asked (its failure to write is logged, not fatal), the
// completion gate decides (ERR_RELEASE_BLOCKED: when the merge did not land)
// and the wrap-up follows. `task_folder` is the task's folder, already resolved
// and checked by the caller.
Result<CompletionOutcome> complete_task(const platform::AppHandlePtr& app, state::AppState& state,
                                        const std::filesystem::path& task_folder, std::string_view task_id,
                                        ReleaseStep release_step);

// README, metadata commit (folded into the merge commit when possible), a pull
// of the sync loop after a pull request merged on the host, analytics,
// first-completion milestone, memory consolidation. Never fails.
void finish_task_completion(const platform::AppHandlePtr& app, state::AppState& state,
                            const std::filesystem::path& tasks_dir, std::string_view task_id,
                            const records::StateJson& completed, std::string_view created_at);

// Commits .korvane/tasks/<id>/ alone, "chore({id}): commit task metadata";
// nothing when the project folder is git-ignored or nothing changed. Silent.
void commit_task_artifacts(const std::filesystem::path& repo_root, std::string_view task_id,
                           const worktree::GitTimeLimits& limits);

}  // namespace korvane::release

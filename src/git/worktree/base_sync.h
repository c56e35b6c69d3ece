// Keeping a task worktree in step with its base branch: the base's new commits
// merged in under the project sync lock, and an agent's uncommitted work swept
// into one commit before a stage is approved.
//
//   auto outcome = sync_worktree_with_base(root, task_id, state.worktree_path, base);
//   if (!outcome) record_worktree_sync_failure(..., outcome.error(), ...);
//   else record_worktree_sync_result(..., *outcome, ...);
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "git/worktree/base_sync_outcome.h"
#include "git/worktree/git_time_limits.h"
#include "git/worktree/sync_lock.h"
#include "git/worktree/timed_git.h"

namespace korvane::worktree {

struct BaseSyncOptions {
  SyncLockTiming lock_timing{};
  // The fetch runs with GIT_TERMINAL_PROMPT=0 and no terminal; past this limit
  // its process group is killed and the sync goes on with what is local.
  std::chrono::milliseconds fetch_limit = kRemoteGitTimeLimit;
  platform::LimitClock fetch_limit_clock;  // what `fetch_limit` counts on (empty: the steady clock)
  // The local git children's default limits: the services' of the caller's state.
  GivenGitTimeLimits limits;
};

// Merges into feature/<task_id> (checked out in `worktree`) the commits of
// `base_branch` it lacks. The task id and the base branch are validated first
// (an error when either is refused). AlreadyUpToDate without a fetch when
// the local count is 0; otherwise `git fetch origin <base>` (its failure is
// silent) runs before the project sync lock is taken, so the lock is never
// held across the network. The lock is taken on `project_root` (the
// worktree's own .korvane when the root is empty); a lock timeout is Conflict
// with the timeout message, any other lock failure runs unserialised with a
// line on stderr. Under the lock: the count again ("Failed to invoke git
// rev-list after fetch: {e}" as an error, Conflict "rev-list after fetch
// failed: {stderr}"), then merge_base_into_worktree with "sync({task_id}):
// pull in {base}".
Result<BaseSyncOutcome> sync_worktree_with_base(const std::filesystem::path& project_root, std::string_view task_id,
                                                const std::filesystem::path& worktree, std::string_view base_branch,
                                                const BaseSyncOptions& options);

// "chore({task}): sweep pending work on {stage} approval".
std::string sweep_commit_message(std::string_view task_label, std::string_view stage);

// Commits whatever is uncommitted in the worktree outside .korvane (the
// repository's commit hooks run): the short id of the new commit, or none when
// the folder is missing or nothing was staged. Errors: "Failed to invoke git add
// -A: {e}", "git add -A failed in worktree {dir}: {stderr}", "Failed to invoke
// git diff --cached: {e}", "Failed to invoke git commit: {e}", "git commit failed
// in worktree {dir}: {stderr}" (what was staged stays staged), "Failed to invoke
// git rev-parse: {e}", "git rev-parse --short HEAD failed: {stderr}".
Result<std::optional<std::string>> sweep_commit_pending_work(const std::filesystem::path& worktree,
                                                             std::string_view task_label, std::string_view stage,
                                                             const GitTimeLimits& limits);

struct PendingWorkCommit {
  std::string message;
  // Work kept as it stands (a cancel) is committed past the repository's
  // hooks: a half-done change would fail them, and refusing would lose it.
  bool run_hooks = true;
  GivenGitTimeLimits limits;
};

// What sweep_commit_pending_work does, with the caller's message, errors and
// hook choice; sweep_commit_pending_work is this with the sweep message.
Result<std::optional<std::string>> commit_pending_work(const std::filesystem::path& worktree,
                                                       const PendingWorkCommit& commit);

}  // namespace korvane::worktree

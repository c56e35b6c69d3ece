// Removing a task's worktree without ever reaching through its .korvane link
// into the main checkout, and optionally deleting its branch.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"

namespace korvane::worktree {

enum class RemovalOutcome { nothing_to_remove, removed_via_git, removed_via_fallback, not_removed };

// "nothing_to_remove", "removed_via_git", "removed_via_fallback", "not_removed".
std::string_view removal_outcome_name(RemovalOutcome outcome);

struct RemovalOptions {
  bool delete_branch = false;
  // For a removal that follows a merge (task completion): the base branch the
  // task branch was merged into. Nothing is deleted, and the outcome is
  // not_removed, unless the worktree has no uncommitted changes and every
  // change of feature/<id> is already in this branch (merged, or squashed).
  std::optional<std::string> merged_into;
  std::chrono::milliseconds retry_wait{300};  // between failed `git worktree remove` attempts
  GivenGitTimeLimits limits;
};

// Removes <repo>/.korvane-worktrees/<id>: every link at the top of the worktree
// is removed first (when one survives, nothing at all is deleted); then
// `git worktree remove --force` up to three times, then a direct removal that
// never follows links, of a folder that git registers as this repository's
// worktree there and nothing else (not_removed otherwise). A link at
// .korvane-worktrees or at the worktree path is left alone, with its target
// (not_removed). Fails only for an id that breaks the task id rule,
// "Worktree path is not valid UTF-8", or "Failed to invoke git worktree
// remove: {e}"; every other problem ends in an outcome and warning events.
Result<RemovalOutcome> remove_worktree(const std::filesystem::path& repo_path, std::string_view id,
                                       const RemovalOptions& options);

// Strips the folder's top-level links, then deletes it with its content
// without following links; when a link survives, deletes nothing and warns.
void remove_worktree_dir_safely(const std::filesystem::path& folder);

}  // namespace korvane::worktree

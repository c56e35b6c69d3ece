// Folding a task's .korvane/tasks/<id>/ into the tip commit of a branch.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"
#include "git/worktree/sync_lock.h"

namespace korvane::worktree {

// Rewrites the tip of `branch` (no refs/heads/ prefix) so that it also carries
// the current files of `.korvane/tasks/<task_id>/` in the main checkout: same
// first parent, same message, the tree built in a private index. The branch
// moves by compare-and-swap under the project sync lock; when the main checkout
// has the branch checked out its index follows (a two-tree read-tree, so the
// builder's other staged changes stay staged). An unchanged task folder moves
// nothing and takes no lock. Every failure before the branch moved leaves all
// refs, checkouts and indexes as they were; a main checkout whose .korvane is
// a link, or a tip whose .korvane is not a folder, fails first with the texts
// of refuse_linked_project_folder and korvane_folder_in_commit.
Result<void> fold_task_metadata_into_commit(const std::filesystem::path& repo_root, std::string_view task_id,
                                            std::string_view branch, const SyncLockTiming& lock_timing,
                                            const GitTimeLimits& limits);

}  // namespace korvane::worktree

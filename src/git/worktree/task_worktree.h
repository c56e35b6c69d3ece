// Where a task's worktree is, and the one check before korvane uses it. The
// worktreePath of state.json can come from a collaborator through git, so it
// is never used as given: the worktree of task <id> is
// <root>/.korvane-worktrees/<id>, reached without a symbolic link, and git
// there must have feature/<id> checked out before anything writes in it.
//
//   const fs::path worktree = KORVANE_TRY(checked_task_worktree(root, task_id));
//   if (fs::is_directory(worktree)) ... git in worktree ...
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"

namespace korvane::worktree {

// <root>/.korvane-worktrees, the folder of every task worktree.
std::filesystem::path task_worktrees_folder(const std::filesystem::path& root);

// <root>/.korvane-worktrees/<id>, as a path; nothing is checked.
std::filesystem::path task_worktree_path(const std::filesystem::path& root, std::string_view id);

// Below the canonical root, neither .korvane-worktrees nor .korvane-worktrees/<id>
// is a symbolic link or anything but a folder; either may be missing. The id
// passes the task id rule first. "Worktree of task {id} refused: {path} is a
// symbolic link", "… {path} is not a folder", "… {cause}" when the root or an
// entry cannot be looked at.
Result<void> refuse_linked_task_worktree(const std::filesystem::path& root, std::string_view id);

// The worktree of task `id` (task_worktree_path), fit for git to read and write
// in: refuse_linked_task_worktree, then git's top level there is the folder
// itself (not a checkout above it) and `git symbolic-ref HEAD` answers
// refs/heads/feature/<id>: "Worktree of task {id} refused: {path} is not a git
// worktree of its own", "… HEAD is {ref}, not refs/heads/feature/{id}", "… HEAD
// is detached, not on refs/heads/feature/{id}". Nothing at the path answers the
// path unchecked by git: the task has no worktree on disk, and callers that
// find no folder there do nothing.
Result<std::filesystem::path> checked_task_worktree(const std::filesystem::path& root, std::string_view id,
                                                    const GitTimeLimits& limits);

// `git worktree list --porcelain` of `root` registers `folder`, and `folder`
// lies, canonically, directly inside <canonical root>/.korvane-worktrees: the
// only folders a fallback removal may delete. Every failure reads as false.
bool is_registered_task_worktree(const std::filesystem::path& root, const std::filesystem::path& folder,
                                 const GitTimeLimits& limits);

// The worktree of task `id` that git made for this repository but korvane never
// recorded (a start that failed between the two), fit to be taken over:
// <canonical root>/.korvane-worktrees/<id> is a real folder, `git worktree list
// --porcelain` of `root` registers exactly that path with the branch
// refs/heads/feature/<id>, and checked_task_worktree accepts it. A link, another
// branch, a detached HEAD or a folder of another repository is not. Every
// failure reads as false.
bool is_adoptable_task_worktree(const std::filesystem::path& root, std::string_view id, const GitTimeLimits& limits);

}  // namespace korvane::worktree

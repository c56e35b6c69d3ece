// Keeping the builder's uncommitted changes in the main checkout safe while a
// merge rewrites the checked-out base branch: stashed before, popped after.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"

namespace korvane::worktree {

// `git stash push --quiet -- . :(exclude).korvane`: whether an entry was made
// (the stash tip changed). Errors: "Failed to invoke git stash push: {error}",
// "git stash push (autostash) failed: {stderr}".
Result<bool> autostash_main_checkout(const std::filesystem::path& repo_root, const GitTimeLimits& limits);

// Pops the entry when one was made. A pop that does not apply cleanly is undone
// in the checkout and the entry stays in the stash: "merge applied but a
// transient local change to the main checkout could not be re-applied cleanly;
// it is preserved in `git stash` (stash@{0}) for manual recovery: {stderr}".
Result<void> restore_autostash(bool stashed, const std::filesystem::path& repo_root, const GitTimeLimits& limits);

// restore_autostash, its error printed on stderr as "[korvane] merge_worktree:
// failed to restore autostash after a merge failure: {error}".
void restore_autostash_or_warn(bool stashed, const std::filesystem::path& repo_root, const GitTimeLimits& limits);

}  // namespace korvane::worktree

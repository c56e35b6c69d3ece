// Keeping git in a task worktree away from the shared project folder: the
// worktree's .korvane links to the main checkout's, but git still sees the
// tracked .korvane files of the worktree's commit.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"

namespace korvane::worktree {

// Once per new worktree: marks every tracked .korvane file skip-worktree (git
// then neither reports nor writes them), and gives the worktree an excludes
// file of its own, <git dir>/korvane-excludes holding ".korvane", through
// extensions.worktreeConfig and `config --worktree core.excludesFile`, so the
// link's untracked content stays out of `git status` and `git add -A`. The
// first failure ends it; earlier steps stay.
Result<void> install_worktree_excludes(const std::filesystem::path& worktree, const GitTimeLimits& limits);

// The skip-worktree marking alone, again after the worktree's index was rebuilt.
Result<void> mark_korvane_skip_worktree(const std::filesystem::path& worktree, const GitTimeLimits& limits);

// Whether the folder's git directory has the korvane-excludes file; every
// failure reads as false (callers then exclude .korvane themselves).
bool worktree_has_excludes(const std::filesystem::path& folder, const GitTimeLimits& limits);

}  // namespace korvane::worktree

// The repository's branch names for the base-branch choices: local and origin's, in the
// order a builder looks for them (main and its usual siblings first).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "git/worktree/git_time_limits.h"

namespace korvane::creation {

// `git for-each-ref refs/heads refs/remotes/origin` in `root`, names without those prefixes:
// lines trimmed, empty ones skipped, "HEAD" dropped, first of each name kept, sorted by
// worktree::branch_preference_order. Empty when git cannot run or fails.
std::vector<std::string> list_repo_branches(const std::filesystem::path& root, const worktree::GitTimeLimits& limits);

}  // namespace korvane::creation

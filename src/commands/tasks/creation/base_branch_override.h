// The base-branch override given when a task is created: blank means none; anything else
// must be a usable branch name and, when the repository's branches are known, one of them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"

namespace korvane::creation {

// None for an absent or blank override. Otherwise the trimmed name, which must pass
// worktree::validate_base_branch (no leading "-", a valid ref name: it later reaches git
// as a revision) and, with a non-empty `branches`, be one of them exactly:
// "\"{b}\" is not a branch in this repo. Pick an existing branch.". `git_folder` is where
// git checks the ref format (empty: the current folder).
Result<std::optional<std::string>> validate_base_branch_override(const std::optional<std::string>& override_text,
                                                                 const std::vector<std::string>& branches,
                                                                 const std::filesystem::path& git_folder,
                                                                 const worktree::GitTimeLimits& limits);

}  // namespace korvane::creation

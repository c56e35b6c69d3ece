// Base branch names come from shared files (config.yaml, state.json) that any
// collaborator can commit, and reach git as arguments: each is checked where it
// enters, so a name like "--upload-pack=<cmd>" can never become an option.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"

namespace korvane::worktree {

// Accepts a name that is not empty, does not start with "-", and that
// `git check-ref-format --branch` accepts as itself (so "@{-1}" and other
// shorthands that expand to another name are refused). Errors:
// "Invalid base branch name: {reason}", or "Failed to invoke git
// check-ref-format: {error}" when git cannot start.
Result<void> validate_base_branch(const std::filesystem::path& folder, std::string_view name,
                                  const GitTimeLimits& limits);

}  // namespace korvane::worktree

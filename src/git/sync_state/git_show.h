// A file's content at a revision, through git.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "git/worktree/git_time_limits.h"

namespace korvane::sync_state {

// `git -C <folder> show <revision spec>`'s output as text (undecodable bytes
// replaced); the empty text when git cannot start or fails.
std::string git_show(const std::filesystem::path& folder, std::string_view revision_spec,
                     const worktree::GitTimeLimits& limits);

}  // namespace korvane::sync_state

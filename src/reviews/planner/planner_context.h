// The working context a review planner agent fetches with
// korvane_get_review_planner_context: the active review areas, the recent
// release tags and the lens family, read fresh for each call.
#pragma once

#include <filesystem>
#include <string>

#include "git/worktree/git_time_limits.h"

namespace korvane::review_planner {

// Never fails: an unreadable map or tag list becomes a line that tells the
// agent which scope kinds it cannot use.
std::string build_review_planner_context(const std::filesystem::path& root, const worktree::GitTimeLimits& limits);

}  // namespace korvane::review_planner

// The git queries of review scopes: a captured git call, path lists without
// duplicates, the files of a checkout and the recent release tags.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"

namespace korvane::stage_pipeline {

// git's stdout, decoded with invalid bytes replaced, untrimmed. "Failed to run
// git {args}: {e}" when git cannot start; "git {args} failed: {stderr}".
Result<std::string> run_git_capture(const std::filesystem::path& folder, const std::vector<std::string>& args,
                                    const worktree::GitTimeLimits& limits);

// The output's lines trimmed, "\" as "/", empty ones and repeats skipped, in
// first-seen order.
Result<std::vector<std::string>> git_path_list(const std::filesystem::path& folder,
                                               const std::vector<std::string>& args,
                                               const worktree::GitTimeLimits& limits);

// Every tracked file and every untracked one that is not ignored.
Result<std::vector<std::string>> list_checkout_files(const std::filesystem::path& folder,
                                                     const worktree::GitTimeLimits& limits);

// At most five tag names, the newest by creation date first.
Result<std::vector<std::string>> list_recent_release_tags(const std::filesystem::path& folder,
                                                          const worktree::GitTimeLimits& limits);

}  // namespace korvane::stage_pipeline

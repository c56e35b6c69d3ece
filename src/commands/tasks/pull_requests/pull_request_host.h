// The GitHub CLI and git calls of the pull-request commands (a pull request
// is viewed with pipeline/release/gh_cli.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "git/worktree/timed_git.h"

namespace korvane::commands::tasks {

// The arguments of the open listing, exactly these and nothing else.
inline constexpr std::string_view kOpenPullRequestFields =
    "number,title,headRefName,baseRefName,mergeable,mergeStateStatus,statusCheckRollup,reviewDecision,url,state,"
    "comments";

// `gh pr list --state open --json <fields>` in the project root; run_gh's errors.
Result<std::string> list_open_pull_requests(const std::filesystem::path& root);

// `gh pr merge <number> --merge`; the output is not read.
Result<void> merge_pull_request_via_gh(const std::filesystem::path& root, std::uint64_t number);

// `git fetch origin` in the root, bounded (git/worktree/timed_git.h): "`git fetch
// origin` failed to execute: {e}", "`git fetch origin` failed: git fetch timed
// out after {n}s" or "`git fetch origin` failed: {stderr trimmed}".
Result<void> git_fetch_origin(const std::filesystem::path& root,
                              std::chrono::milliseconds limit = worktree::kRemoteGitTimeLimit);

}  // namespace korvane::commands::tasks

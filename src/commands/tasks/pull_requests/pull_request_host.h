// The GitHub CLI and git calls of the pull-request commands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::commands::tasks {

// What `gh pr view <branch>` answered of a branch that has a pull request.
struct ViewedPullRequest {
  std::string state;               // empty when gh gave no text
  std::optional<std::string> url;  // only a non-empty text
  bool operator==(const ViewedPullRequest&) const = default;
};

// The arguments of the open listing, exactly these and nothing else.
inline constexpr std::string_view kOpenPullRequestFields =
    "number,title,headRefName,baseRefName,mergeable,mergeStateStatus,statusCheckRollup,reviewDecision,url,state,"
    "comments";

// `gh pr list --state open --json <fields>` in the project root; run_gh's errors.
Result<std::string> list_open_pull_requests(const std::filesystem::path& root);

// `gh pr view <branch> --json state,url`. None when gh says the branch has no
// pull request; "`gh pr view` returned unparseable JSON: {e}" on bad output.
Result<std::optional<ViewedPullRequest>> view_pull_request_state(const std::filesystem::path& root,
                                                                  std::string_view branch);

// `gh pr merge <number> --merge`; the output is not read.
Result<void> merge_pull_request_via_gh(const std::filesystem::path& root, std::uint64_t number);

// `git fetch origin` in the root: "`git fetch origin` failed to execute: {e}"
// or "`git fetch origin` failed: {stderr trimmed}".
Result<void> git_fetch_origin(const std::filesystem::path& root);

}  // namespace korvane::commands::tasks

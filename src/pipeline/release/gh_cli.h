// The GitHub CLI as the release path uses it: one runner for `gh`, and the two
// pull-request operations behind an interface so tests can answer from memory.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace korvane::release {

// How long one `gh` call may take: it reaches the network, like a git call to a remote.
inline constexpr std::chrono::milliseconds kGhTimeLimit{30000};

// Runs `gh <args>` in `folder` (no shell, no terminal, no prompt:
// GH_PROMPT_DISABLED=1 and GIT_TERMINAL_PROMPT=0, standard input on /dev/null).
// Past `limit` gh's whole process group (git, ssh and helpers with it) is
// killed. The standard output (invalid UTF-8 replaced, not trimmed) on exit 0;
// "`gh` not found or failed to execute: {e}" when it cannot start; "`gh {first
// two args}` timed out after {seconds}s" past the limit; "`gh` failed (exit exit
// code: {n}): {stderr trimmed}" otherwise, n being 128 + the signal's number
// for a gh killed by one.
Result<std::string> run_gh(const std::filesystem::path& folder, const std::vector<std::string>& args,
                           std::chrono::milliseconds limit = kGhTimeLimit);

// One open pull request of a head branch.
struct HeadPullRequest {
  std::string url;
  bool authored_by_me = false;
  bool operator==(const HeadPullRequest&) const = default;
};

// What `gh pr view` answered of one pull request.
struct ViewedPullRequest {
  std::string state;               // "OPEN", "MERGED", "CLOSED"; empty when gh gave no text
  std::optional<std::string> url;  // only a non-empty text
  std::string head_branch;         // headRefName; empty when gh gave no text
  bool operator==(const ViewedPullRequest&) const = default;
};

// The fields every `gh pr view` of this program asks for.
inline constexpr std::string_view kViewedPullRequestFields = "state,url,headRefName";

// `gh pr view <ref> --json state,url,headRefName` in `folder`; `ref` is a
// number, a URL or a head branch. None when gh says there is no such pull
// request; "`gh pr view` returned unparseable JSON: {e}" on bad output;
// run_gh's errors otherwise.
Result<std::optional<ViewedPullRequest>> view_pull_request(const std::filesystem::path& folder, std::string_view ref);

// The pull-request operations of the release path.
class PullRequestCli {
 public:
  virtual ~PullRequestCli() = default;
  virtual Result<std::vector<HeadPullRequest>> list_pull_requests_for_head(std::string_view head) = 0;
  // The URL as `gh` printed it (last non-blank line, trimmed), or empty.
  virtual Result<std::string> create_pull_request(std::string_view head, const std::optional<std::string>& base,
                                                  std::string_view title, std::string_view body) = 0;
  // As view_pull_request.
  virtual Result<std::optional<ViewedPullRequest>> view(std::string_view ref) = 0;
};

// PullRequestCli on the real `gh`, run in the project root.
class GhPullRequestCli final : public PullRequestCli {
 public:
  explicit GhPullRequestCli(std::filesystem::path root) : root_(std::move(root)) {}
  Result<std::vector<HeadPullRequest>> list_pull_requests_for_head(std::string_view head) override;
  Result<std::string> create_pull_request(std::string_view head, const std::optional<std::string>& base,
                                          std::string_view title, std::string_view body) override;
  Result<std::optional<ViewedPullRequest>> view(std::string_view ref) override;

 private:
  std::filesystem::path root_;
};

// One element of `gh pr list --json url,author`: none without a text `url`;
// authored by the signed-in user exactly when `login` is not empty and equals
// the element's author login.
std::optional<HeadPullRequest> to_open_pull_request(std::string_view login, const nlohmann::json& item);

// The pull-request list answer of `gh pr list --json url,author` read against
// the signed-in login, in gh's order; "`gh pr list` returned unparseable JSON: {e}".
Result<std::vector<HeadPullRequest>> parse_head_pull_requests(std::string_view json_text, std::string_view login);

// The last non-blank line of `gh pr create`'s output, trimmed; empty when none.
std::string last_nonblank_line(std::string_view output);

}  // namespace korvane::release

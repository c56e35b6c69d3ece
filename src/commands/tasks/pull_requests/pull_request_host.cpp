// gh and git calls of the pull-request commands, on the shared runners.
#include "commands/tasks/pull_requests/pull_request_host.h"

#include <nlohmann/json.hpp>

#include "base/ascii_case.h"
#include "codec/json_parse.h"
#include "release/gh_cli.h"
#include "worktree/git_runner.h"

namespace korvane::commands::tasks {
namespace {

// gh reports a branch without a pull request as a failure with one of these.
bool says_no_pull_request(const std::string& error) {
  const std::string lower = ascii_lower(error);
  for (std::string_view phrase :
       {"no pull requests found", "no open pull requests", "could not resolve to a pullrequest"}) {
    if (lower.find(phrase) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

Result<std::string> list_open_pull_requests(const std::filesystem::path& root) {
  return release::run_gh(root, {"pr", "list", "--state", "open", "--json", std::string(kOpenPullRequestFields)});
}

Result<std::optional<ViewedPullRequest>> view_pull_request_state(const std::filesystem::path& root,
                                                                  std::string_view branch) {
  auto output = release::run_gh(root, {"pr", "view", std::string(branch), "--json", "state,url"});
  if (!output) {
    if (says_no_pull_request(output.error())) return std::optional<ViewedPullRequest>();
    return fail(output.error());
  }
  auto parsed = codec::parse_json(*output);
  if (!parsed) return fail("`gh pr view` returned unparseable JSON: " + parsed.error().message);
  ViewedPullRequest viewed;
  if (parsed->is_object()) {
    if (auto state = parsed->find("state"); state != parsed->end() && state->is_string()) {
      viewed.state = state->get<std::string>();
    }
    if (auto url = parsed->find("url"); url != parsed->end() && url->is_string() && !url->get_ref<const std::string&>().empty()) {
      viewed.url = url->get<std::string>();
    }
  }
  return std::optional<ViewedPullRequest>(std::move(viewed));
}

Result<void> merge_pull_request_via_gh(const std::filesystem::path& root, std::uint64_t number) {
  KORVANE_TRY(release::run_gh(root, {"pr", "merge", std::to_string(number), "--merge"}));
  return {};
}

Result<void> git_fetch_origin(const std::filesystem::path& root) {
  auto fetched = worktree::run_git_call({.folder = root, .args = {"fetch", "origin"}, .env = {{"GIT_TERMINAL_PROMPT", "0"}}});
  if (!fetched) return fail("`git fetch origin` failed to execute: " + fetched.error());
  if (!fetched->ok()) return fail("`git fetch origin` failed: " + fetched->err());
  return {};
}

}  // namespace korvane::commands::tasks

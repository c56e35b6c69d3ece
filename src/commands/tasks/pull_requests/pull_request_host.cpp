// gh and git calls of the pull-request commands, on the shared runners.
#include "commands/tasks/pull_requests/pull_request_host.h"

#include "pipeline/release/gh_cli.h"
#include "git/worktree/timed_git.h"

namespace korvane::commands::tasks {

Result<std::string> list_open_pull_requests(const std::filesystem::path& root) {
  // gh lists 30 by default; tasks waiting beyond that would show as unknown.
  return release::run_gh(
      root, {"pr", "list", "--state", "open", "--limit", "1000", "--json", std::string(kOpenPullRequestFields)});
}

Result<void> merge_pull_request_via_gh(const std::filesystem::path& root, std::uint64_t number) {
  KORVANE_TRY(release::run_gh(root, {"pr", "merge", std::to_string(number), "--merge"}));
  return {};
}

Result<void> git_fetch_origin(const std::filesystem::path& root, std::chrono::milliseconds limit) {
  auto fetched = worktree::run_remote_git(
      {.folder = root, .args = {"fetch", "origin"}, .limits = worktree::GitTimeLimits{}},  // unread: `limit` is named
      limit);
  if (!fetched) return fail("`git fetch origin` failed to execute: " + fetched.error());
  if (fetched->timed_out())
    return fail("`git fetch origin` failed: " + worktree::remote_git_timeout_text("fetch", limit));
  if (!fetched->ok()) return fail("`git fetch origin` failed: " + fetched->err());
  return {};
}

}  // namespace korvane::commands::tasks

// delete_remote_branch.
#include "git/worktree/remote_branch.h"

#include <string>

#include "records/task_id/task_id.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/repo_queries.h"
#include "git/worktree/timed_git.h"
#include "git/worktree/url_redaction.h"

namespace korvane::worktree {

// Removes a task's feature branch from origin by passing a row of checks, each with its own
// outcome, so the push runs only for a valid id, an existing origin and a branch that was found.
// The checks go from cheap to costly: the flag and the id need no git, and the remote lookup may
// need the network.
RemoteDeleteOutcome delete_remote_branch(const std::filesystem::path& repo_root, std::string_view task_id, bool enabled,
                                         const GitTimeLimits& limits, std::chrono::milliseconds limit,
                                         const platform::LimitClock& limit_clock) {
  using Kind = RemoteDeleteOutcome::Kind;
  if (!enabled) return {Kind::disabled, {}};
  // The id becomes part of a ref name on the git command line.
  if (auto valid = validate_task_id(task_id); !valid) return {Kind::failed, valid.error()};
  if (!has_origin_remote(repo_root, limits)) return {Kind::no_origin, {}};
  const std::string branch = "feature/" + std::string(task_id);
  // The limit applies to each remote call separately, so lookup and push together can take about
  // twice as long.
  const Result<bool> present = remote_branch_exists(repo_root, branch, limits, limit, limit_clock);
  if (!present) return {Kind::failed, present.error()};
  if (!*present) return {Kind::not_on_remote, {}};

  auto pushed = run_remote_git({.folder = repo_root,
                                .args = {"push", "--no-verify", "origin", "--delete", "--end-of-options", branch},
                                .limits = limits,
                                .limit_clock = limit_clock},
                               limit);
  if (!pushed) return {Kind::failed, "Failed to invoke git push --delete"};
  // Tested before ok(), so a push that was cut off gets the timeout text and not a partial stderr.
  if (pushed->timed_out()) return {Kind::failed, remote_git_timeout_text("push --delete", limit)};
  if (!pushed->ok()) return {Kind::failed, redact_url_credentials(pushed->err())};
  return {Kind::deleted, {}};
}

}  // namespace korvane::worktree

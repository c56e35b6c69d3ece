// delete_remote_branch.
#include "worktree/remote_branch.h"

#include <string>

#include "records/task_id/task_id.h"
#include "worktree/git_runner.h"
#include "worktree/repo_queries.h"
#include "worktree/timed_git.h"
#include "worktree/url_redaction.h"

namespace korvane::worktree {

// Asks origin to delete a task's feature branch and folds what happens into one outcome value. The
// enabled flag, the task id, the origin remote and the branch's presence there are checked in that
// order, so a disabled call runs nothing and an invalid id never becomes part of a ref. The time
// limit is handed to the push alone.
RemoteDeleteOutcome delete_remote_branch(const std::filesystem::path& repo_root, std::string_view task_id,
                                         bool enabled, std::chrono::milliseconds limit) {
  using Kind = RemoteDeleteOutcome::Kind;
  if (!enabled) return {Kind::disabled, {}};
  // The id becomes part of a ref name on the git command line.
  if (auto valid = validate_task_id(task_id); !valid) return {Kind::failed, valid.error()};
  if (!has_origin_remote(repo_root)) return {Kind::no_origin, {}};
  const std::string branch = "feature/" + std::string(task_id);
  if (!remote_branch_exists(repo_root, branch)) return {Kind::not_on_remote, {}};

  const TimedRunOutcome run = run_git_with_time_limit(
      GitCall{.folder = repo_root, .args = {"push", "--no-verify", "origin", "--delete", "--end-of-options", branch}},
      limit);
  switch (run.kind) {
    case TimedRunOutcome::Kind::succeeded:
      return {Kind::deleted, {}};
    case TimedRunOutcome::Kind::failed:
      // Git's stderr can quote the remote's URL, so credentials are removed before the text is
      // handed on.
      return {Kind::failed, redact_url_credentials(run.stderr_text)};
    case TimedRunOutcome::Kind::timed_out: {
      // The cast drops fractions: a limit of 1500 ms is reported as 1s.
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
      return {Kind::failed, "git push --delete timed out after " + std::to_string(seconds) + "s"};
    }
    case TimedRunOutcome::Kind::not_started:
      break;
  }
  return {Kind::failed, "Failed to invoke git push --delete"};
}

}  // namespace korvane::worktree

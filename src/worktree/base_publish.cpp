// ensure_base_branch_on_remote.
#include "worktree/base_publish.h"

#include "base/utf8.h"
#include "worktree/base_branch.h"
#include "worktree/git_runner.h"
#include "worktree/repo_queries.h"
#include "worktree/url_redaction.h"

namespace korvane::worktree {

// Pushes a local base branch to origin when origin lacks it, and tells through the outcome's kind
// which step ended the work. A blank name, a missing origin, a missing local branch and a branch
// already on origin each end the call before the notice and the sync lock. An invalid name or a
// push that could not be run comes back as an error, while a push that git ran and rejected is a
// push_failed outcome with git's text.
Result<BasePublishOutcome> ensure_base_branch_on_remote(const std::filesystem::path& repo_path,
                                                        std::string_view base_branch,
                                                        const PublishingNotice& on_publishing,
                                                        std::string_view branch_label,
                                                        const SyncLockTiming& lock_timing) {
  using Kind = BasePublishOutcome::Kind;
  const std::string branch(trim_white_space(base_branch));
  if (branch.empty()) return BasePublishOutcome{Kind::nothing_to_publish, {}};
  // The name comes from a shared file and ends up in a refspec.
  KORVANE_TRY(validate_base_branch(repo_path, branch));
  if (!has_origin_remote(repo_path)) return BasePublishOutcome{Kind::no_origin, {}};

  auto local = run_git_call(
      GitCall{.folder = repo_path, .args = {"rev-parse", "--verify", "--quiet", "refs/heads/" + branch}});
  if (!local || !local->ok()) return BasePublishOutcome{Kind::nothing_to_publish, {}};
  if (remote_branch_exists(repo_path, branch)) return BasePublishOutcome{Kind::already_on_remote, {}};

  // Comes after the last early exit and before the lock is requested, so the notice is given only
  // when a push will be tried.
  if (on_publishing) on_publishing(branch_label);

  auto guard = acquire_sync_lock(repo_path, lock_timing);
  // Failing to get the lock does not stop the push: the failure is reported and the work goes on.
  if (!guard) print_sync_lock_fallback("ensure_base_branch_on_remote", guard.error());

  auto push = run_git_call(GitCall{
      .folder = repo_path,
      .args = {"push", "--no-verify", "-u", "origin", "--end-of-options", branch + ":" + branch},
      .env = {{"GIT_TERMINAL_PROMPT", "0"}}});
  if (!push) return fail("Failed to invoke git push: " + push.error());
  if (push->ok()) return BasePublishOutcome{Kind::published, {}};
  std::string detail = push->err();
  if (detail.empty()) detail = push->out();
  return BasePublishOutcome{Kind::push_failed, redact_url_credentials(detail)};
}

}  // namespace korvane::worktree

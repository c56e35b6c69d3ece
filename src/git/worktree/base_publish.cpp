// ensure_base_branch_on_remote.
#include "git/worktree/base_publish.h"

#include "base/utf8.h"
#include "git/worktree/base_branch.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/repo_queries.h"
#include "git/worktree/timed_git.h"
#include "git/worktree/url_redaction.h"

namespace korvane::worktree {

Result<BasePublishOutcome> ensure_base_branch_on_remote(
    const std::filesystem::path& repo_path, std::string_view base_branch, const PublishingNotice& on_publishing,
    std::string_view branch_label, const GitTimeLimits& limits, const SyncLockTiming& lock_timing,
    std::chrono::milliseconds remote_limit, const platform::LimitClock& remote_limit_clock) {
  using Kind = BasePublishOutcome::Kind;
  const std::string branch(trim_white_space(base_branch));
  if (branch.empty()) return BasePublishOutcome{Kind::nothing_to_publish, {}};
  // The name comes from a shared file and ends up in a refspec.
  KORVANE_TRY(validate_base_branch(repo_path, branch, limits));
  if (!has_origin_remote(repo_path, limits)) return BasePublishOutcome{Kind::no_origin, {}};

  const std::string local_ref = "refs/heads/" + branch;
  auto local = run_git_call(
      GitCall{.folder = repo_path, .args = {"rev-parse", "--verify", "--quiet", local_ref}, .limits = limits});
  if (!local || !local->ok()) return BasePublishOutcome{Kind::nothing_to_publish, {}};
  const Result<bool> on_remote = remote_branch_exists(repo_path, branch, limits, remote_limit, remote_limit_clock);
  if (!on_remote) return BasePublishOutcome{Kind::push_failed, on_remote.error()};
  if (*on_remote) return BasePublishOutcome{Kind::already_on_remote, {}};

  if (on_publishing) on_publishing(branch_label);

  // The commit to publish is read under the sync lock, so a merge that is
  // still checking (and may roll back) the base is never published; the push
  // itself runs after the lock is released, as it may wait on the network.
  std::string tip;
  {
    auto guard = acquire_sync_lock(repo_path, lock_timing);
    if (!guard) print_sync_lock_fallback("ensure_base_branch_on_remote", guard.error());
    auto read = run_git_call(
        GitCall{.folder = repo_path, .args = {"rev-parse", "--verify", "--quiet", local_ref}, .limits = limits});
    if (!read || !read->ok()) return BasePublishOutcome{Kind::nothing_to_publish, {}};
    tip = read->out();
  }

  auto push =
      run_remote_git(GitCall{.folder = repo_path,
                             .args = {"push", "--no-verify", "origin", "--end-of-options", tip + ":" + local_ref},
                             .limits = limits,
                             .limit_clock = remote_limit_clock},
                     remote_limit);
  if (!push) return fail("Failed to invoke git push: " + push.error());
  if (push->timed_out()) return BasePublishOutcome{Kind::push_failed, remote_git_timeout_text("push", remote_limit)};
  if (!push->ok()) {
    std::string detail = push->err();
    if (detail.empty()) detail = push->out();
    return BasePublishOutcome{Kind::push_failed, redact_url_credentials(detail)};
  }
  // What `push -u` does for a branch, which it cannot do for a pushed commit id.
  (void)run_git_call(
      {.folder = repo_path, .args = {"config", "branch." + branch + ".remote", "origin"}, .limits = limits});
  (void)run_git_call(
      {.folder = repo_path, .args = {"config", "branch." + branch + ".merge", local_ref}, .limits = limits});
  return BasePublishOutcome{Kind::published, {}};
}

}  // namespace korvane::worktree

// The push cycle, step by step.
#include "git/sync/push_cycle.h"

#include <algorithm>
#include <string>

#include "base/logging/log.h"
#include "git/sync/log_targets.h"
#include "git/sync/base_fetch.h"
#include "git/sync/pull_cycle.h"
#include "git/sync/sync_outcome_recorder.h"
#include "git/worktree/sync_lock.h"
#include "git/worktree/url_redaction.h"

namespace korvane::sync {
namespace {

using records::SyncOutcome;
namespace outcome = records::outcome;

// Rejections that a pull before the push may cure, tested in this order.
bool is_rejection(std::string_view error) {
  // One match is enough. Git marks refusals by the remote itself as "[remote rejected]", so those
  // take the pull-and-retry path as well.
  return error.find("non-fast-forward") != std::string_view::npos || error.find("rejected") != std::string_view::npos ||
         error.find("fetch first") != std::string_view::npos;
}

// The status writes that go with storing the outcome.
struct CountsAfter {
  // An empty field leaves the status value as it is: a push that never started, for instance,
  // learned nothing about the counts.
  std::optional<std::uint32_t> ahead;
  std::optional<std::uint32_t> behind;
  std::optional<bool> diverged;
};

}  // namespace

// Each path below only fills `result` and `after`; the sync log and the status are written once,
// at the end.
std::optional<SyncOutcome> run_push_cycle(const SyncCycle& cycle, std::string_view reason) {
  if (cycle.base.empty() || cycle.base.front() == '-') return std::nullopt;
  mark_sync_started(cycle.app, *cycle.status);
  logging::log_info(kOrchestratorTarget, "sync started", {{"category", "sync"}, {"op", "push"}, {"reason", reason}});
  // Lock order: as the pull cycle's, the sync lock first and the rest under it.
  const auto lock = cycle.take_sync_lock();
  const SyncGit git = cycle.git();
  // --no-verify skips the local pre-push hook. The retry sends the same command.
  const std::vector<std::string> push = {"push", "--no-verify", "origin", base_refspec(cycle.base)};

  SyncOutcome result = outcome::SoftFailure{};
  CountsAfter after;
  // Must be read before the push, which brings the count down: with 2 commits ahead the outcome is
  // Pushed with 2, while the recount afterwards gives 0.
  const std::uint32_t ahead_before = count_ahead_behind(git, cycle.base).first;
  const SyncGitRun pushed = git.remote(push);
  bool nothing_pushed = false;
  if (!pushed.started()) {
    result = outcome::SoftFailure{"push spawn failed: " + worktree::redact_url_credentials(*pushed.spawn_error),
                                  utc_now_rfc3339()};
  } else if (pushed.ok) {
    const auto [ahead, behind] = count_ahead_behind(git, cycle.base);
    (void)behind;
    // Git answers a push of nothing with success too: that is no publication.
    nothing_pushed = ahead_before == 0 || pushed.err.find("Everything up-to-date") != std::string::npos;
    if (nothing_pushed) {
      result = outcome::AlreadyUpToDate{utc_now_rfc3339()};
    } else {
      result = outcome::Pushed{ahead_before, utc_now_rfc3339()};
    }
    // Origin took the local tip, so the branches cannot be diverged; the stored behind count is
    // not touched.
    after = {.ahead = ahead, .behind = std::nullopt, .diverged = false};
  } else if (!is_rejection(pushed.err)) {
    if (auto hook = detect_git_hook_failure(pushed.err)) {
      result = outcome::HookFailed{hook->hook, worktree::redact_url_credentials(hook->output), utc_now_rfc3339()};
    } else {
      result = outcome::PushFailed{worktree::redact_url_credentials(pushed.err), utc_now_rfc3339()};
    }
  } else {
    // The lock is already held here, hence by_caller. The pull stores its own outcome as
    // last_sync, and its return value is not needed because the retry shows whether it helped.
    run_pull_cycle(cycle, "auto pull-before-push", SyncLockHeld::by_caller);
    const SyncGitRun retried = git.remote(push);
    if (!retried.started()) {
      result = outcome::SoftFailure{
          "push retry spawn failed: " + worktree::redact_url_credentials(*retried.spawn_error), utc_now_rfc3339()};
    } else if (retried.ok) {
      // Refused first, so there was something to publish.
      result = outcome::Pushed{std::max(ahead_before, 1u), utc_now_rfc3339()};
      after.diverged = false;
    } else {
      (void)fetch_base_tracking(git, cycle.base);
      // Origin may have moved again since the pull, so the counts are taken after another fetch.
      // If that fetch fails, they rest on what git last knew of origin.
      const auto [ahead, behind] = count_ahead_behind(git, cycle.base);
      const bool diverged = ahead > 0 && behind > 0;
      if (diverged) {
        result = outcome::Diverged{cycle.base, ahead, behind, utc_now_rfc3339()};
      } else {
        result = outcome::SoftFailure{worktree::redact_url_credentials(retried.err), utc_now_rfc3339()};
      }
      after = {.ahead = ahead, .behind = behind, .diverged = diverged};
    }
  }

  // A push of nothing is returned to the caller as AlreadyUpToDate, but neither logged nor stored,
  // so last_push keeps the last real attempt.
  if (!nothing_pushed) record_sync_outcome(cycle.project_folder, result);
  {
    auto held = cycle.status->lock();
    if (!held.poisoned()) {
      if (!nothing_pushed) held->last_push = result;
      if (after.ahead) held->commits_ahead = *after.ahead;
      if (after.behind) held->commits_behind = *after.behind;
      if (after.diverged) held->diverged = *after.diverged;
      held->syncing = false;
    }
  }
  refresh_push_overdue(*cycle.status);
  // Comes last, after the lock is released, so that the announced status holds the outcome, the
  // counts and the cleared syncing flag.
  emit_sync_status_changed(cycle.app, *cycle.status);
  return result;
}

}  // namespace korvane::sync

// The pull cycle, step by step.
#include "git/sync/pull_cycle.h"

#include <optional>
#include <string>

#include "base/logging/log.h"
#include "base/utf8.h"
#include "git/sync/log_targets.h"
#include "git/readiness/push_rejection.h"
#include "git/sync/auto_heal.h"
#include "git/sync/base_fetch.h"
#include "git/sync/kept_own_files.h"
#include "git/sync/rewritten_base.h"
#include "git/sync/sync_outcome_recorder.h"
#include "git/sync/taken_project_files.h"
#include "git/sync/tree_status.h"
#include "git/worktree/repo_queries.h"
#include "git/worktree/sync_lock.h"
#include "git/worktree/url_redaction.h"

namespace korvane::sync {
namespace {

using records::SyncOutcome;
namespace outcome = records::outcome;

std::string counts_text(std::uint32_t ahead, std::uint32_t behind) {
  return "ahead=" + std::to_string(ahead) + ", behind=" + std::to_string(behind);
}

// The fetch failed: recorded, lastSync, and offline for refusals and missing credentials.
void after_fetch_failure(const SyncCycle& cycle, const std::string& raw_message) {
  // Stays empty when the classifier answers unknown; the status is then only announced and the
  // project does not go offline.
  std::optional<records::OfflineReason> reason;
  switch (readiness::classify_push_rejection(raw_message)) {
    case readiness::PushRejection::auth_missing: reason = records::OfflineReason::authMissing; break;
    case readiness::PushRejection::denied:
    case readiness::PushRejection::pull_request_required: reason = records::OfflineReason::pushDenied; break;
    case readiness::PushRejection::unknown: break;
  }
  // Git's error can quote the remote URL, so credentials are cut out before the text reaches the
  // sync log or the status. The classification above reads the raw text.
  const SyncOutcome failure = outcome::SoftFailure{worktree::redact_url_credentials(raw_message), utc_now_rfc3339()};
  record_sync_outcome(cycle.project_folder, failure);
  {
    // The braces end the status lock before the calls below, which are handed the same cell. A
    // poisoned cell is left as it is.
    auto held = cycle.status->lock();
    if (!held.poisoned()) {
      held->last_sync = failure;
      // Cleared here because both callers return right after this function and never reach
      // mark_sync_finished.
      held->syncing = false;
    }
  }
  if (reason) {
    enter_offline_mode(*reason, cycle.root, cycle.base, *cycle.status, cycle.app);
  } else {
    emit_sync_status_changed(cycle.app, *cycle.status);
  }
}

// The fast-forward of a checkout on another branch (or detached): only the
// local ref moves, and only forward.
SyncOutcome advance_base_ref(const SyncCycle& cycle, std::uint32_t behind) {
  const SyncGitRun fetched = cycle.git().remote({"fetch", "origin", base_refspec(cycle.base)});
  if (!fetched.started()) {
    return outcome::SoftFailure{
        "base ref fast-forward spawn failed: " + worktree::redact_url_credentials(*fetched.spawn_error),
        utc_now_rfc3339()};
  }
  // Reports the caller's count, taken before this second fetch: with behind=3 the outcome says 3
  // commits came in.
  if (fetched.ok) return outcome::Synced{behind, utc_now_rfc3339()};
  logging::log_warn(kAutoHealTarget,
                    "mismatched-checkout base ref advance failed \u2014 surfacing a genuine Conflict (auto-heal is "
                    "matched-checkout only)",
                    {{"stderr", worktree::redact_url_credentials(fetched.err)}});
  // Git ran and refused to move the ref. A Conflict stored as last_sync lasts only until the next
  // pull that fetches, whose recount clears it.
  return outcome::Conflict{worktree::redact_url_credentials(fetched.err), utc_now_rfc3339(),
                           records::ConflictKind::source};
}

// A remote commit that git refuses to write into any checkout (a tree entry
// such as `..`) is no conflict of anyone's changes: what to tell the builder.
std::optional<std::string> uncheckoutable_remote_commit(std::string_view base, std::string_view merge_error) {
  // None means the merge failed for some other reason, and the caller goes on to tell a conflict
  // from stragglers.
  if (merge_error.find("invalid path") == std::string_view::npos) return std::nullopt;
  return "origin's `" + std::string(base) +
         "` holds a commit that git cannot check out on this machine, so nothing was pulled; whoever pushed it "
         "must replace it (" +
         worktree::redact_url_credentials(trim_white_space(merge_error)) + ")";
}

// The fast-forward of the checked-out base branch; stragglers in .korvane/ go to auto-heal.
SyncOutcome fast_forward_checkout(const SyncCycle& cycle, std::uint32_t behind, bool& healed) {
  const std::string incoming = "refs/remotes/origin/" + cycle.base;
  // What a merged pull request took away goes back before the checkout follows,
  // so the files never leave it; the push publishes the commit.
  const std::string local = "refs/heads/" + cycle.base;
  // Empty when there is nothing to put back, and origin's tip is then merged directly. Otherwise
  // the put-back commit is the merge target, and --ff-only accepts it only if it descends from the
  // local base.
  const std::optional<PutBack> put_back = commit_putting_back(
      cycle.git(), local, incoming, cycle.base, project_files_taken_by_merges(cycle.git(), local, incoming));
  // With --ff-only git refuses instead of making a merge commit, so a failure here leaves the
  // local branch at its old commit for the steps below to judge.
  const SyncGitRun merged = cycle.git().local({"merge", "--ff-only", put_back ? put_back->commit : incoming});
  if (!merged.started()) {
    return outcome::SoftFailure{"merge spawn failed: " + worktree::redact_url_credentials(*merged.spawn_error),
                                utc_now_rfc3339()};
  }
  if (merged.ok) {
    // This goes to the sync log only. The Synced returned next is recorded by run_pull_cycle, so
    // such a pull leaves two log entries while last_sync holds just the Synced.
    if (put_back) record_sync_outcome(cycle.project_folder, outcome::Committed{put_back->message, utc_now_rfc3339()});
    return outcome::Synced{behind, utc_now_rfc3339()};
  }
  // Must come before the straggler test: otherwise a commit git cannot write would be reported as
  // a source conflict on a clean .korvane/ tree, or be sent to auto-heal on a dirty one.
  if (const std::optional<std::string> refused = uncheckoutable_remote_commit(cycle.base, merged.err)) {
    return outcome::SoftFailure{*refused, utc_now_rfc3339()};
  }
  // Asked only after the merge failed. Uncommitted changes in .korvane/ are a block that auto-heal
  // may clear; without them the failure is taken as a conflict in source files.
  const std::vector<ChangeGroup> stragglers = korvane_tree_status(cycle.root, cycle.timing.local_limits);
  if (stragglers.empty()) {
    logging::log_warn(kAutoHealTarget,
                      "matched-checkout ff failed on a clean .korvane tree \u2014 surfacing a genuine source Conflict "
                      "(no stragglers to auto-heal)",
                      {{"ff_stderr", worktree::redact_url_credentials(merged.err)}});
    return outcome::Conflict{worktree::redact_url_credentials(merged.err), utc_now_rfc3339(),
                             records::ConflictKind::source};
  }
  logging::log_info(
      kAutoHealTarget, "matched-checkout ff blocked by dirty .korvane bookkeeping \u2014 routing to auto-heal",
      {{"straggler_groups", stragglers.size()}, {"ff_stderr", worktree::redact_url_credentials(merged.err)}});
  // Tells run_pull_cycle that the outcome comes from auto-heal, so that it does not set
  // commits_behind to 0 on its own, even for a Synced.
  healed = true;
  return run_auto_heal(cycle, behind);
}

// A divergence that lastSync already holds with the same counts.
bool repeats_last_sync(SyncStatusCell& status, const SyncOutcome& next) {
  auto held = status.lock();
  if (held.poisoned() || !held->last_sync) return false;
  // The times are left out of the comparison. A stored ahead=2, behind=3 found again is a repeat;
  // ahead=3, behind=3 is news, and so are equal counts once origin_rewritten differs. Any other
  // kind of outcome gives a null pointer here and so never counts as a repeat.
  const auto* was = std::get_if<outcome::Diverged>(&*held->last_sync);
  const auto* now = std::get_if<outcome::Diverged>(&next);
  return was && now && was->ahead == now->ahead && was->behind == now->behind &&
         was->origin_rewritten == now->origin_rewritten;
}

// Only a SoftFailure counts as failed. An empty last_sync or a poisoned cell answers false.
bool last_sync_failed(SyncStatusCell& status) {
  auto held = status.lock();
  return !held.poisoned() && held->last_sync && std::holds_alternative<outcome::SoftFailure>(*held->last_sync);
}

}  // namespace

// Works in a fixed order under the sync lock: fetch, recount, one branch chosen by the counts, the
// checkout's own files put back, the outcome stored. The sync marked as started is closed by
// after_fetch_failure on the early returns and by mark_sync_finished at the end, so a new early
// return needs one of the two.
PullEnd run_pull_cycle(const SyncCycle& cycle, std::string_view reason, SyncLockHeld lock_held) {
  // Git could read a name with a leading dash as an option. This returns before the status is
  // marked, so no sync is shown as started.
  if (cycle.base.empty() || cycle.base.front() == '-') return PullEnd::finished;
  mark_sync_started(cycle.app, *cycle.status);
  if (reason != "scheduled poll") {
    logging::log_info(kOrchestratorTarget, "sync started", {{"category", "sync"}, {"op", "pull"}, {"reason", reason}});
  }
  // Lock order: the project's sync lock, held through the git runs; the status
  // cell's lock is taken under it, briefly.
  std::optional<worktree::SyncLockGuard> lock;
  // The push cycle calls with the lock already held and passes by_caller; the optional then stays
  // empty and returning from here releases nothing.
  if (lock_held == SyncLockHeld::no) lock = cycle.take_sync_lock();
  const SyncGit git = cycle.git();

  // The two tests below are kept in this order because spawn_error is read only when git never
  // started, and err only when it ran.
  const SyncGitRun fetched = fetch_base_tracking(git, cycle.base);
  if (!fetched.started()) {
    after_fetch_failure(cycle, "fetch spawn failed: " + *fetched.spawn_error);
    return PullEnd::finished;
  }
  if (!fetched.ok) {
    after_fetch_failure(cycle, "fetch failed: " + fetched.err);
    return PullEnd::finished;
  }

  // Counted against the origin just fetched, and every branch below decides on these two numbers.
  // For example, 0 and 3 fast-forwards, 2 and 0 has nothing to pull, and 2 and 3 ends in a replay,
  // auto-heal or a reported divergence.
  const auto [ahead, behind] = count_ahead_behind(git, cycle.base);
  {
    auto held = cycle.status->lock();
    if (!held.poisoned()) {
      held->commits_ahead = ahead;
      held->commits_behind = behind;
      held->last_check_at = utc_now_rfc3339();
      // The flag is only cleared here. With both counts above 0 the branches below may still
      // reconcile the two sides, so it is set further down, once the cycle ends as left_diverged.
      if (!(ahead > 0 && behind > 0)) held->diverged = false;
      // A working fetch and recount outdate the stored conflict. If the merge below fails again,
      // its new Conflict takes the empty place.
      if (held->last_sync && std::holds_alternative<outcome::Conflict>(*held->last_sync)) {
        held->last_sync.reset();
        logging::log_info(kAutoHealTarget, "self-heal: cleared a stale last_sync=Conflict on healthy recount (" +
                                               counts_text(ahead, behind) + ")");
      }
    }
  }
  refresh_push_overdue(*cycle.status);
  auto branch = worktree::current_branch(cycle.root, cycle.timing.local_limits);
  // Without a branch name, as on a detached HEAD, this is false, and a fast-forward then moves
  // only the ref and no files.
  const bool on_base = branch && *branch == cycle.base;
  logging::log_info(kAutoHealTarget, "pull recount: ahead=" + std::to_string(ahead) +
                                         " behind=" + std::to_string(behind) +
                                         " on_base=" + (on_base ? "true" : "false") + " base=" + cycle.base);

  // What the merges below write into the checkout never takes the place of its own files.
  const KeptOwnFiles kept =
      behind > 0 && on_base ? KeptOwnFiles::before_merge(git, "refs/remotes/origin/" + cycle.base) : KeptOwnFiles{};
  // Still empty at the end means that nothing is recorded and last_sync stays: commits to push but
  // none to pull after a sync that did not fail, or a divergence already told.
  std::optional<SyncOutcome> result;
  bool from_heal = false;
  PullEnd end = PullEnd::finished;
  if (behind > 0 && ahead == 0) {
    result = on_base ? fast_forward_checkout(cycle, behind, from_heal) : advance_base_ref(cycle, behind);
  } else if (ahead == 0 && behind == 0) {
    result = outcome::AlreadyUpToDate{utc_now_rfc3339()};
  } else if (const std::optional<RewrittenBase> rewritten = find_rewritten_base(git, cycle.base)) {
    // Before any merge: a merge would carry origin's rewritten-away commits
    // back to it as if they were this builder's.
    if (!rewritten->own_source) {
      logging::log_info(kAutoHealTarget, "origin's base was rewritten under .korvane-only own commits (" +
                                             counts_text(ahead, behind) + ") \u2014 replaying them");
      // Only the commits origin never held are replayed: of 4 ahead, 3 of them published before
      // the rewrite, just 1 is passed on. This needs no on_base, since the replay moves only the
      // ref when another branch is checked out.
      result = replay_own_commits(cycle, rewritten->own_commits, behind, ReplayReason::origin_rewritten);
      from_heal = true;
    } else {
      logging::log_info(kAutoHealTarget, "origin's base was rewritten under own source commits (" +
                                             counts_text(ahead, behind) + ") \u2014 left to the builder");
      // The last argument marks the rewrite. It sets this outcome apart from an ordinary
      // divergence with the same counts, so repeats_last_sync lets it through once.
      result = outcome::Diverged{cycle.base, ahead, behind, utc_now_rfc3339(), true};
      end = PullEnd::left_diverged;
    }
  } else if (ahead > 0 && behind == 0) {
    // Nothing to pull, and the push cycle publishes the rest; but a failed
    // fetch before this one is over and must not stay the last word.
    if (last_sync_failed(*cycle.status)) result = outcome::AlreadyUpToDate{utc_now_rfc3339()};
  } else if (ahead > 0 && behind > 0) {
    // The commits are examined only when the base is checked out. On another branch this is false
    // without a look at them, and the log line below then says korvane_only_ahead=false too.
    const bool korvane_only = on_base && is_korvane_only_ahead(git, cycle.base);
    if (korvane_only) {
      logging::log_info(kAutoHealTarget, "diverged by .korvane-only local commits (" + counts_text(ahead, behind) +
                                             ") \u2014 routing to auto-heal");
      result = run_auto_heal(cycle, behind);
      from_heal = true;
    } else {
      logging::log_info(kAutoHealTarget, "diverged and not auto-healed (" + counts_text(ahead, behind) +
                                             ", on_base=" + (on_base ? "true" : "false") +
                                             ", korvane_only_ahead=" + (korvane_only ? "true" : "false") +
                                             ") \u2014 left to the diverged/push-path flow");
      result = outcome::Diverged{cycle.base, ahead, behind, utc_now_rfc3339()};
      end = PullEnd::left_diverged;
    }
  }

  (void)kept.restore(git);

  // A divergence that every poll finds again is told once: logged once, and
  // lastSync keeps the time it was first found, so no notice repeats.
  if (result && repeats_last_sync(*cycle.status, *result)) result.reset();
  // Runs even when a repeated outcome was dropped above: the notice is told once, but the flag and
  // the returned end must hold for as long as the divergence does.
  if (end == PullEnd::left_diverged) {
    auto held = cycle.status->lock();
    if (!held.poisoned()) held->diverged = true;
  }
  if (result) {
    record_sync_outcome(cycle.project_folder, *result);
    auto held = cycle.status->lock();
    if (!held.poisoned()) {
      held->last_sync = *result;
      // After a plain fast-forward nothing is left to pull, so a recounted behind=3 becomes 0
      // without asking git again. After auto-heal or a replay the stored count is left as it
      // stands.
      if (!from_heal && std::holds_alternative<outcome::Synced>(*result)) held->commits_behind = 0;
    }
  }
  mark_sync_finished(cycle.app, *cycle.status);
  return end;
}

// Sets diverged from the counts alone, in both directions, while the pull cycle waits to see
// whether it can reconcile the two sides.
std::pair<std::uint32_t, std::uint32_t> record_base_counts(const SyncCycle& cycle, CountsAre counts) {
  const auto [ahead, behind] = count_ahead_behind(cycle.git(), cycle.base);
  {
    auto held = cycle.status->lock();
    if (!held.poisoned()) {
      held->commits_ahead = ahead;
      held->commits_behind = behind;
      // Counting against an older fetch says nothing new about origin, so the time of the last
      // check must not move.
      if (counts == CountsAre::fetched_now) held->last_check_at = utc_now_rfc3339();
      held->diverged = ahead > 0 && behind > 0;
    }
  }
  refresh_push_overdue(*cycle.status);
  return {ahead, behind};
}

bool run_remote_check(const SyncCycle& cycle, std::string_view reason) {
  if (cycle.base.empty() || cycle.base.front() == '-') return false;
  mark_sync_started(cycle.app, *cycle.status);
  logging::log_info(kOrchestratorTarget, "sync started", {{"category", "sync"}, {"op", "check"}, {"reason", reason}});
  // Held over the fetch and the count, so both see the same refs as far as other sync cycles are
  // concerned. There is no by_caller choice here, unlike in the pull.
  const auto lock = cycle.take_sync_lock();
  const SyncGit git = cycle.git();
  const SyncGitRun fetched = fetch_base_tracking(git, cycle.base);
  if (!fetched.started() || !fetched.ok) {
    after_fetch_failure(
        cycle, fetched.started() ? "fetch failed: " + fetched.err : "fetch spawn failed: " + *fetched.spawn_error);
    // The failure handler has already cleared syncing and announced the status.
    return false;
  }
  const auto [ahead, behind] = record_base_counts(cycle, CountsAre::fetched_now);
  logging::log_info(kAutoHealTarget, "remote check: ahead=" + std::to_string(ahead) +
                                         " behind=" + std::to_string(behind) + " base=" + cycle.base);
  mark_sync_finished(cycle.app, *cycle.status);
  return true;
}

}  // namespace korvane::sync

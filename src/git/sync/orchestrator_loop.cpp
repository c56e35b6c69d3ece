// The loop: start-up, then one pass per request or timer expiry.
#include "git/sync/orchestrator_loop.h"

#include <cstddef>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/frontend_emit/frontend_emit.h"
#include "base/logging/log.h"
#include "git/sync/log_targets.h"
#include "git/readiness/push_rejection.h"
#include "git/readiness/readiness_checks.h"
#include "git/sync/base_ref_watch.h"
#include "git/sync/diverged_notice.h"
#include "git/sync/open_sweep.h"
#include "git/sync/pull_cycle.h"
#include "git/sync/push_cycle.h"
#include "git/sync/rewritten_base.h"
#include "git/sync/shared_conflicts.h"
#include "git/sync/tree_status.h"
#include "git/sync_state/sync_flags.h"
#include "git/worktree/repo_queries.h"

namespace korvane::sync {
namespace {

using Clock = std::chrono::steady_clock;

// A bound on one run of commit requests, so a stream of them still lets the loop's timers run.
constexpr std::size_t kMostCommitsPerLook = 1024;

class OrchestratorLoop {
 public:
  OrchestratorLoop(SyncCycle cycle, std::weak_ptr<platform::AppHandle> app, SyncOrchestratorConfig config,
                   std::shared_ptr<SyncRequestChannel> channel, CallsInFlight calls_in_flight)
      : cycle_(std::move(cycle)),
        app_(std::move(app)),
        config_(std::move(config)),
        channel_(std::move(channel)),
        calls_in_flight_(std::move(calls_in_flight)),
        interval_(std::max(config_.poll_interval, std::chrono::milliseconds(1))) {}

  void run() {
    cycle_.app = app_.lock();
    start_up();
    cycle_.app.reset();
    while (true) {
      const SyncRequestChannel::Received received = channel_->receive_until(Clock::now() + time_left());
      cycle_.app = app_.lock();
      bool go_on = true;
      if (received.request) {
        go_on = handle(*received.request);
        if (go_on && now() >= deadline()) tick();
      } else if (received.closed) {
        go_on = false;  // every sender went away without Shutdown: nothing is flushed
      } else {
        tick();
      }
      cycle_.app.reset();
      if (!go_on) break;
    }
    ref_watch_.reset();
    // Requests sent after the end are refused, not lost in silence.
    channel_->close();
  }

 private:
  bool offline() const { return sync_state::is_sync_offline(*cycle_.status); }
  bool diverged() const { return sync_state::is_sync_diverged(*cycle_.status); }
  bool auto_push() const { return config_.auto_push_enabled && config_.auto_push_enabled->load(); }
  std::uint32_t queued_count() const {
    auto held = cycle_.status->lock();
    return held.poisoned() ? 0 : held->queued_artifact_commits;
  }

  void start_up() {
    if (cycle_.base.empty())
      cycle_.base = symbolic_head_branch(cycle_.root, cycle_.timing.local_limits).value_or(std::string());
    if (!cycle_.base.empty() && !is_usable_base_branch(cycle_.root, cycle_.base, cycle_.timing.local_limits)) {
      // A name from a shared file that git would read as an option, or that
      // no branch can carry: sync runs as for a project without a base branch.
      logging::log_warn(kOrchestratorTarget, "sync orchestrator ignores an unusable base branch",
                        {{"base_branch", cycle_.base}});
      cycle_.base.clear();
    }
    const records::ReadinessReport report =
        readiness::run_readiness_checks(cycle_.root, cycle_.base, cycle_.timing.local_limits);
    {
      auto held = cycle_.status->lock();
      if (!held.poisoned()) {
        held->base_branch = cycle_.base.empty() ? std::nullopt : std::optional<std::string>(cycle_.base);
        held->mode = derive_work_state(config_.offline_override, report, held->queued_artifact_commits);
        held->readiness = report;
        // The start compares the branch with origin before it says anything of it: the
        // first status tells a sync under way, not a branch in sync.
        held->syncing = !cycle_.base.empty() && records::is_online(held->mode);
      }
    }
    emit_sync_status_changed(cycle_.app, *cycle_.status);
    if (!config_.offline_override && onboarding_needed(report)) emit_sync_onboarding_needed(cycle_.app, report);
    // Run statuses an older version committed stop travelling before the first
    // pull could meet another checkout's.
    if (!cycle_.base.empty() && !worktree::korvane_dir_is_ignored(cycle_.root, cycle_.timing.local_limits)) {
      (void)stop_tracking_checkout_own_files(cycle_.git());
    }
    // Online, the branch is compared with origin as it is now: by the start's pull, or
    // (without automatic pulls, which the polls alone make) by a fetch that merges
    // nothing. The last fetch's counts would show a branch that origin moved past as
    // only ahead until the first poll. Offline, or when that fetch fails, they are
    // what is known.
    if (!cycle_.base.empty() && auto_push() && !offline()) {
      run_pull_cycle(cycle_, "startup");
    } else if (!cycle_.base.empty() && (offline() || !run_remote_check(cycle_, "startup"))) {
      count_against_last_fetch();
    }
    if (!cycle_.base.empty()) {
      remember_base_tip();
      ref_watch_ = BaseRefWatch::start(cycle_.root, cycle_.base, channel_);
    }
    next_poll_at_ = now() + interval_;
  }

  // The branch's state from the last fetch, so a diverged base shows as such
  // from the start rather than at the first poll that fetches.
  void count_against_last_fetch() {
    (void)record_base_counts(cycle_, CountsAre::from_last_fetch);
    emit_sync_status_changed(cycle_.app, *cycle_.status);
  }

  // The local base branch's tip as git has it now; empty when git cannot tell.
  std::string base_tip() const {
    const SyncGitRun parsed = cycle_.git().local({"rev-parse", "--verify", "-q", "refs/heads/" + cycle_.base});
    return parsed.ok ? parsed.out : std::string();
  }

  // After the loop's own commits and pulls: their ref notices then find nothing new.
  void remember_base_tip() { known_base_tip_ = base_tip(); }

  // A commit made outside korvane is counted against origin now, as "Refresh now" would.
  void on_base_ref_moved() {
    if (cycle_.base.empty() || offline()) return;
    std::string tip = base_tip();
    if (tip.empty() || tip == known_base_tip_) return;
    known_base_tip_ = std::move(tip);
    (void)run_pull_cycle(cycle_, "local commit");
    remember_base_tip();
  }

  // A pull the builder asked for that could merge nothing says so, as does a sync,
  // whose push is then not tried: origin would refuse it and repeat the block.
  void after_pull(std::string_view reason, PullEnd end) {
    remember_base_tip();
    skip_sync_push_ = end == PullEnd::left_diverged && reason == "trigger_sync";
    if (end != PullEnd::left_diverged) return;
    std::uint32_t ahead = 0;
    std::uint32_t behind = 0;
    bool rewritten = false;
    {
      auto held = cycle_.status->lock();
      if (held.poisoned()) return;
      ahead = held->commits_ahead;
      behind = held->commits_behind;
      const auto* diverged = held->last_sync ? std::get_if<records::outcome::Diverged>(&*held->last_sync) : nullptr;
      rewritten = diverged && diverged->origin_rewritten.value_or(false);
    }
    std::optional<std::string> notice = diverged_request_notice(reason, cycle_.base, ahead, behind);
    if (notice && rewritten) notice = rewritten_base_notice(cycle_.base);
    if (notice && cycle_.app) {
      emit_to_frontend(cycle_.app, "korvane:sync-toast", {{"message", *notice}, {"severity", "warning"}});
    }
  }

  Clock::time_point now() const { return config_.clock(); }

  // Until the next timer on the loop's clock, as a wait on the system's.
  Clock::duration time_left() const { return std::max(deadline() - now(), Clock::duration::zero()); }

  Clock::time_point deadline() const {
    Clock::time_point due = next_poll_at_;
    if (queue_.first_enqueued_at) due = std::min(due, *queue_.first_enqueued_at + config_.artifact_commit_max_delay);
    return due;
  }

  bool flush() {
    const std::uint32_t calls = calls_in_flight_ ? calls_in_flight_() : 0;
    const bool committed = flush_artifact_commits(queue_, cycle_, calls, config_.commit_retry_sleep, now());
    if (committed) remember_base_tip();
    return committed;
  }

  // After a push this loop started: a refusal takes sync offline.
  void handle_rejection(const std::optional<records::SyncOutcome>& outcome) {
    if (!outcome) return;
    std::string text;
    if (const auto* failed = std::get_if<records::outcome::PushFailed>(&*outcome)) {
      text = failed->reason;
    } else if (const auto* soft = std::get_if<records::outcome::SoftFailure>(&*outcome)) {
      text = soft->message;
    } else {
      return;
    }
    switch (readiness::classify_push_rejection(text)) {
      case readiness::PushRejection::denied:
      case readiness::PushRejection::pull_request_required:
        enter_offline_mode(records::OfflineReason::pushDenied, cycle_.root, cycle_.base, *cycle_.status, cycle_.app);
        break;
      case readiness::PushRejection::auth_missing:
        enter_offline_mode(records::OfflineReason::authMissing, cycle_.root, cycle_.base, *cycle_.status, cycle_.app);
        break;
      case readiness::PushRejection::unknown: break;
    }
  }

  // Whether the loop may push on its own now: it is online (as the caller
  // judged it), has a base branch, pushes automatically and has not diverged.
  bool push_allowed(bool online) const { return online && !cycle_.base.empty() && auto_push() && !diverged(); }

  void post_commit_push() {
    handle_rejection(run_push_cycle(cycle_, "post-commit push"));
    pending_push_ = false;
  }

  // False when the loop ends.
  bool handle(const SyncRequest& request) {
    if (auto* pull = std::get_if<PullRequest>(&request)) {
      if (is_triggered(pull->reason)) (void)recover_from_offline();
      if (offline()) {
        logging::log_debug(kOrchestratorTarget, "sync orchestrator offline: skipping pull", {{"reason", pull->reason}});
        return true;
      }
      // A sync the builder asked for publishes what was just done, not only
      // what a tool queued: notes, approvals and memory are found by the scan.
      if (is_triggered(pull->reason)) queue_pending_changes();
      if (flush()) pending_push_ = true;
      after_pull(pull->reason, run_pull_cycle(cycle_, pull->reason));
    } else if (auto* push = std::get_if<PushRequest>(&request)) {
      // A sync's pull has just looked; a push of its own looks now.
      if (push->reason != "trigger_sync" && is_triggered(push->reason)) (void)recover_from_offline();
      if (offline()) {
        logging::log_debug(kOrchestratorTarget, "sync orchestrator offline: skipping push", {{"reason", push->reason}});
        return true;
      }
      if (push->reason == "trigger_sync" && std::exchange(skip_sync_push_, false)) {
        logging::log_info(kOrchestratorTarget, "sync push skipped: the pull left the base branch diverged");
        return true;
      }
      (void)flush();
      handle_rejection(run_push_cycle(cycle_, push->reason));
    } else if (auto* commit = std::get_if<CommitArtifacts>(&request)) {
      std::vector<CommitArtifacts> commits = channel_->take_leading_commits(kMostCommitsPerLook - 1);
      commits.insert(commits.begin(), *commit);
      queue_artifact_commits(commits);
    } else if (std::holds_alternative<SweepOpenChanges>(request)) {
      // A local-only project's sweep would list its changes only to drop them all.
      if (!dropped_as_local_only(1)) enqueue_commits(open_sweep_commits(cycle_.root, cycle_.timing.local_limits));
    } else if (std::holds_alternative<ProbeReadiness>(request)) {
      probe_readiness();
    } else if (auto* set = std::get_if<SetOffline>(&request)) {
      {
        auto held = cycle_.status->lock();
        if (!held.poisoned()) {
          held->mode = set->enabled ? records::WorkState(records::work_state::Offline{
                                          records::OfflineReason::userOverride, held->queued_artifact_commits})
                                    : derive_work_state(false, held->readiness, held->queued_artifact_commits);
        }
      }
      emit_sync_status_changed(cycle_.app, *cycle_.status);
    } else if (std::holds_alternative<Shutdown>(request)) {
      (void)flush();
      return false;
    } else if (auto* drained = std::get_if<Drained>(&request)) {
      if (drained->done) drained->done->set_value();
    } else if (std::holds_alternative<BaseRefMoved>(request)) {
      on_base_ref_moved();
    }
    return true;
  }

  // The commit requests waiting right behind one are taken with it: one look at whether the
  // project folder is local-only, and one status update, serve them all. An opening's sweep once
  // sent one request per changed task, and a git run apiece kept the loop and the machine busy
  // for half a minute on a project of ten thousand.
  void queue_artifact_commits(const std::vector<CommitArtifacts>& commits) {
    if (!dropped_as_local_only(commits.size())) enqueue_commits(commits);
  }

  // True, with a debug line per request dropped, when git ignores the project folder.
  bool dropped_as_local_only(std::size_t requests) const {
    if (!worktree::korvane_dir_is_ignored(cycle_.root, cycle_.timing.local_limits)) return false;
    for (std::size_t dropped = 0; dropped < requests; ++dropped)
      logging::log_debug(kOrchestratorTarget, "sync orchestrator local-only: skipping .korvane artifact commit");
    return true;
  }

  void enqueue_commits(const std::vector<CommitArtifacts>& commits) {
    if (commits.empty()) return;
    for (const CommitArtifacts& commit : commits)
      enqueue_artifact_changes(queue_, commit.scope, commit.label, commit.paths, now());
    update_queued_artifact_count(*cycle_.status, queue_);
    emit_sync_status_changed(cycle_.app, *cycle_.status);
  }

  // A request that comes from the builder's or an agent's sync command.
  static bool is_triggered(std::string_view reason) { return reason.starts_with("trigger_"); }

  // The pending changes of the project folder, queued for the next flush.
  void queue_pending_changes() {
    if (worktree::korvane_dir_is_ignored(cycle_.root, cycle_.timing.local_limits)) return;
    std::vector<CommitArtifacts> commits;
    for (ChangeGroup& change : korvane_tree_status(cycle_.root, cycle_.timing.local_limits))
      commits.push_back(commit_request_of(std::move(change)));
    enqueue_commits(commits);
  }

  void probe_readiness() {
    if (refresh_readiness() && push_allowed(true)) {
      (void)run_push_cycle(cycle_, "credential recovery push");
    }
  }

  // Offline or paused for a reason that may have passed (a refusal, a remote
  // missing or renamed): the checks run again, so a sync that can succeed
  // comes back by itself rather than waiting for a probe. Offline by the
  // builder's own choice stays so. True when sync came back with work waiting.
  bool recover_from_offline() {
    if (!offline() || offline_by_choice()) return false;
    return refresh_readiness();
  }

  bool offline_by_choice() const {
    auto held = cycle_.status->lock();
    if (held.poisoned()) return false;
    const auto* was_offline = std::get_if<records::work_state::Offline>(&held->mode);
    return was_offline && was_offline->reason == records::OfflineReason::userOverride;
  }

  // The readiness checks run and stored, and the work state derived from them
  // unless the builder chose offline. True when that brought sync back online
  // with commits waiting to be published.
  bool refresh_readiness() {
    const records::ReadinessReport report =
        readiness::run_readiness_checks(cycle_.root, cycle_.base, cycle_.timing.local_limits);
    bool user_override = false;
    bool recovery_due = false;
    {
      auto held = cycle_.status->lock();
      if (!held.poisoned()) {
        const records::WorkState previous = held->mode;
        const auto* was_offline = std::get_if<records::work_state::Offline>(&previous);
        user_override = was_offline && was_offline->reason == records::OfflineReason::userOverride;
        held->readiness = report;
        if (!user_override) {
          held->mode = derive_work_state(false, report, held->queued_artifact_commits);
          const bool was_held = was_offline || std::holds_alternative<records::work_state::Paused>(previous);
          recovery_due = was_held && records::is_online(held->mode) &&
                         (held->queued_artifact_commits != 0 || held->commits_ahead != 0);
        }
      }
    }
    if (!user_override && onboarding_needed(report)) emit_sync_onboarding_needed(cycle_.app, report);
    emit_sync_status_changed(cycle_.app, *cycle_.status);
    return recovery_due;
  }

  void tick() {
    const Clock::time_point now = this->now();
    if (queue_.first_enqueued_at && now >= *queue_.first_enqueued_at + config_.artifact_commit_max_delay) {
      if (flush()) pending_push_ = true;
    }
    if (now >= next_poll_at_) {
      next_poll_at_ = now + interval_;
      if (recover_from_offline()) pending_push_ = true;
      const bool was_offline = offline();
      if (!was_offline && !cycle_.base.empty()) {
        (void)run_pull_cycle(cycle_, "scheduled poll");
        remember_base_tip();
      }
      if (queue_.empty()) queue_pending_changes();
      if (pending_push_ && push_allowed(!was_offline)) post_commit_push();
      return;
    }
    if (pending_push_ && push_allowed(!offline())) post_commit_push();
  }

  SyncCycle cycle_;  // its `app` is set only while a pass runs
  std::weak_ptr<platform::AppHandle> app_;
  SyncOrchestratorConfig config_;
  std::shared_ptr<SyncRequestChannel> channel_;
  CallsInFlight calls_in_flight_;
  std::chrono::milliseconds interval_;
  ArtifactCommitQueue queue_;
  Clock::time_point next_poll_at_;
  bool pending_push_ = false;
  // The base tip after the loop's last own step, against which ref notices are judged.
  std::string known_base_tip_;
  // Set by a builder's sync whose pull left the branch diverged: its push is not tried.
  bool skip_sync_push_ = false;
  std::unique_ptr<BaseRefWatch> ref_watch_;
};

}  // namespace

std::shared_ptr<SyncOrchestratorHandle> spawn_sync_orchestrator(const std::filesystem::path& root,
                                                                const std::optional<std::string>& base_branch,
                                                                SyncOrchestratorConfig config,
                                                                const platform::AppHandlePtr& app,
                                                                CallsInFlight calls_in_flight) {
  const std::filesystem::path project_folder = root / ".korvane";
  auto channel = std::make_shared<SyncRequestChannel>();
  SyncStatusCellPtr status = make_sync_status_cell(project_folder, base_branch);
  auto ended = std::make_shared<std::promise<void>>();
  std::shared_future<void> ended_future = ended->get_future().share();
  auto auto_push = config.auto_push_enabled;

  SyncCycle cycle{.root = root,
                  .project_folder = project_folder,
                  .base = base_branch.value_or(std::string()),
                  .status = status,
                  .app = nullptr,
                  .timing = config.timing,
                  .auto_push = config.auto_push_enabled};
  std::thread([loop = std::make_shared<OrchestratorLoop>(std::move(cycle), std::weak_ptr<platform::AppHandle>(app),
                                                         std::move(config), channel, std::move(calls_in_flight)),
               ended] {
    loop->run();
    ended->set_value();
  }).detach();

  return std::make_shared<SyncOrchestratorHandle>(SyncOrchestratorHandle::Parts{.channel = std::move(channel),
                                                                                .status = std::move(status),
                                                                                .auto_push = std::move(auto_push),
                                                                                .ended = std::move(ended_future)});
}

}  // namespace korvane::sync

// The status cell, the work-state rule and the status events.
#include "git/sync/status_cell.h"

#include <chrono>
#include <limits>

#include "base/rfc3339_instant.h"
#include "base/time_text.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "git/readiness/readiness_checks.h"
#include "git/sync/sync_log_file.h"
#include "git/sync_state/orchestrator_online.h"
#include "git/sync_state/sync_flags.h"
#include "store/app_services/services.h"
#include "store/state/state.h"

namespace korvane::sync {
namespace {

using records::ReadinessCheck;
using records::SyncOutcome;
namespace outcome = records::outcome;

bool failed(const ReadinessCheck& check) { return std::holds_alternative<records::readiness::Fail>(check); }

// The pointer points into `check` itself and is null unless the check is a Fail, so use it only
// while the report is alive.
const records::ReadinessBlocker* blocker_of(const ReadinessCheck& check) {
  const auto* fail = std::get_if<records::readiness::Fail>(&check);
  return fail ? &fail->reason : nullptr;
}

template <class... Kinds>
bool is_one_of(const SyncOutcome& entry) {
  return (std::holds_alternative<Kinds>(entry) || ...);
}

// Each member takes the newest entry of its kinds; saveBlocked only while no
// commit came after it.
void seed_from_log(records::SyncStatus& status, const std::vector<SyncOutcome>& log) {
  // The walk goes from the back of the log, so the log must hold its oldest entry first. The first
  // SaveBlocked or Committed met decides save_blocked: for SaveBlocked then Committed, the commit
  // is met first and the member stays empty; for Committed then SaveBlocked, the block is kept.
  bool committed_later = false;
  bool save_blocked_settled = false;
  for (auto entry = log.rbegin(); entry != log.rend(); ++entry) {
    // Later turns of the loop see older entries, so the guard on an empty member is what keeps the
    // newest one.
    if (!status.last_sync && is_one_of<outcome::Synced, outcome::AlreadyUpToDate>(*entry)) status.last_sync = *entry;
    if (!status.last_push && is_one_of<outcome::Pushed, outcome::PushFailed, outcome::Diverged>(*entry)) {
      status.last_push = *entry;
    }
    if (!save_blocked_settled) {
      if (std::holds_alternative<outcome::Committed>(*entry)) {
        committed_later = true;
        save_blocked_settled = true;
      } else if (std::holds_alternative<outcome::SaveBlocked>(*entry)) {
        if (!committed_later) status.save_blocked = *entry;
        save_blocked_settled = true;
      }
    }
  }
}

std::optional<std::int64_t> unix_seconds_of(std::string_view text) {
  auto instant = parse_rfc3339(text);
  if (!instant) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(instant->time_since_epoch()).count();
}

std::int64_t now_unix_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The latest second format_utc_seconds writes as a four-digit year: 9999-12-31T23:59:59Z.
constexpr std::int64_t kLastWritableSecond = 253402300799;

}  // namespace

SyncStatusCellPtr make_sync_status_cell(const std::filesystem::path& project_folder,
                                        const std::optional<std::string>& base_branch) {
  records::SyncStatus status;
  status.readiness = readiness::initial_readiness_report();
  // An empty branch name counts as none and leaves the member at its default.
  if (base_branch && !base_branch->empty()) status.base_branch = *base_branch;
  seed_from_log(status, read_sync_log(project_folder));
  return std::make_shared<SyncStatusCell>(std::move(status));
}

// The order of the checks is the rule: the first one that fails decides. With the override on and
// no remote configured, the result is Offline with userOverride, not Paused. Only Offline carries
// the queued count.
records::WorkState derive_work_state(bool offline_override, const records::ReadinessReport& report,
                                     std::uint32_t queued) {
  using records::OfflineReason;
  auto offline = [queued](OfflineReason reason) {
    return records::WorkState(records::work_state::Offline{reason, queued});
  };
  if (offline_override) return offline(OfflineReason::userOverride);
  if (failed(report.git_present)) return offline(OfflineReason::gitMissing);
  if (failed(report.remote_configured)) return records::work_state::Paused{};
  if (failed(report.auth_available)) return offline(OfflineReason::authMissing);
  if (const records::ReadinessBlocker* blocker = blocker_of(report.push_allowed)) {
    // Missing push credentials give the same reason as a failed auth check; every other push
    // blocker reads as pushDenied.
    if (std::holds_alternative<records::blocker::PushAuthMissing>(*blocker)) return offline(OfflineReason::authMissing);
    return offline(OfflineReason::pushDenied);
  }
  return records::work_state::Online{};
}

bool onboarding_needed(const records::ReadinessReport& report) {
  if (report.overall_ok) return false;
  // A report that is not ok overall can still give false here: only these four checks call for
  // onboarding.
  return failed(report.git_present) || failed(report.remote_configured) || failed(report.auth_available) ||
         failed(report.push_allowed);
}

Result<records::SyncStatus> sync_status_snapshot(SyncStatusCell& cell) {
  auto held = cell.lock();
  if (held.poisoned()) return fail(std::string(kSyncStatePoisoned));
  return *held;
}

void emit_sync_status_changed(const platform::AppHandlePtr& app, SyncStatusCell& cell) {
  records::SyncStatus copy;
  {
    // The lock is held only for the copy, so serializing and emitting run without it.
    auto held = cell.lock();
    if (held.poisoned()) return;
    copy = *held;
  }
  // Set before the test of `app`, so the flag follows the mode even when there is no frontend to
  // tell.
  sync_state::set_sync_orchestrator_online(records::is_online(copy.mode));
  if (app) emit_json_text_to_frontend(app, kSyncStatusChanged, records::serialize_sync_status(copy));
}

void emit_sync_onboarding_needed(const platform::AppHandlePtr& app, const records::ReadinessReport& report) {
  if (app) emit_json_text_to_frontend(app, kSyncOnboardingNeeded, records::serialize_readiness_report(report));
}

void mark_sync_started(const platform::AppHandlePtr& app, SyncStatusCell& cell) {
  sync_state::mark_sync_started(cell, [&] { emit_sync_status_changed(app, cell); });
}

void mark_sync_finished(const platform::AppHandlePtr& app, SyncStatusCell& cell) {
  {
    // The scope ends before the emit because that call locks the cell again.
    auto held = cell.lock();
    if (!held.poisoned()) held->syncing = false;
  }
  emit_sync_status_changed(app, cell);
}

void enter_offline_mode(records::OfflineReason reason, const std::filesystem::path& root, const std::string& base,
                        SyncStatusCell& cell, const platform::AppHandlePtr& app) {
  {
    auto held = cell.lock();
    // The mode changes before the checks run, so a reader of the cell already sees Offline in the
    // meantime. The given reason stays, whatever the fresh report then says.
    if (!held.poisoned()) held->mode = records::work_state::Offline{reason, held->queued_artifact_commits};
  }
  // The checks run with the cell unlocked, and their report goes in under a second lock.
  const records::ReadinessReport report =
      readiness::run_readiness_checks(root, base, state::services_of(app)->git_time_limits);
  {
    auto held = cell.lock();
    if (!held.poisoned()) held->readiness = report;
  }
  emit_sync_onboarding_needed(app, report);
  emit_sync_status_changed(app, cell);
}

Result<void> apply_push_nudge_snooze(SyncStatusCell& cell, std::uint64_t seconds) {
  const std::int64_t now = now_unix_seconds();
  // Compared before the addition, so the end stays within the last writable second. With `now` 799
  // seconds short of it, 799 is accepted and 800 refused.
  if (seconds > static_cast<std::uint64_t>(kLastWritableSecond - now)) {
    return fail("Cannot snooze the push reminder for " + std::to_string(seconds) +
                " seconds: the end lies beyond the representable dates");
  }
  const std::string until = format_utc_seconds(now + static_cast<std::int64_t>(seconds));
  auto held = cell.lock();
  if (held.poisoned()) return {};
  held->push_nudge_snoozed_until = until;
  // Drops a reminder already showing at once instead of at the next refresh.
  held->push_overdue_since.reset();
  return {};
}

void refresh_push_overdue_at(records::SyncStatus& status, std::int64_t now) {
  // Cleared first, so each early return below leaves no reminder.
  status.push_overdue_since.reset();
  if (status.commits_ahead == 0) return;
  if (status.push_nudge_snoozed_until) {
    // A snooze that ends exactly now is over, and one that does not parse is ignored.
    if (auto until = unix_seconds_of(*status.push_nudge_snoozed_until); until && *until > now) return;
  }
  std::optional<std::string> reference;
  // A failed push counts as an attempt and restarts the wait. A Diverged last_push does not, so
  // the choice falls to the last sync, then to the last check.
  if (status.last_push && is_one_of<outcome::Pushed, outcome::PushFailed>(*status.last_push)) {
    reference = records::sync_outcome_at(*status.last_push);
  } else if (status.last_sync && is_one_of<outcome::Synced, outcome::AlreadyUpToDate>(*status.last_sync)) {
    reference = records::sync_outcome_at(*status.last_sync);
  } else {
    reference = status.last_check_at;
  }
  if (!reference) return;
  auto since = unix_seconds_of(*reference);
  if (!since) return;
  // The stored value is the reference time, not the moment the limit was passed. With a reference
  // at second 1000, second 2799 is not overdue and second 2800 is.
  if (now - *since >= 1800) status.push_overdue_since = *reference;
}

void refresh_push_overdue(SyncStatusCell& cell) {
  // One lock covers both reading and writing the status. Nothing is emitted here, so telling the
  // frontend is left to the caller.
  auto held = cell.lock();
  if (held.poisoned()) return;
  refresh_push_overdue_at(*held, now_unix_seconds());
}

}  // namespace korvane::sync

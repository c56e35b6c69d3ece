// The sync orchestrator's status cell: one SyncStatus under its own lock,
// shared by the loop, its cycles and the sync commands; the rule that turns a
// readiness report into a work state; and the status events.
//
// The lock is held only to read or set members or to copy the record: never
// across git, a readiness check or an event emission.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/shell.h"
#include "records/sync/readiness_report.h"
#include "records/sync/sync_status.h"
#include "records/sync/work_state.h"
#include "store/state/guarded.h"

namespace korvane::sync {

using SyncStatusCell = Guarded<records::SyncStatus>;
using SyncStatusCellPtr = std::shared_ptr<SyncStatusCell>;

inline constexpr std::string_view kSyncStatusChanged = "korvane:sync-status-changed";
inline constexpr std::string_view kSyncOnboardingNeeded = "korvane:sync-onboarding-needed";
inline constexpr std::string_view kSyncStatePoisoned = "sync state poisoned";

// A new cell: online, counts 0, readiness not yet probed, `baseBranch` the
// given one (none when empty), and lastSync, lastPush and saveBlocked from the
// newest fitting entries of the project folder's sync log.
SyncStatusCellPtr make_sync_status_cell(const std::filesystem::path& project_folder,
                                        const std::optional<std::string>& base_branch);

// The first rule that applies: the override (offline userOverride), git missing
// (offline gitMissing), no remote (paused), no read access or no push
// credentials (offline authMissing), a push refused otherwise (offline
// pushDenied); else online. An offline result carries `queued`.
records::WorkState derive_work_state(bool offline_override, const records::ReadinessReport& report,
                                     std::uint32_t queued = 0);

// True when the onboarding event is due for a report: not ok, and one of the
// four collaboration checks failed (the GitHub CLI's plays no part).
bool onboarding_needed(const records::ReadinessReport& report);

// A copy of the record; "sync state poisoned" when a holder failed.
Result<records::SyncStatus> sync_status_snapshot(SyncStatusCell& cell);

// Copies the status, sets the process-wide online flag from its mode and emits
// korvane:sync-status-changed; nothing at all when the lock is poisoned.
void emit_sync_status_changed(const platform::AppHandlePtr& app, SyncStatusCell& cell);

// korvane:sync-onboarding-needed with the report.
void emit_sync_onboarding_needed(const platform::AppHandlePtr& app, const records::ReadinessReport& report);

// Marks a cycle as started and announces it (nothing when one already runs).
void mark_sync_started(const platform::AppHandlePtr& app, SyncStatusCell& cell);

// Sets `syncing` false and emits the status.
void mark_sync_finished(const platform::AppHandlePtr& app, SyncStatusCell& cell);

// Offline with `reason` (carrying the queued count), the readiness checks run
// again and stored, then the onboarding event (always) and the status.
void enter_offline_mode(records::OfflineReason reason, const std::filesystem::path& root, const std::string& base,
                        SyncStatusCell& cell, const platform::AppHandlePtr& app);

// pushNudgeSnoozedUntil = now + seconds, pushOverdueSince cleared; no event.
// An end beyond the representable times is refused and nothing changes.
Result<void> apply_push_nudge_snooze(SyncStatusCell& cell, std::uint64_t seconds);

// Sets or clears pushOverdueSince: unpushed commits whose reference time (the
// last push, else the last pull, else the last check) lies 30 minutes or more
// back, unless a snooze is in force.
void refresh_push_overdue(SyncStatusCell& cell);

// The same rule on a record, at `now_unix_seconds`; the cell's version calls it.
void refresh_push_overdue_at(records::SyncStatus& status, std::int64_t now_unix_seconds);

}  // namespace korvane::sync

// SyncStatus: the background sync as the front end sees it (the payload of
// korvane:sync-status-changed and the reply of get_sync_status). Every key is always
// written; an absent optional value is null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/codec/record.h"
#include "records/sync/readiness_report.h"
#include "records/sync/sync_outcome.h"
#include "records/sync/work_state.h"

namespace korvane::records {

// Gathers the sync mode, commit counts, latest outcomes and readiness into one value that is
// written as a single JSON object. The nested variants and the report are written through their
// own tables, so a change to those records also changes this payload. A default status is online,
// as Online is the first alternative of WorkState, with zero counts and nothing probed.
struct SyncStatus {
  WorkState mode;
  std::uint32_t commits_ahead = 0;
  std::uint32_t commits_behind = 0;
  // Held apart from the `queued` count inside an offline mode; nothing in this type keeps the two
  // equal.
  std::uint32_t queued_artifact_commits = 0;
  std::optional<SyncOutcome> last_sync;
  std::optional<SyncOutcome> last_push;
  std::optional<std::string> last_check_at;
  // Taken from the function because a plain ReadinessReport{} would show every check as passed.
  ReadinessReport readiness = not_yet_probed_report();
  std::optional<std::string> push_overdue_since;
  std::optional<std::string> push_nudge_snoozed_until;
  std::optional<std::string> base_branch;
  bool syncing = false;
  bool diverged = false;
  // The type admits any SyncOutcome, not just SaveBlocked.
  std::optional<SyncOutcome> save_blocked;
  bool operator==(const SyncStatus&) const = default;
};

// Compact JSON text.
std::string serialize_sync_status(const SyncStatus& status);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::SyncStatus> {
  using T = records::SyncStatus;
  static constexpr std::string_view name = "SyncStatus";
  // NullIfAbsent has to be given on each optional field, since a plain opt leaves the key out when
  // the value is absent.
  static inline const auto fields = std::tuple{
      req("mode", &T::mode),
      req("commitsAhead", &T::commits_ahead),
      req("commitsBehind", &T::commits_behind),
      req("queuedArtifactCommits", &T::queued_artifact_commits),
      opt("lastSync", &T::last_sync, Write::NullIfAbsent),
      opt("lastPush", &T::last_push, Write::NullIfAbsent),
      opt("lastCheckAt", &T::last_check_at, Write::NullIfAbsent),
      req("readiness", &T::readiness),
      opt("pushOverdueSince", &T::push_overdue_since, Write::NullIfAbsent),
      opt("pushNudgeSnoozedUntil", &T::push_nudge_snoozed_until, Write::NullIfAbsent),
      opt("baseBranch", &T::base_branch, Write::NullIfAbsent),
      req("syncing", &T::syncing),
      req("diverged", &T::diverged),
      opt("saveBlocked", &T::save_blocked, Write::NullIfAbsent),
  };
};

}  // namespace korvane::codec

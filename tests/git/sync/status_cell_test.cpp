// The status cell's rules: the work state a readiness report gives, the seed
// from the sync log, the push reminder and its snooze.
#include "git/sync/status_cell.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "git/sync/sync_log_file.h"

namespace korvane::sync {
namespace {

namespace outcome = records::outcome;
using records::OfflineReason;
using records::ReadinessCheck;

// The baseline of the table below. Its gh check is skipped, not passed, and the "all pass" row
// still expects online, so a skipped check alone does not take the state offline.
records::ReadinessReport passing() {
  records::ReadinessReport report;
  report.overall_ok = true;
  report.git_present = report.remote_configured = report.auth_available = report.push_allowed =
      records::readiness::Pass{};
  report.gh_ready = records::readiness::Skipped{"project does not complete via pull requests"};
  return report;
}

// Only the blocker differs between the rows. The fix text is filler, as no expected state contains
// it.
ReadinessCheck failing(records::ReadinessBlocker blocker) {
  return records::readiness::Fail{std::move(blocker), "fix it", std::nullopt};
}

TEST(DeriveWorkState, TheFirstRuleThatAppliesWins) {
  struct Case {
    const char* name;
    bool override_set;
    std::function<void(records::ReadinessReport&)> change;
    records::WorkState expected;
  };
  const records::WorkState online = records::work_state::Online{};
  // The 4 is the same number that the loop passes to derive_work_state, so comparing whole states
  // also checks that it arrives in Offline unchanged.
  auto offline = [](OfflineReason reason) { return records::WorkState(records::work_state::Offline{reason, 4}); };
  const std::vector<Case> cases = {
      {"all pass", false, [](auto&) {}, online},
      {"override", true, [](auto&) {}, offline(OfflineReason::userOverride)},
      {"git missing before no remote", false,
       [](auto& r) {
         // Both checks fail here. A missing remote alone gives Paused, as the next row shows, so
         // getting gitMissing proves that the git check is looked at first.
         r.git_present = failing(records::blocker::GitNotInstalled{});
         r.remote_configured = failing(records::blocker::NoRemoteConfigured{});
       },
       offline(OfflineReason::gitMissing)},
      {"no remote", false, [](auto& r) { r.remote_configured = failing(records::blocker::NoRemoteConfigured{}); },
       records::work_state::Paused{}},
      {"no read access", false, [](auto& r) { r.auth_available = failing(records::blocker::AuthMissing{}); },
       offline(OfflineReason::authMissing)},
      {"no push credentials", false, [](auto& r) { r.push_allowed = failing(records::blocker::PushAuthMissing{}); },
       offline(OfflineReason::authMissing)},
      {"push refused", false, [](auto& r) { r.push_allowed = failing(records::blocker::PushDenied{}); },
       offline(OfflineReason::pushDenied)},
      {"skipped checks and a failing gh", false,
       [](auto& r) {
         // A push check that was skipped is not a refusal, and a failing gh check does not count
         // towards the work state, so the two together still leave it online.
         r.push_allowed = records::readiness::Skipped{"push --dry-run timed out"};
         r.gh_ready = failing(records::blocker::GhCliUnavailable{});
       },
       online},
  };
  for (const Case& c : cases) {
    // Each row starts from a fresh report, so a failure set by one row cannot decide the next.
    records::ReadinessReport report = passing();
    c.change(report);
    EXPECT_EQ(derive_work_state(c.override_set, report, 4), c.expected) << c.name;
  }
}

TEST(SyncStatusCell, ANewCellIsSeededFromTheNewestFittingLogEntries) {
  support::TempFolder folder;
  const auto project = folder.path() / ".korvane";
  const records::SyncOutcome synced = outcome::Synced{2, "2026-01-01T00:00:01Z"};
  const records::SyncOutcome pushed = outcome::Pushed{1, "2026-01-01T00:00:02Z"};
  const records::SyncOutcome blocked = outcome::SaveBlocked{"gpg failed to sign the data", "2026-01-01T00:00:03Z"};
  const records::SyncOutcome committed = outcome::Committed{"chore(korvane): task t1 create", "2026-01-01T00:00:04Z"};
  const records::SyncOutcome soft = outcome::SoftFailure{"fetch failed: x", "2026-01-01T00:00:05Z"};

  // Entries are written oldest first. The newest one is a soft failure, which is neither a sync
  // nor a push, so the seed has to look past it to find the values expected below.
  ASSERT_TRUE(write_sync_log(project, {synced, pushed, blocked, committed, soft}));
  SyncStatusCellPtr cell = make_sync_status_cell(project, std::string("main"));
  records::SyncStatus status = *sync_status_snapshot(*cell);
  EXPECT_EQ(status.last_sync, synced);
  EXPECT_EQ(status.last_push, pushed);
  EXPECT_FALSE(status.save_blocked) << "a commit after the blocked save settles it";
  EXPECT_EQ(status.base_branch, "main");
  EXPECT_TRUE(records::is_online(status.mode));
  // The log says nothing about readiness, so a new cell starts online with the placeholder report
  // until a probe replaces it.
  EXPECT_EQ(status.readiness, records::not_yet_probed_report());

  // The same commit and blocked save in the opposite order: now nothing after the block settles
  // it, so it has to show up in the new cell. The write replaces the earlier log whole.
  ASSERT_TRUE(write_sync_log(project, {synced, committed, blocked}));
  status = *sync_status_snapshot(*make_sync_status_cell(project, std::nullopt));
  EXPECT_EQ(status.save_blocked, blocked);
  EXPECT_FALSE(status.base_branch);
}

TEST(PushOverdue, UnpushedCommitsNudgeAfterHalfAnHourUnlessSnoozed) {
  constexpr std::int64_t now = 1767225600;  // 2026-01-01T00:00:00Z
  struct Case {
    const char* name;
    std::uint32_t ahead;
    std::optional<std::string> last_push_at;
    std::optional<std::string> snoozed_until;
    // The reference time itself, not the moment the half hour ran out: a push at 23:29 is expected
    // back as 23:29, not 23:59.
    std::optional<std::string> expected;
  };
  // Ages are measured back from midnight: 23:31 is 1740 seconds old and stays quiet, 23:30 is
  // exactly 1800 and already counts, so the limit is inclusive. A snooze holds only while its end
  // lies after now, and one that cannot be parsed ("soon") counts as no snooze.
  const std::vector<Case> cases = {
      {"31 minutes", 1, "2025-12-31T23:29:00Z", std::nullopt, "2025-12-31T23:29:00Z"},
      {"29 minutes", 1, "2025-12-31T23:31:00Z", std::nullopt, std::nullopt},
      {"exactly 30 minutes", 1, "2025-12-31T23:30:00Z", std::nullopt, "2025-12-31T23:30:00Z"},
      {"nothing ahead", 0, "2025-12-01T00:00:00Z", std::nullopt, std::nullopt},
      {"snoozed", 1, "2025-12-01T00:00:00Z", "2026-01-01T01:00:00Z", std::nullopt},
      {"snooze over", 1, "2025-12-01T00:00:00Z", "2025-12-31T00:00:00Z", "2025-12-01T00:00:00Z"},
      {"snooze unreadable", 1, "2025-12-01T00:00:00Z", "soon", "2025-12-01T00:00:00Z"},
      {"no reference", 1, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    records::SyncStatus status;
    status.commits_ahead = c.ahead;
    // Without this the status has no push, pull or check time at all, and commits ahead alone must
    // not raise the reminder.
    if (c.last_push_at) status.last_push = outcome::Pushed{1, *c.last_push_at};
    status.push_nudge_snoozed_until = c.snoozed_until;
    // An old value is planted so that the rows expecting nothing prove that the refresh clears the
    // field instead of leaving it alone.
    status.push_overdue_since = "stale";
    refresh_push_overdue_at(status, now);
    EXPECT_EQ(status.push_overdue_since, c.expected) << c.name;
  }
  // Without a push, the last pull is the reference, then the last check.
  records::SyncStatus status;
  status.commits_ahead = 2;
  // The push field can hold an outcome that is not a push. Had this one's time counted, the result
  // would be 2025-01-01 and not the check's time.
  status.last_push = outcome::Diverged{"main", 2, 1, "2025-01-01T00:00:00Z"};
  status.last_check_at = "2025-12-31T00:00:00Z";
  refresh_push_overdue_at(status, now);
  EXPECT_EQ(status.push_overdue_since, "2025-12-31T00:00:00Z");
  // This pull is 15 minutes old and takes precedence over the day-old check, so the reminder set
  // by the previous refresh has to go away.
  status.last_sync = outcome::AlreadyUpToDate{"2025-12-31T23:45:00Z"};
  refresh_push_overdue_at(status, now);
  EXPECT_FALSE(status.push_overdue_since);
}

TEST(PushNudgeSnooze, SetsTheEndAndRefusesOneBeyondAnyDate) {
  support::TempFolder folder;
  SyncStatusCellPtr cell = make_sync_status_cell(folder.path() / ".korvane", std::nullopt);
  // Set by hand so that the snooze has a reminder to clear. The temporary that lock() returns is
  // gone at the end of this statement, before the calls below use the cell.
  cell->lock()->push_overdue_since = "2026-01-01T00:00:00Z";
  ASSERT_TRUE(apply_push_nudge_snooze(*cell, 0));
  records::SyncStatus status = *sync_status_snapshot(*cell);
  ASSERT_TRUE(status.push_nudge_snoozed_until);
  // Twenty characters is the length of a UTC time in whole seconds, such as 2026-01-01T00:00:00Z.
  // The value depends on the clock, so only its length is checked.
  EXPECT_EQ(status.push_nudge_snoozed_until->size(), 20u);
  EXPECT_FALSE(status.push_overdue_since);

  // The largest possible length would overflow date arithmetic, so it has to come back as an error
  // and not wrap round to some earlier end.
  const auto refused = apply_push_nudge_snooze(*cell, std::numeric_limits<std::uint64_t>::max());
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("beyond the representable dates"), std::string::npos);
  // The status copied before the refused call still holds the first snooze, so this shows that a
  // refusal changes nothing.
  EXPECT_EQ(sync_status_snapshot(*cell)->push_nudge_snoozed_until, status.push_nudge_snoozed_until);
}

}  // namespace
}  // namespace korvane::sync

// The sync status, work state, readiness report and worktree sync reply: written forms.
#include <gtest/gtest.h>

#include <string>

#include "base/codec/record.h"
#include "records/sync/sync_status.h"
#include "records/sync/worktree_sync_reply.h"

namespace {

using namespace korvane::records;

// Pins the JSON text of sync status, work state, readiness report and worktree sync reply, and
// reads three of them back. This literal is shared: it is the whole output for an unprobed report
// and also the readiness member inside a default status. Whole strings are compared in the
// written-form tests, so a change in key order, spelling, or null versus absent fails them. The
// status and readiness round trips go value, text, value, and rely on equality of the records to
// show that nothing was lost.
constexpr const char* kUnprobed =
    R"({"overallOk":false,"checkedAt":"","gitPresent":{"kind":"skipped","because":"not yet probed"},)"
    R"("remoteConfigured":{"kind":"skipped","because":"not yet probed"},)"
    R"("authAvailable":{"kind":"skipped","because":"not yet probed"},)"
    R"("pushAllowed":{"kind":"skipped","because":"not yet probed"},)"
    R"("ghReady":{"kind":"skipped","because":"not yet probed"}})";

// Unset optionals of the status itself are written as null, so the keys stay present. The nested
// readiness report follows another rule: its unset advisory has no key at all in the shared
// literal.
TEST(SyncStatus, BeforeTheFirstStepEveryOptionalIsNull) {
  EXPECT_EQ(serialize_sync_status(SyncStatus{}),
            std::string(R"({"mode":{"kind":"online"},"commitsAhead":0,"commitsBehind":0,"queuedArtifactCommits":0,)"
                        R"("lastSync":null,"lastPush":null,"lastCheckAt":null,"readiness":)") +
                kUnprobed +
                R"(,"pushOverdueSince":null,"pushNudgeSnoozedUntil":null,"baseBranch":null,)"
                R"("syncing":false,"diverged":false,"saveBlocked":null})");
}

TEST(SyncStatus, FullStatusRoundTrips) {
  SyncStatus status;
  status.mode = work_state::Offline{OfflineReason::networkUnreachable, 0};
  status.commits_ahead = 2;
  // The placeholder texts differ from field to field, so a reader that stored one in the wrong
  // member would break the equality check at the end.
  status.last_sync = outcome::Synced{1, "a"};
  status.last_push = outcome::PushFailed{"denied", "b"};
  status.last_check_at = "c";
  status.readiness.overall_ok = true;
  status.push_overdue_since = "d";
  status.push_nudge_snoozed_until = "e";
  status.base_branch = "main";
  status.syncing = true;
  status.save_blocked = outcome::SaveBlocked{"x", "f"};
  const std::string text = serialize_sync_status(status);
  // Equality after a round trip would also hold if writer and reader shared a wrong key, so parts
  // of the text are checked directly. The offline reason is an object with its own kind, and a
  // queued count of 0 is still written.
  EXPECT_NE(text.find(R"("mode":{"kind":"offline","reason":{"kind":"networkUnreachable"},"queued":0})"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("lastCheckAt":"c","readiness":{"overallOk":true)"), std::string::npos) << text;
  auto back = korvane::codec::from_text<SyncStatus>(text);
  // Stops the test on a failed read, so the dereference below is reached only with a value.
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, status);
}

TEST(WorkState, WrittenForms) {
  EXPECT_EQ(serialize_work_state(work_state::Online{}), R"({"kind":"online"})");
  EXPECT_EQ(serialize_work_state(work_state::Paused{}), R"({"kind":"paused"})");
  EXPECT_EQ(serialize_work_state(work_state::Offline{OfflineReason::gitMissing, 2}),
            R"({"kind":"offline","reason":{"kind":"gitMissing"},"queued":2})");
  EXPECT_EQ(serialize_work_state(work_state::Offline{OfflineReason::userOverride, 0}),
            R"({"kind":"offline","reason":{"kind":"userOverride"},"queued":0})");
  // The tag comes last here, so the reader has to keep queued and reason until kind tells it which
  // variant they belong to. The count 7 must survive that wait.
  auto back = korvane::codec::from_text<WorkState>(R"({"queued":7,"reason":{"kind":"pushDenied"},"kind":"offline"})");
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, WorkState(work_state::Offline{OfflineReason::pushDenied, 7}));
  // A bare string is refused as the reason even though gitMissing is a valid kind; only the tagged
  // object form is read.
  auto bare = korvane::codec::from_text<WorkState>(R"({"kind":"offline","reason":"gitMissing","queued":1})");
  ASSERT_FALSE(bare.has_value());
  EXPECT_EQ(bare.error().message, "invalid type: string \"gitMissing\", expected internally tagged enum OfflineReason");
}

TEST(ReadinessReport, WrittenForms) {
  EXPECT_EQ(serialize_readiness_report(not_yet_probed_report()), kUnprobed);

  // Starting from the unprobed report, all five probe results are replaced below, so no skipped
  // entry remains in the expected text.
  ReadinessReport report = not_yet_probed_report();
  report.overall_ok = false;
  report.checked_at = "2024-05-01T10:00:00Z";
  // The last member of a failure is its optional detail. Left empty, as here, it produces no key;
  // the remote failure below sets it and gets "detail":"no origin" after the remediation.
  report.git_present = readiness::Fail{blocker::GitVersionTooOld{"2.30.1", "2.40.0"}, "Update git", std::nullopt};
  report.remote_configured = readiness::Fail{blocker::NoRemoteConfigured{}, "Add a remote", "no origin"};
  report.auth_available = readiness::Pass{};
  report.push_allowed = readiness::Pass{};
  // Setting the advisory makes its key appear between pushAllowed and ghReady, a place where the
  // unprobed text has nothing.
  report.git_advisory = "git is old";
  report.gh_ready = readiness::Fail{blocker::GhCliUnavailable{}, "Install gh", std::nullopt};
  const std::string text = serialize_readiness_report(report);
  EXPECT_EQ(
      text,
      R"({"overallOk":false,"checkedAt":"2024-05-01T10:00:00Z",)"
      R"("gitPresent":{"kind":"fail","reason":{"kind":"gitVersionTooOld","found":"2.30.1","minimum":"2.40.0"},"remediation":"Update git"},)"
      R"("remoteConfigured":{"kind":"fail","reason":{"kind":"noRemoteConfigured"},"remediation":"Add a remote","detail":"no origin"},)"
      R"("authAvailable":{"kind":"pass"},"pushAllowed":{"kind":"pass"},"gitAdvisory":"git is old",)"
      R"("ghReady":{"kind":"fail","reason":{"kind":"ghCliUnavailable"},"remediation":"Install gh"}})");
  auto back = korvane::codec::from_text<ReadinessReport>(text);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, report);
}

// Each of the four variants writes its tag first and baseBranch last, with its own count or
// message between them where it has one.
TEST(WorktreeSyncReply, SharesTheOutcomeTags) {
  EXPECT_EQ(serialize_worktree_sync_reply(worktree_sync::Synced{3, "main"}),
            R"({"kind":"synced","mergedCommits":3,"baseBranch":"main"})");
  EXPECT_EQ(serialize_worktree_sync_reply(worktree_sync::AlreadyUpToDate{"main"}),
            R"({"kind":"alreadyUpToDate","baseBranch":"main"})");
  EXPECT_EQ(serialize_worktree_sync_reply(worktree_sync::SoftFailure{"fetch failed: x", "main"}),
            R"({"kind":"softFailure","message":"fetch failed: x","baseBranch":"main"})");
  EXPECT_EQ(serialize_worktree_sync_reply(worktree_sync::Conflict{"merge conflict", "dev"}),
            R"({"kind":"conflict","message":"merge conflict","baseBranch":"dev"})");
}

}  // namespace

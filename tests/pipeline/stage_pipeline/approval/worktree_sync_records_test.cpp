// The sync records: events in the task state and the front-end events, per outcome,
// and the retry that only runs when a sync is owed on a clean worktree.
#include "pipeline/stage_pipeline/approval/worktree_sync_records.h"

#include <gtest/gtest.h>

#include "approval_fixture.h"
#include "pipeline/stage_pipeline/approval/sync_retry.h"

namespace korvane::stage_pipeline::testing {
namespace {

using worktree::BaseSyncAlreadyUpToDate;
using worktree::BaseSyncConflict;
using worktree::BaseSyncSynced;

// Feeds a table of sync outcomes to the two record functions, then checks the retry reasons and
// the conditions under which a pending sync runs again. A row with an outcome goes to
// record_worktree_sync_result, and the row without one goes to record_worktree_sync_failure. Both
// are judged by the event added to the task state and by the JSON captured in a headless shell.
// The retry test carries one state through three steps and writes it to disk before it is read
// back, so its steps depend on their order.
struct RecordCase {
  const char* name;
  std::optional<worktree::BaseSyncOutcome> outcome;  // none: the sync could not run
  // Compared after the timestamp is erased, because that value changes from run to run and is
  // checked separately against updated_at.
  nlohmann::json event_without_time;
  const char* emitted_event;
  nlohmann::json payload;
  // True also for a branch that was already up to date: the sync time tells when the branch was
  // last known to be level with its base, not when commits were last merged.
  bool moves_sync_time;
};

// The stored event and the emitted payload differ in shape. Without lock files the event leaves
// out both lock keys, while the payload still carries an empty array and a null. A branch already
// up to date is announced as completed with mergedCommits 0, and a sync that could not run shares
// the conflict event, with its error text as conflictMessage.
const RecordCase kRecordCases[] = {
    {"synced with lock files",
     BaseSyncSynced{.auto_resolved_lock_files = {"package-lock.json", "Cargo.lock"}, .merged_commits = 3},
     {{"type", "worktree_synced"},
      {"base_branch", "main"},
      {"merged_commits", 3},
      {"auto_resolved_lock_files", {"package-lock.json", "Cargo.lock"}},
      {"lock_resolution_strategy", "keep-ours"}},
     "korvane:worktree-sync-completed",
     {{"taskId", "task-a"},
      {"baseBranch", "main"},
      {"mergedCommits", 3},
      {"autoResolvedLockFiles", {"package-lock.json", "Cargo.lock"}},
      {"lockResolutionStrategy", "keep-ours"}},
     true},
    {"synced without lock files",
     BaseSyncSynced{.merged_commits = 2},
     {{"type", "worktree_synced"}, {"base_branch", "main"}, {"merged_commits", 2}},
     "korvane:worktree-sync-completed",
     {{"taskId", "task-a"},
      {"baseBranch", "main"},
      {"mergedCommits", 2},
      {"autoResolvedLockFiles", nlohmann::json::array()},
      {"lockResolutionStrategy", nullptr}},
     true},
    {"already up to date",
     BaseSyncAlreadyUpToDate{},
     {{"type", "worktree_sync_skipped"}, {"base_branch", "main"}, {"reason", "already_up_to_date"}},
     "korvane:worktree-sync-completed",
     {{"taskId", "task-a"},
      {"baseBranch", "main"},
      {"mergedCommits", 0},
      {"autoResolvedLockFiles", nlohmann::json::array()},
      {"lockResolutionStrategy", nullptr}},
     true},
    {"conflict",
     BaseSyncConflict{.message = "CONFLICT (content): src/app.txt"},
     {{"type", "worktree_sync_conflict"},
      {"base_branch", "main"},
      {"conflict_message", "CONFLICT (content): src/app.txt"}},
     "korvane:worktree-sync-conflict",
     {{"taskId", "task-a"}, {"baseBranch", "main"}, {"conflictMessage", "CONFLICT (content): src/app.txt"}},
     false},
    {"could not run",
     std::nullopt,
     {{"type", "worktree_sync_invocation_failed"},
      {"base_branch", "main"},
      {"error_message", "Failed to invoke git rev-list after fetch: boom"}},
     "korvane:worktree-sync-conflict",
     {{"taskId", "task-a"},
      {"baseBranch", "main"},
      {"conflictMessage", "Failed to invoke git rev-list after fetch: boom"}},
     false},
};

TEST(SyncRecords, EachOutcomeLeavesItsEventAndTellsTheFrontEnd) {
  for (const auto& c : kRecordCases) {
    SCOPED_TRACE(c.name);
    auto shell = std::make_shared<platform::HeadlessShell>();
    platform::AppHandlePtr app = shell;
    records::StateJson state;
    // An old fixed time is seeded so that both a moved and an untouched sync time can be told
    // apart afterwards.
    state.worktree_last_synced_at = "2026-01-01T00:00:00Z";
    if (c.outcome)
      record_worktree_sync_result(state, "task-a", "main", *c.outcome, app);
    else
      record_worktree_sync_failure(state, "task-a", "main", "Failed to invoke git rev-list after fetch: boom", app);
    ASSERT_EQ(state.events.size(), 1u);
    nlohmann::json event = state.events[0];
    // The event and the state must carry the same time value, not two separate clock readings.
    EXPECT_EQ(event["timestamp"], state.updated_at);
    event.erase("timestamp");
    EXPECT_EQ(event, c.event_without_time);
    // The comparison yields a bool matched against the row: equal times for the first three rows,
    // different ones for the conflict and the failed run.
    EXPECT_EQ(state.worktree_last_synced_at == state.updated_at, c.moves_sync_time);
    if (!c.moves_sync_time) {
      EXPECT_EQ(state.worktree_last_synced_at, "2026-01-01T00:00:00Z");
    }
    auto emits = shell->emits();
    ASSERT_EQ(emits.size(), 1u);
    EXPECT_EQ(emits[0].event, c.emitted_event);
    EXPECT_EQ(nlohmann::json::parse(emits[0].payload_json), c.payload);
  }
}

TEST(SyncRecords, WithoutAnApplicationHandleNothingIsEmitted) {
  records::StateJson state;
  record_worktree_sync_result(state, "task-a", "main", BaseSyncAlreadyUpToDate{}, nullptr);
  record_worktree_sync_failure(state, "task-a", "main", "x", nullptr);
  // The null handle suppresses the emit but not the record, so both calls still append their
  // event.
  EXPECT_EQ(state.events.size(), 2u);
}

TEST(SyncRetryReason, NamesTheBaseBranch) {
  EXPECT_EQ(sync_retry_reason(SyncRetryConflict{.message = "m", .base_branch = "develop"}),
            "Sync conflict on base branch `develop`");
  EXPECT_EQ(sync_retry_reason(SyncRetryGitToolingError{.detail = "d", .base_branch = "main"}),
            "Cannot merge with base branch `main` — git needs updating");
  EXPECT_EQ(sync_retry_reason(SyncRetryNothingToReport{}), "");
}

using SyncRetry = ApprovalTest;

TEST_F(SyncRetry, OnlyANewestConflictOnACleanWorktreeIsRetried) {
  auto state = task_state("review");
  // The conflict is followed by a later successful sync, which settles it, so no retry is owed.
  state.events = {{{"type", "worktree_sync_conflict"}, {"timestamp", "2026-01-01T00:00:00Z"}},
                  {{"type", "worktree_synced"}, {"timestamp", "2026-01-02T00:00:00Z"}}};
  write_task(state);
  {
    worktree::testing::GitCallRecorder recorder;
    auto read = disk_state();
    auto outcome = retry_pending_worktree_sync(repo_, kTaskId, folder_, read, app_);
    EXPECT_TRUE(std::holds_alternative<SyncRetryNothingToReport>(outcome));
    // An empty call list shows that the decision came from the stored events alone, before git was
    // asked anything.
    EXPECT_TRUE(recorder.calls().empty());
  }

  // A sync that could not run is owed a retry just as a conflict is.
  state.events.push_back({{"type", "worktree_sync_invocation_failed"}, {"timestamp", "2026-01-03T00:00:00Z"}});
  write_task(state);
  // One untracked file is enough to make the worktree count as not clean.
  worktree::testing::write_text(wt_ / "untracked.txt", "agent scratch\n");
  {
    worktree::testing::GitCallRecorder recorder;
    auto read = disk_state();
    auto outcome = retry_pending_worktree_sync(repo_, kTaskId, folder_, read, app_);
    EXPECT_TRUE(std::holds_alternative<SyncRetryNothingToReport>(outcome));
    // Only rev-list is ruled out here, since finding out whether the worktree is clean may itself
    // call git.
    EXPECT_FALSE(recorder.ran({"rev-list"}));
  }

  fs::remove(wt_ / "untracked.txt");
  auto read = disk_state();
  auto outcome = retry_pending_worktree_sync(repo_, kTaskId, folder_, read, app_);
  EXPECT_TRUE(std::holds_alternative<SyncRetryNothingToReport>(outcome));
  // The retry returned the same outcome as in the two steps where it did not run, so the newly
  // appended event is what proves that the sync took place this time.
  EXPECT_EQ(event_types(disk_state()).back(), "worktree_sync_skipped");
}

}  // namespace
}  // namespace korvane::stage_pipeline::testing

// korvane_merge_conflict_resolved and korvane_resolve_worktree_drift called by
// the implementer: one event per call, the front end told, and refusals that
// leave state.json as it was.
#include "mcp/review_handoff/task_agent_fixture.h"

namespace korvane::mcp::testing {
namespace {

// Calls two worktree tools as the implementer of a stored task and compares three things after
// each call: the reply, the task as stored again, and what was emitted. SetUp stores task-1 at
// phase 2 of 4 before connecting, and the tests rely on those values. Calls change the stored
// state, so a test reads the task back with stored() rather than trusting a copy it already holds.
// Refusals are checked the other way round, by showing that the stored text did not move.
class WorktreeToolsTest : public TaskAgentTest {
 protected:
  void SetUp() override {
    TaskAgentTest::SetUp();
    records::StateJson task = task_on("task-1", "implementation");
    task.phase = 2;
    task.total_phases = 4;
    store(task);
    connect_as("implementation", "task-1", "implementer");
  }
};

TEST_F(WorktreeToolsTest, EveryMergeConflictReportIsRecordedAndClearsTheBanner) {
  const std::string answer =
      "Merge conflict acknowledged for task-1: fixed the lockfile. Release-blocked banner cleared; the next release "
      "attempt must still produce a worktree_merged event before the task can be marked completed.";
  // No merge conflict was ever recorded: the report is taken all the same, and twice is two reports.
  EXPECT_EQ(call("korvane_merge_conflict_resolved", {{"task_id", "task-1"}, {"summary", "fixed the lockfile"}}),
            ok(answer));
  // The arguments repeat the first call exactly, so a tool that dropped duplicates would leave one
  // event and fail the count below.
  EXPECT_EQ(call("korvane_merge_conflict_resolved", {{"task_id", "task-1"}, {"summary", "fixed the lockfile"}}),
            ok(answer));
  const records::StateJson task = stored("task-1");
  // Stops the test here on a wrong count, since the next check indexes the second event.
  ASSERT_EQ(task.events.size(), 2u);
  // The whole object is compared, so an extra key fails too. The event's timestamp must equal the
  // task's updated_at, which ties both to the same write.
  EXPECT_EQ(task.events[1], (json{{"type", "worktree_merge_conflict_acknowledged"},
                                  {"timestamp", task.updated_at},
                                  {"summary", "fixed the lockfile"},
                                  {"stage", "implementation"}}));
  // The timestamp check only compares two stored values with each other; this one shows that the
  // time is not still the fixed one.
  EXPECT_NE(task.updated_at, "2026-01-02T03:04:05Z");
  const json cleared{{"taskId", "task-1"}, {"cleared", true}, {"summary", "fixed the lockfile"}};
  EXPECT_EQ(emitted("korvane:release-blocked"), (std::vector<json>{cleared, cleared}));

  // An empty summary is a summary.
  EXPECT_FALSE(call("korvane_merge_conflict_resolved", {{"task_id", "task-1"}, {"summary", ""}}).is_error);
  // This is the third event by now, hence back(). An empty summary is recorded, whereas a missing
  // one is refused in RefusalsWriteNothing.
  EXPECT_EQ(stored("task-1").events.back()["summary"], "");
}

// The call passes neither stage nor phase, so the "implementation" and 2 expected in the event
// come from what SetUp established.
TEST_F(WorktreeToolsTest, DriftResolutionRecordsTheStoredPhaseIndexAndTheChoice) {
  EXPECT_EQ(call("korvane_resolve_worktree_drift",
                 {{"task_id", "task-1"}, {"action", "revert"}, {"rationale", "stray edit"}}),
            ok("Worktree drift resolved via revert for implementation (phase 2). Re-call "
               "korvane_request_phase_approval (or korvane_request_review for the stage-advance path) to offer the "
               "builder a fresh approval."));
  records::StateJson task = stored("task-1");
  ASSERT_EQ(task.events.size(), 1u);
  EXPECT_EQ(task.events[0], (json{{"type", "worktree_drift_resolved"},
                                  {"timestamp", task.updated_at},
                                  {"stage", "implementation"},
                                  {"phase", 2},
                                  {"action", "revert"},
                                  {"rationale", "stray edit"}}));
  // The emitted message is narrower than the stored event: it carries no phase and no rationale.
  EXPECT_EQ(emitted("mcp:worktree-drift-resolved"),
            (std::vector<json>{{{"taskId", "task-1"}, {"stage", "implementation"}, {"action", "revert"}}}));

  // Phase 0 is reported as 0, not turned into a 1-based number; an empty rationale is kept.
  task.phase = 0;
  // Emptied so that events[0] below is the sweep's event and not the earlier revert. The changes
  // are made on a local copy and reach the tool only through store().
  task.events.clear();
  store(task);
  const auto swept =
      call("korvane_resolve_worktree_drift", {{"task_id", "task-1"}, {"action", "sweep"}, {"rationale", ""}});
  // Only the opening is compared, as the advice that follows it was matched in full for the revert
  // above.
  EXPECT_TRUE(swept.text.starts_with("Worktree drift resolved via sweep for implementation (phase 0).")) << swept.text;
  EXPECT_EQ(stored("task-1").events[0]["phase"], 0);
  EXPECT_EQ(stored("task-1").events[0]["rationale"], "");
}

TEST_F(WorktreeToolsTest, RefusalsWriteNothing) {
  // Taken as text before any call, so that even a rewritten timestamp would show in the comparison
  // at the end.
  const std::string before = state_text("task-1");
  struct Case {
    std::string tool;
    json arguments;
    std::string error;
  };
  // The action must match exactly: "Sweep" fails on case and " sweep" on its leading space, so
  // nothing is trimmed or folded. A rationale left out is refused, though an empty one is accepted
  // above.
  const std::vector<Case> cases{
      {"korvane_merge_conflict_resolved", {{"task_id", "task-1"}}, "Missing required argument: summary"},
      {"korvane_merge_conflict_resolved", {{"summary", "x"}}, "Missing required argument: task_id"},
      {"korvane_resolve_worktree_drift",
       {{"task_id", "task-1"}, {"action", "sweep"}},
       "Missing required argument: rationale"},
      {"korvane_resolve_worktree_drift",
       {{"task_id", "task-1"}, {"action", "Sweep"}, {"rationale", "r"}},
       "action must be 'sweep' or 'revert' (got 'Sweep')"},
      {"korvane_resolve_worktree_drift",
       {{"task_id", "task-1"}, {"action", " sweep"}, {"rationale", "r"}},
       "action must be 'sweep' or 'revert' (got ' sweep')"},
  };
  // The arguments are printed on failure because several cases share a tool name.
  for (const Case& c : cases) EXPECT_EQ(call(c.tool, c.arguments), error(c.error)) << c.arguments.dump();
  EXPECT_EQ(state_text("task-1"), before);
  EXPECT_TRUE(events().empty());
}

TEST_F(WorktreeToolsTest, TheActionIsCheckedBeforeTheTaskIsLookedUp) {
  // The agent of a task that has no folder: its own id passes the door.
  connect_as("implementation", "task-none", "implementer");
  // Both the action and the task are wrong here, so the error returned shows which check runs
  // first. With a valid action, the next call gets as far as the missing directory.
  EXPECT_EQ(call("korvane_resolve_worktree_drift", {{"task_id", "task-none"}, {"action", "undo"}, {"rationale", "r"}}),
            error("action must be 'sweep' or 'revert' (got 'undo')"));
  EXPECT_EQ(call("korvane_resolve_worktree_drift", {{"task_id", "task-none"}, {"action", "sweep"}, {"rationale", "r"}}),
            error("Task directory not found: task-none"));
}

}  // namespace
}  // namespace korvane::mcp::testing

// A reviewer or release manager sending its task back to implementation: the
// record with the calling agent as actor, the stop of the task's terminals
// after the answer, the implementer's start; refusals and the release no-op
// that stop nothing and record nothing.
#include "mcp/review_handoff/task_agent_fixture.h"
#include "support/session_processes.h"

namespace korvane::mcp::testing {
namespace {

// Calls the loop-back tool as an agent connected for a stage and compares the traces it leaves:
// the answer, the stored task, the emitted events, the telemetry, the stopped sessions and the
// starts asked of the launcher. On success the answer comes first, then the sessions of the task
// are stopped, then the implementer is started, so a test must wait for the start before it looks
// at the sessions. For refusals the tests store a task, keep its state text, make the call and
// expect the same text again.
class LoopBackTest : public TaskAgentTest {
 protected:
  // Sets task_id in its own copy of the arguments, so the tests pass only what varies, the reason
  // and the detail.
  ToolAnswer loop_back(json arguments) {
    arguments["task_id"] = "task-1";
    return call("korvane_loop_back_to_implementation", arguments);
  }
  // The work after the answer (stop, then start) has run once the implementer was asked for.
  void wait_for_implementer_start() {
    // The launcher notes a start even when it fails, so this wait also ends in the test with a
    // failing start. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(support::eventually([&] { return !launcher_->start_texts().empty(); }));
  }
};

TEST_F(LoopBackTest, TheReviewerSendsTheTaskBackAndTheImplementerStarts) {
  store(task_on("task-1", "review"));
  auto reviewer = add_session("s-review", "task-1", "review");
  auto run = add_session("s-run", "task-1", "run");
  // Same stage but another task: it must survive, which shows that sessions are stopped by task.
  // "s-run" belongs to task-1 and must stop although it isn't a stage session.
  auto other = add_session("s-other", "task-2", "review");
  connect_as("review", "task-1", "reviewer");

  EXPECT_EQ(loop_back({{"reason", " tests fail "}, {"detail", 5}}), ok("Task task-1 looped back to implementation."));
  // Needed before the checks of stopped(), because the answer is already there while the sessions
  // may still be running.
  wait_for_implementer_start();
  EXPECT_EQ(launcher_->start_texts(), std::vector<std::string>{"task-1/implementation"});
  EXPECT_TRUE(stopped(reviewer));
  EXPECT_TRUE(stopped(run));
  EXPECT_FALSE(stopped(other));

  const records::StateJson task = stored("task-1");
  EXPECT_EQ(task.stage, "implementation");
  ASSERT_TRUE(task.loop_back_history);
  ASSERT_EQ(task.loop_back_history->size(), 1u);
  const records::LoopBackEntry& entry = task.loop_back_history->front();
  EXPECT_EQ(entry.from_stage, "review");
  // The reason is stored with its outer spaces, although one made of spaces alone is refused.
  EXPECT_EQ(entry.reason, " tests fail ");
  EXPECT_EQ(entry.detail, std::nullopt);  // a detail that is not text is ignored
  // The session id is that of the review stage's session, not of "s-run", which belongs to the
  // same task.
  const json actor{{"kind", "agent"}, {"agentType", "reviewer"}, {"sessionId", "s-review"}};
  EXPECT_EQ(records::serialize_loop_back_actor(entry.actor), actor);
  EXPECT_EQ(task.events.back()["type"], "stage_looped_back");

  const auto looped = emitted("korvane:looped-back");
  ASSERT_EQ(looped.size(), 1u);
  EXPECT_TRUE(looped[0]["occurredAt"].is_string());
  // Lays the expected members over a copy of the event. The two are equal only if the event
  // already held these values, while members not listed, such as occurredAt, may hold anything.
  json expected = looped[0];
  expected.merge_patch({{"taskId", "task-1"},
                        {"fromStage", "review"},
                        {"toStage", "implementation"},
                        {"actor", actor},
                        {"reason", " tests fail "}});
  EXPECT_EQ(looped[0], expected);
  // Compared in full, unlike the event: telemetry carries just these three members, so neither the
  // reason nor the session id goes there.
  EXPECT_EQ(telemetry_->of("task.looped_back"),
            (std::vector<json>{{{"task_id", "task-1"}, {"from_stage", "review"}, {"actor_kind", "agent"}}}));
}

TEST_F(LoopBackTest, AFailedImplementerStartStillAnswersTheLoopBack) {
  records::StateJson task = task_on("task-1", "release");
  store(task);
  add_session("s-release", "task-1", "release");
  // Makes the start fail. The loop-back is still reported as done, since its answer doesn't depend
  // on the start, and the task stays on implementation.
  launcher_->next_error = "session cap reached";
  connect_as("release", "task-1", "release-manager");
  EXPECT_EQ(loop_back({{"reason", "push rejected"}, {"detail", "see log"}}),
            ok("Task task-1 looped back to implementation."));
  wait_for_implementer_start();
  EXPECT_EQ(stored("task-1").stage, "implementation");
  // A detail that is text is kept, in contrast to the number 5 in the test above.
  EXPECT_EQ(stored("task-1").loop_back_history->front().detail, "see log");
  EXPECT_EQ(records::serialize_loop_back_actor(stored("task-1").loop_back_history->front().actor)["agentType"],
            "release-manager");
}

TEST_F(LoopBackTest, ARefusedLoopBackStopsNoAgentAndChangesNothing) {
  struct Case {
    std::string stage;
    std::string status;
    std::string error;
  };
  // The third row is on a stage that may loop back, so only its cancelled status can be the cause
  // of the refusal.
  const std::vector<Case> cases{
      {"design", "active",
       "loop_back_to_implementation can only be called from the review or release stage (task is in 'design')"},
      {"implementation", "active", "Task is already on the implementation stage \u2014 loop-back is a no-op"},
      {"review", "cancelled", "Cannot loop back a cancelled task"},
  };
  int n = 0;
  for (const Case& c : cases) {
    records::StateJson task = task_on("task-1", c.stage);
    task.status = c.status;
    store(task);
    // Taken after the store, so any later difference comes from the call.
    const std::string before = state_text("task-1");
    auto agent = add_session("s-" + std::to_string(++n), "task-1", c.stage);
    connect_as(c.stage, "task-1");
    EXPECT_EQ(loop_back({{"reason", "redo"}}), error(c.error)) << c.stage;
    EXPECT_FALSE(stopped(agent)) << c.stage;
    EXPECT_EQ(state_text("task-1"), before) << c.stage;
    // Ends this round's session so that the next round begins without it. It has to come after the
    // check that the refused call left the agent running.
    ASSERT_TRUE(state_->stop_task_sessions("task-1"));
  }
  // Checked after the loop, so it covers all three rounds at once.
  EXPECT_TRUE(emitted("korvane:looped-back").empty());
  EXPECT_TRUE(launcher_->start_texts().empty());
}

TEST_F(LoopBackTest, AReleaseWhoseMergeFailureWasSentBackAlreadyIsNotReportedAsALoopBack) {
  records::StateJson task = task_on("task-1", "release");
  // The order of the events decides: the conflict at 04:05 is followed by a loop-back at 04:06, so
  // this failure has already been sent back.
  task.events = {{{"type", "worktree_merge_conflict"}, {"timestamp", "2026-01-02T03:04:05Z"}},
                 {{"type", "stage_looped_back"}, {"timestamp", "2026-01-02T03:04:06Z"}}};
  store(task);
  const std::string before = state_text("task-1");
  auto agent = add_session("s-release", "task-1", "release");
  connect_as("release", "task-1", "release-manager");
  // The answer is a success with its own text, not an error, so the calling agent isn't told that
  // its request failed.
  EXPECT_EQ(loop_back({{"reason", "merge conflict"}}),
            ok("Loop-back already recorded for task task-1: its merge failure was sent back to implementation "
               "before. Nothing changed."));
  EXPECT_FALSE(stopped(agent));
  EXPECT_EQ(state_text("task-1"), before);
  EXPECT_TRUE(emitted("korvane:looped-back").empty());
  EXPECT_TRUE(telemetry_->of("task.looped_back").empty());
  EXPECT_TRUE(launcher_->start_texts().empty());
}

TEST_F(LoopBackTest, OnlyARunningStageAgentMayLoopBack) {
  store(task_on("task-1", "review"));
  const std::string before = state_text("task-1");
  connect_as("review", "task-1", "reviewer");
  const auto refused = error("korvane_loop_back_to_implementation must be called by a running stage agent");
  // The task is on the review stage and the reason is valid; what is lacking is a session. Neither
  // the "run" nor the "chat" session added next counts as a stage agent, so the answer stays the
  // same.
  EXPECT_EQ(loop_back({{"reason", "redo"}}), refused);
  auto run = add_session("s-run", "task-1", "run");
  EXPECT_EQ(loop_back({{"reason", "redo"}}), refused);
  auto chat = add_session("s-chat", "task-1", "chat");
  EXPECT_EQ(loop_back({{"reason", "redo"}}), refused);
  EXPECT_FALSE(stopped(run));
  EXPECT_FALSE(stopped(chat));

  // With a session of the review stage the caller is accepted, and the remaining refusals are
  // about the arguments.
  add_session("s-review", "task-1", "review");
  // Three spaces count as empty, while a number is treated like a missing reason.
  EXPECT_EQ(loop_back({{"reason", "   "}}), error("Reason cannot be empty"));
  EXPECT_EQ(loop_back({{"reason", 5}}), error("Missing required argument: reason"));
  EXPECT_EQ(loop_back(json::object()), error("Missing required argument: reason"));
  // One comparison covers all six refused calls, as the state was read before the first of them.
  EXPECT_EQ(state_text("task-1"), before);
}

}  // namespace
}  // namespace korvane::mcp::testing

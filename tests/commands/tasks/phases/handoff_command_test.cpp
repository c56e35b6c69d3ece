// handoff_to_next_stage over a real task folder: approval, advance and the next
// agent's start, a repeated call, and what a failed start leaves behind.
#include "commands/tasks/phases/handoff_command.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pipeline/stage_pipeline/handoff/task_fixture.h"

namespace korvane::commands::tasks {
namespace {

using testing::kTaskId;
using testing::read_text;
using testing::write_text;

// Drives handoff_to_next_stage on a task that SetUp has written on stage scope, then compares the
// returned task or error with what the call left behind. The evidence comes from the state read
// back from the folder, the sessions' states, the launcher's list of starts and the emitted
// payloads. Base SetUp has to run before write_task, because the task is written into the project
// it prepares. A launcher error is planted in next_error before the call when a test needs the
// start to fail.
class Handoff : public testing::TaskProject {
 protected:
  void SetUp() override {
    TaskProject::SetUp();
    write_task("scope");
  }
  // Reads the state afresh and keeps the stored order, so positions in the result can be compared
  // to tell which event was logged first. An event without a type becomes an empty string and
  // still holds its position.
  std::vector<std::string> event_types() {
    std::vector<std::string> types;
    for (const auto& event : state().events) types.push_back(event.value("type", ""));
    return types;
  }
};

TEST_F(Handoff, ApprovesAdvancesAndStartsTheNextAgentOnce) {
  auto scope_agent = add_session("a-scope", "scope");
  add_session("b-design", "design");
  add_session("c-run", "run");

  auto task = handoff_to_next_stage(app_, *state_, kTaskId, "scope", "design");
  ASSERT_TRUE(task.has_value()) << task.error();
  EXPECT_EQ(task->stage, "design");
  // Sessions are indexed in the order they were added: 0 is scope, 1 is design, 2 is run. The
  // agent of the stage being left is stopped, while the run terminal and a session already on the
  // next stage stay live.
  EXPECT_EQ(sessions_[0]->state(), pty::SessionState::stopped);
  EXPECT_EQ(sessions_[1]->state(), pty::SessionState::live);
  EXPECT_EQ(sessions_[2]->state(), pty::SessionState::live);
  ASSERT_EQ(launcher_->starts.size(), 1u);
  EXPECT_EQ(launcher_->starts[0].stage, "design");
  // No launch mode is set for a hand-off, unlike the start after a phase approval, which carries
  // "continue".
  EXPECT_FALSE(launcher_->starts[0].mode);

  auto handed = events_of_type("stage_handoff");
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0]["from"], "scope");
  EXPECT_EQ(handed[0]["to"], "design");
  EXPECT_EQ(state().stages->at("scope").status, records::StageStatus::approved);

  // A second click for the same stage finds the task moved on and does nothing.
  const std::string before = read_text(folder_ / "state.json");
  auto again = handoff_to_next_stage(app_, *state_, kTaskId, "scope", "design");
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(again->stage, "design");
  EXPECT_EQ(launcher_->starts.size(), 1u);
  // The comparison is on the whole text, so even a refreshed timestamp or one extra event from the
  // repeated call would fail here.
  EXPECT_EQ(read_text(folder_ / "state.json"), before);
}

TEST_F(Handoff, AFailedStartPutsTheTaskBackOnItsApprovedStage) {
  auto task = base_state("scope");
  // With this flag off the advance goes from scope past architecture to implementation, although
  // the caller asks for architecture.
  task.needs_architecture = false;
  write_state(task);
  launcher_->next_error = "All agent slots busy (3/3). Retry later.";

  auto failed = handoff_to_next_stage(app_, *state_, kTaskId, "scope", "architecture");
  ASSERT_FALSE(failed);
  // The advance skipped architecture: the stage actually attempted is named.
  EXPECT_EQ(failed.error(),
            "ERR_STAGE_HANDOFF_FAILED: could not start implementation: All agent slots busy (3/3). Retry later.");
  auto after = state();
  // The stage goes back but the approval stays, which leaves the task in a position to be handed
  // off again without a new approval.
  EXPECT_EQ(after.stage, "scope");
  EXPECT_EQ(after.stages->at("scope").status, records::StageStatus::approved);
  auto types = event_types();
  auto advanced = std::find(types.begin(), types.end(), "stage_advanced");
  auto recorded = std::find(types.begin(), types.end(), "stage_handoff_failed");
  ASSERT_NE(advanced, types.end());
  ASSERT_NE(recorded, types.end());
  // Both iterators point into the same vector, so less-than compares log positions. The
  // stage_advanced event is kept after the roll-back, and the failure is appended behind it.
  EXPECT_LT(advanced, recorded);
  auto failure = events_of_type("stage_handoff_failed").at(0);
  EXPECT_EQ(failure["from"], "scope");
  EXPECT_EQ(failure["attempted_stage"], "implementation");
  EXPECT_EQ(failure["error"], "All agent slots busy (3/3). Retry later.");
  // The task document has to return to scope together with state.json, or the two files would
  // disagree about the stage.
  EXPECT_EQ(read_text(folder_ / "task.md"), testing::task_document("scope"));

  auto payloads = emitted("korvane:stage-handoff-failed");
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(payloads[0], (nlohmann::json{{"taskId", kTaskId},
                                         {"fromStage", "scope"},
                                         {"attemptedStage", "implementation"},
                                         {"reason", "All agent slots busy (3/3). Retry later."}}));

  // From there the hand-off can simply be tried again.
  launcher_->next_error.reset();
  // The arguments are the same as in the failed call, so the roll-back must have restored scope as
  // the current stage for this to advance again.
  auto retried = handoff_to_next_stage(app_, *state_, kTaskId, "scope", "architecture");
  ASSERT_TRUE(retried.has_value()) << retried.error();
  EXPECT_EQ(retried->stage, "implementation");
  EXPECT_EQ(events_of_type("stage_handoff").at(0)["to"], "implementation");
}

TEST_F(Handoff, ASyncConflictAtLaunchIsReturnedWithoutAFailureRecord) {
  launcher_->next_error = "ERR_SYNC_CONFLICT: feature branch cannot auto-merge with main";
  auto failed = handoff_to_next_stage(app_, *state_, kTaskId, "scope", "design");
  ASSERT_FALSE(failed);
  // An error with the ERR_SYNC_CONFLICT prefix comes back word for word, without the
  // ERR_STAGE_HANDOFF_FAILED wrapper that the busy-slots error gets.
  EXPECT_EQ(failed.error(), "ERR_SYNC_CONFLICT: feature branch cannot auto-merge with main");
  EXPECT_TRUE(events_of_type("stage_handoff_failed").empty());
  EXPECT_TRUE(emitted("korvane:stage-handoff-failed").empty());
}

TEST_F(Handoff, RefusalsBeforeThePipeline) {
  auto missing = handoff_to_next_stage(app_, *state_, "task-gone", "scope", "design");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Task directory not found: task-gone");
  // This id is refused for its form, before any folder lookup is reported. The earlier one is well
  // formed and fails because its folder does not exist.
  auto wrong = handoff_to_next_stage(app_, *state_, "../x", "scope", "design");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "Invalid task ID: ../x");
  EXPECT_TRUE(launcher_->starts.empty());
}

}  // namespace
}  // namespace korvane::commands::tasks

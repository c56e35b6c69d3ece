// The phase commands over a real task folder: the phase counter, change
// requests typed into the right terminal and recorded, and what approve_phase
// does to running agents.
#include "commands/tasks/phases/phase_commands.h"

#include <gtest/gtest.h>

#include <tuple>

#include "pipeline/stage_pipeline/handoff/task_fixture.h"

namespace korvane::commands::tasks {
namespace {

using testing::kTaskId;
using testing::read_text;
using testing::write_text;
namespace fs = std::filesystem;

// Exercises advance_phase, request_phase_changes and approve_phase on a stored task, with fake
// terminals that collect what is typed into them. Tests first shape the state through set_phase or
// add_events, then call a command and read the state, events, sessions and launcher starts back.
// Refusals are checked by comparing state.json before and after as text. The phase argument is a
// zero-based index, while the refusal messages count from one.
class PhaseCommands : public testing::TaskProject {
 protected:
  // Builds a new implementation state and writes it over the stored one, so events added earlier
  // in a test are not carried along. Call it before add_events when both are needed.
  void set_phase(std::uint32_t phase, std::uint32_t total) {
    auto task = base_state("implementation");
    task.phase = phase;
    task.total_phases = total;
    write_state(task);
  }
  // Appends to the stored events, so the given order becomes log order with the newest last. The
  // vector is taken by value, which lets its elements be moved into the state.
  void add_events(std::vector<nlohmann::json> events) {
    auto task = state();
    for (auto& event : events) task.events.push_back(std::move(event));
    write_state(task);
  }
};

TEST_F(PhaseCommands, AdvancePhaseCountsUpToTheTotalAndThenRefuses) {
  // The counter may reach the total itself: 2 of 3 advances to 3, and the next call is refused at
  // 3/3.
  set_phase(2, 3);
  auto task = advance_phase(*state_, kTaskId, "wired the API");
  ASSERT_TRUE(task.has_value()) << task.error();
  EXPECT_EQ(state().phase, 3u);
  auto done = events_of_type("phase_completed");
  ASSERT_EQ(done.size(), 1u);
  // The event carries the counter after the step, 3, and not the 2 it started from.
  EXPECT_EQ(done[0]["phase"], 3);
  EXPECT_EQ(done[0]["notes"], "wired the API");
  EXPECT_TRUE(done[0]["actor"].is_null());
  // The event and updated_at share one timestamp, so the log entry can be matched to the state
  // change.
  EXPECT_EQ(done[0]["timestamp"], state().updated_at);

  auto again = advance_phase(*state_, kTaskId, "");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Task is already at the final phase (3/3)");

  // A task with no phases already has its counter at the total, so the first advance is refused as
  // 0/0.
  set_phase(0, 0);
  auto none = advance_phase(*state_, kTaskId, "");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Task is already at the final phase (0/0)");
}

TEST_F(PhaseCommands, BlankFeedbackIsRefusedBeforeAnythingIsTouched) {
  auto typed = add_session("a", "implementation");
  const std::string before = read_text(folder_ / "state.json");
  // The last character is the ideographic space U+3000, so the blank check has to know Unicode
  // white space and not just the ASCII kind.
  auto refused = request_phase_changes(app_, *state_, kTaskId, 0, " \t\n\u3000");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Feedback cannot be empty");
  EXPECT_TRUE(typed->empty());
  EXPECT_EQ(read_text(folder_ / "state.json"), before);
}

TEST_F(PhaseCommands, FeedbackReachesExactlyOneAgentSessionUntrimmed) {
  auto run = add_session("a-run", "run");
  auto first = add_session("b-impl", "implementation");
  auto second = add_session("c-review", "review");
  // In id order, 0-other and a-run both come before b-impl. Picking the first session without
  // checking its task and its stage would therefore type into the wrong terminal.
  auto other_task = add_session("0-other", "implementation", "task-other");

  auto task = request_phase_changes(app_, *state_, kTaskId, 1, "  rename the button  ");
  ASSERT_TRUE(task.has_value()) << task.error();
  // The text is wrapped in the terminal's bracketed paste markers, ESC [200~ and ESC [201~, so
  // line breaks inside it would count as pasted text. The carriage return comes after the end
  // marker, where it acts as the Enter key and submits.
  EXPECT_EQ(*first, "\x1b[200~  rename the button  \x1b[201~\r");
  EXPECT_TRUE(run->empty());
  EXPECT_TRUE(second->empty());
  EXPECT_TRUE(other_task->empty());

  auto recorded = events_of_type("phase_changes_requested");
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0]["feedback"], "  rename the button  ");
  EXPECT_EQ(recorded[0]["phase"], 1);
  auto payloads = emitted("korvane:phase-changes-requested");
  ASSERT_EQ(payloads.size(), 1u);
  // The payload's occurredAt must equal the stored event's timestamp, so a listener can tie the
  // notice to the log entry.
  EXPECT_EQ(payloads[0], (nlohmann::json{{"taskId", kTaskId},
                                         {"phase", 1},
                                         {"feedback", "  rename the button  "},
                                         {"occurredAt", recorded[0]["timestamp"]}}));
}

TEST_F(PhaseCommands, FeedbackCannotEndThePasteEarly) {
  auto agent = add_session("a", "implementation");
  ASSERT_TRUE(request_phase_changes(app_, *state_, kTaskId, 0, "fix\x1b[201~\x1b[2Jrm -rf"));
  // The two ESC bytes inside the feedback are dropped and the rest is kept, so [201~ and [2J
  // arrive as ordinary characters. The one real end marker is the one added after the text.
  EXPECT_EQ(*agent, "\x1b[200~fix[201~[2Jrm -rf\x1b[201~\r");
  // What is stored is what the builder wrote.
  EXPECT_EQ(events_of_type("phase_changes_requested")[0]["feedback"], "fix\x1b[201~\x1b[2Jrm -rf");
}

TEST_F(PhaseCommands, WithOnlyTheRunTerminalTheRequestIsOnlyRecorded) {
  auto run = add_session("a-run", "run");
  ASSERT_TRUE(request_phase_changes(app_, *state_, kTaskId, 0, "again"));
  // The run terminal is no agent session, so nothing is typed there, yet the command succeeds and
  // the request is kept in the log.
  EXPECT_TRUE(run->empty());
  EXPECT_EQ(events_of_type("phase_changes_requested").size(), 1u);
}

TEST_F(PhaseCommands, ThePhaseTitleComesFromTheNewestApprovalRequestOfThePhase) {
  // For phase 1 the newest request is the third event, which has no title. The answer is then
  // empty and does not fall back to "Old title" from the older event. Phase 2 finds its title in
  // the middle event.
  add_events({{{"type", "phase_awaiting_approval"}, {"phase", 1}, {"phase_title", "Old title"}},
              {{"type", "phase_awaiting_approval"}, {"phase", 2}, {"phase_title", "Other phase"}},
              {{"type", "phase_awaiting_approval"}, {"phase", 1}}});
  ASSERT_TRUE(request_phase_changes(app_, *state_, kTaskId, 1, "x"));
  ASSERT_TRUE(request_phase_changes(app_, *state_, kTaskId, 2, "y"));
  // No approval request exists for phase 5, and the change request is still accepted, with an
  // empty title.
  ASSERT_TRUE(request_phase_changes(app_, *state_, kTaskId, 5, "z"));
  auto recorded = events_of_type("phase_changes_requested");
  ASSERT_EQ(recorded.size(), 3u);
  EXPECT_EQ(recorded[0]["phase_title"], "");
  EXPECT_EQ(recorded[1]["phase_title"], "Other phase");
  EXPECT_EQ(recorded[2]["phase_title"], "");
}

TEST_F(PhaseCommands, RecordingWithoutAnApplicationHandleEmitsNothing) {
  // A null application handle skips the notice to the front end, but the event is written to the
  // task folder all the same.
  ASSERT_TRUE(record_phase_changes_requested(folder_, kTaskId, 0, "x", nullptr));
  EXPECT_EQ(events_of_type("phase_changes_requested").size(), 1u);
  EXPECT_TRUE(emitted("korvane:phase-changes-requested").empty());
}

TEST_F(PhaseCommands, ApprovingANewPhaseStopsTheTasksAgentsFirst) {
  add_session("a", "implementation");
  // The checked indices are stored in the order given, 2 before 0, and are not sorted. Approving
  // index 0 moves the counter to 1.
  auto task = approve_phase(app_, *state_, kTaskId, 0, std::vector<std::int64_t>{2, 0});
  ASSERT_TRUE(task.has_value()) << task.error();
  EXPECT_EQ(sessions_[0]->state(), pty::SessionState::stopped);
  EXPECT_EQ(task->phase, 1u);
  // The next phase's implementer starts in launch mode "continue".
  ASSERT_EQ(launcher_->starts.size(), 1u);
  EXPECT_EQ(launcher_->starts[0].stage, "implementation");
  EXPECT_EQ(launcher_->starts[0].mode, "continue");
  EXPECT_EQ(events_of_type("manual_tests_checks_persisted")[0]["checked_indices"], (nlohmann::json{2, 0}));
}

TEST_F(PhaseCommands, ApprovingAnApprovedPhaseLeavesTheRunningAgentAlone) {
  // This logged approval is what makes the call a repeat. Without it, the same call for phase 0
  // stops the agent and starts the next one, as in the test above.
  add_events({{{"type", "phase_approved"}, {"phase", 0}}});
  add_session("a", "implementation");
  const std::string before = read_text(folder_ / "state.json");
  auto task = approve_phase(app_, *state_, kTaskId, 0, std::nullopt);
  ASSERT_TRUE(task.has_value()) << task.error();
  EXPECT_EQ(sessions_[0]->state(), pty::SessionState::live);
  EXPECT_TRUE(launcher_->starts.empty());
  EXPECT_EQ(read_text(folder_ / "state.json"), before);
}

TEST_F(PhaseCommands, APhaseOtherThanTheCurrentOneIsRefusedUntouched) {
  set_phase(1, 3);
  add_session("a", "implementation");
  const std::string before = read_text(folder_ / "state.json");
  // The current index is 1, so 0 is a phase already left and 2 is one not yet reached. Index 0 is
  // reported as "phase 1" and the current index as "phase 2".
  for (std::uint32_t stale : {0u, 2u}) {
    auto refused = approve_phase(app_, *state_, kTaskId, stale, std::nullopt);
    ASSERT_FALSE(refused) << stale;
    EXPECT_EQ(refused.error(), "Cannot approve phase " + std::to_string(stale + 1) + ": the task is on phase 2");
  }
  EXPECT_EQ(read_text(folder_ / "state.json"), before);
  EXPECT_EQ(sessions_[0]->state(), pty::SessionState::live);
  EXPECT_TRUE(launcher_->starts.empty());
}

TEST_F(PhaseCommands, ApprovingPastThePlanIsRefusedAndTheAgentKeepsRunning) {
  // A one-phase task whose phase was approved: "Approve Phase 2" names the current index.
  for (auto [phase, total, refusal] : std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>>{
           {1, 1, "Cannot approve phase 2: the task's plan has 1 phase(s)"},
           {0, 0, "Cannot approve phase 1: the task's plan has no phases"}}) {
    SCOPED_TRACE(refusal);
    // The index passed below is the current one, so the check for a stale phase lets it through
    // and the plan's size has to refuse it. Valid indices run from 0 to total - 1: with a total of
    // 1, index 1 is already past the end, and with 0 there is no valid index.
    set_phase(phase, total);
    // One session serves both rows. It can be reused because a refused approval must leave it
    // live.
    if (sessions_.empty()) add_session("a", "implementation");
    const std::string before = read_text(folder_ / "state.json");
    auto refused = approve_phase(app_, *state_, kTaskId, phase, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), refusal);
    EXPECT_EQ(read_text(folder_ / "state.json"), before);
    EXPECT_EQ(state().phase, phase);
    EXPECT_EQ(sessions_[0]->state(), pty::SessionState::live);
    EXPECT_TRUE(launcher_->starts.empty());
  }
}

TEST_F(PhaseCommands, CommandsOnAMissingTaskNameIt) {
  // The three calls run in order while the list is built, before the loop body starts. Deducing
  // the list also requires that they return the same type.
  for (auto result :
       {advance_phase(*state_, "task-gone", ""), request_phase_changes(app_, *state_, "task-gone", 0, "x"),
        approve_phase(app_, *state_, "task-gone", 0, std::nullopt)}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Task directory not found: task-gone");
  }
}

}  // namespace
}  // namespace korvane::commands::tasks

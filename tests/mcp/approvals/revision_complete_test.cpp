// korvane_revision_complete as a stage agent closes a revision round: the stage
// awaits approval again every time, and inside implementation the phase last
// offered for approval is offered again under its title, only when it no longer waits.
#include "task_server_fixture.h"

namespace korvane::mcp::testing {
namespace {

using Emits = std::vector<std::pair<std::string, json>>;

// A null title leaves phase_title out of the event altogether, so a test can store an offer that
// carries no title. The fixed time is one second after the kEarlier stamp that task_at gives the
// task, and changes_requested is one second later again.
json offered(std::uint32_t phase, json title) {
  json event{{"type", "phase_awaiting_approval"}, {"phase", phase}, {"timestamp", "2026-01-02T03:04:06Z"}};
  if (!title.is_null()) event["phase_title"] = std::move(title);
  return event;
}
json changes_requested(std::uint32_t phase) {
  return {{"type", "phase_changes_requested"}, {"phase", phase}, {"timestamp", "2026-01-02T03:04:07Z"}};
}

class RevisionCompleteTest : public TaskServerTest {};

// The second round starts from a stage that already awaits approval, and it must still add the
// same two events and send the same notice as the first.
TEST_F(RevisionCompleteTest, OutsideImplementationTheStageAwaitsApprovalAgainOnEveryCall) {
  store(task_at("design", 0, 0));
  connect_as("design", std::string(kTask), "designer");
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(call("korvane_revision_complete", {{"task_id", kTask}, {"summary", "Tightened copy"}}),
              ok("Revision complete for design: Tightened copy. Awaiting approval."));
    const records::StateJson task = stored();
    // Each round appends two events and removes none: round 1 fills indexes 0 and 1, round 2 fills
    // 2 and 3. The size is asserted first because the indexes below would otherwise run past the
    // end of the list.
    ASSERT_EQ(task.events.size(), 2u * round);
    // The time of the call is not known to the test, so it is read back from the task. Both events
    // must carry exactly the task's updated_at, which means one time is used for the whole write.
    const std::string& now = task.updated_at;
    EXPECT_EQ(
        task.events[2 * round - 2],
        (json{{"type", "revision_completed"}, {"stage", "design"}, {"summary", "Tightened copy"}, {"timestamp", now}}));
    EXPECT_EQ(
        task.events[2 * round - 1],
        (json{
            {"type", "stage_work_complete"}, {"stage", "design"}, {"summary", "Tightened copy"}, {"timestamp", now}}));
    // task_at sets no stages, so the call itself has to create the design entry. The optional is
    // tested before it is dereferenced, and a missing entry fails here instead of throwing from
    // at().
    ASSERT_TRUE(task.stages && task.stages->contains("design"));
    EXPECT_EQ(task.stages->at("design").status, records::StageStatus::awaiting_approval);
    // emitted() answers what was sent since the last look, so this is the notice of the current
    // round alone. Outside implementation no phase notice goes with it.
    EXPECT_EQ(emitted(), (Emits{{"korvane:awaiting-approval",
                                 {{"taskId", kTask}, {"stage", "design"}, {"summary", "Tightened copy"}}}}));
  }
}

TEST_F(RevisionCompleteTest, AfterAChangeRequestOnAPhaseThePhaseIsOfferedAgainUnderItsTitle) {
  // Phase 1 is offered twice, and the later offer has no title. The title expected below can
  // therefore come only from the first offer: the search must not stop at the newest offer when
  // that one is untitled. The change request comes last, so the phase no longer waits.
  store(task_at("implementation", 1, 3, {offered(1, "Wire the API"), offered(1, nullptr), changes_requested(1)}));
  connect_as("implementation", std::string(kTask), "implementer");
  EXPECT_EQ(call("korvane_revision_complete", {{"task_id", kTask}, {"summary", "Fixed the tests"}}),
            ok("Revision complete for implementation: Fixed the tests. Awaiting approval."));
  const records::StateJson task = stored();
  // Three stored events plus three new ones, in a fixed order: the revision, then the stage
  // waiting again, then the phase offered again at index 5.
  ASSERT_EQ(task.events.size(), 6u);
  EXPECT_EQ(task.events[3]["type"], "revision_completed");
  EXPECT_EQ(task.events[4]["type"], "stage_work_complete");
  EXPECT_EQ(task.events[5], (json{{"type", "phase_awaiting_approval"},
                                  {"phase", 1},
                                  {"phase_title", "Wire the API"},
                                  {"timestamp", task.updated_at}}));
  // The stage notice goes out before the phase notice. Payload keys are in camel case
  // (phaseTitle), while the stored event uses phase_title.
  EXPECT_EQ(
      emitted(),
      (Emits{{"korvane:awaiting-approval",
              {{"taskId", kTask}, {"stage", "implementation"}, {"summary", "Fixed the tests"}}},
             {"mcp:phase-awaiting-approval", {{"taskId", kTask}, {"phase", 1}, {"phaseTitle", "Wire the API"}}}}));
}

TEST_F(RevisionCompleteTest, ThePhaseGateIsLeftAloneWhereItMustNotBeReArmed) {
  struct Case {
    std::string name;
    records::StateJson task;
    std::string mode = "null";
  };
  // Rows differ in the one condition that keeps the phase from being offered again. In the second
  // row the change request names phase 1 but the only offer is for phase 0, so there is nothing to
  // repeat. In the fourth, phase 3 of 3 means no phase is left, although both events name phase 3.
  // The last two have the events that would normally bring the offer back, but the mode or the
  // stage rules it out.
  const std::vector<Case> cases{
      {"the phase still waits", task_at("implementation", 1, 3, {offered(1, "Wire the API")})},
      {"only an earlier phase was offered",
       task_at("implementation", 1, 3, {offered(0, "Setup"), changes_requested(1)})},
      {"never offered with a title", task_at("implementation", 1, 3, {offered(1, nullptr), changes_requested(1)})},
      {"every phase approved", task_at("implementation", 3, 3, {offered(3, "Done"), changes_requested(3)})},
      {"autonomous", task_at("implementation", 1, 3, {offered(1, "Wire the API"), changes_requested(1)}), "autonomous"},
      {"the review stage", task_at("review", 1, 3, {offered(1, "Wire the API"), changes_requested(1)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store(c.task);
    // The mode is read from task.md, so that file is rewritten for each row; "null" is the text
    // for no mode. Its front matter says implementation and phase 0 in all rows, so the review row
    // gets its expected stage from state.json and the session.
    store_mode(c.mode);
    connect_as(c.task.stage, std::string(kTask));
    ASSERT_FALSE(call("korvane_revision_complete", {{"task_id", kTask}, {"summary", "s"}}).is_error);
    const records::StateJson task = stored();
    // The call still succeeds and does its stage work: two events are added instead of three, and
    // the last is the stage's own. An offered phase would show up as a third event and a second
    // notice.
    ASSERT_EQ(task.events.size(), c.task.events.size() + 2);
    EXPECT_EQ(task.events.back()["type"], "stage_work_complete");
    EXPECT_EQ(task.stages->at(c.task.stage).status, records::StageStatus::awaiting_approval);
    const Emits sent = emitted();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "korvane:awaiting-approval");
  }
}

TEST_F(RevisionCompleteTest, BothArmingEventsCarryTheWorktreeSnapshot) {
  const fs::path worktree = make_task_worktree();
  records::StateJson task = task_at("implementation", 1, 3, {offered(1, "Wire the API"), changes_requested(1)});
  task.worktree_path = worktree.string();
  store(task);
  connect_as("implementation", std::string(kTask), "implementer");
  ASSERT_FALSE(call("korvane_revision_complete", {{"task_id", kTask}, {"summary", "s"}}).is_error);
  const std::string head = git(worktree, {"rev-parse", "--short", "HEAD"});
  const records::StateJson written = stored();
  // Two events were stored beforehand, so 2 is revision_completed, 3 is stage_work_complete and 4
  // is the repeated phase offer. value() with an empty default turns a missing key into a plain
  // mismatch instead of an exception.
  for (std::size_t i : {3u, 4u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(written.events[i].value("worktree_head", ""), head);
    EXPECT_EQ(written.events[i].value("worktree_status_digest", "").size(), 64u);
  }
  EXPECT_EQ(written.events[3]["type"], "stage_work_complete");
  EXPECT_FALSE(written.events[2].contains("worktree_head"));  // revision_completed has none
}

TEST_F(RevisionCompleteTest, RefusalsWriteNothing) {
  store(task_at("design", 0, 0));
  connect_as("design", std::string(kTask), "designer");
  const std::string before = stored_text();
  EXPECT_EQ(call("korvane_revision_complete", {{"summary", "s"}}), error("Missing required argument: task_id"));
  EXPECT_EQ(call("korvane_revision_complete", {{"task_id", kTask}}), error("Missing required argument: summary"));
  // A summary of the wrong type is answered just like an absent one.
  EXPECT_EQ(call("korvane_revision_complete", {{"task_id", kTask}, {"summary", 3}}),
            error("Missing required argument: summary"));
  support::write_text(folder_ / "state.json", "{ not json");
  // Only the start is compared, because the rest of the message depends on the parser's own
  // wording.
  EXPECT_TRUE(call("korvane_revision_complete", {{"task_id", kTask}, {"summary", "s"}})
                  .text.starts_with("Failed to parse state.json"));
  support::write_text(folder_ / "state.json", before);
  EXPECT_EQ(stored_text(), before);
  EXPECT_TRUE(emitted().empty());
}

}  // namespace
}  // namespace korvane::mcp::testing

// Statuses derived from event logs.
#include "store/task_store/derived_status.h"

#include <gtest/gtest.h>

#include "store/task_store/task_files.h"

namespace korvane::task_store {
namespace {

using records::PhaseStatus;
using records::StageStatus;
using testing::event;
using J = nlohmann::json;

// Feeds hand-made event logs to the functions that work out stage and phase statuses, and checks
// which event decides. Events are listed oldest first, and the newest relevant one usually settles
// the answer, so the order inside each list is part of the case. This helper builds stage events
// with a time, and its neighbour builds phase events without one. The stage table sets up a whole
// state because approvals, mode and phase count there too; the later tests pass bare event lists.
J at(const std::string& type, const std::string& stage, const std::string& timestamp) {
  return event(type, {{"stage", stage}, {"timestamp", timestamp}});
}
// The phase is taken as JSON and not as a number, so that cases can also pass text, fractions and
// negative values.
J of_phase(const std::string& type, J phase) { return event(type, {{"phase", phase}}); }

// The trailing defaults describe a manual, unapproved stage in phase 0, so a row names them only
// when its rule depends on them.
struct StageCase {
  const char* name;
  // Used both as the state's current stage and as the stage asked about, so the table does not
  // cover asking about an earlier stage.
  std::string stage;
  std::vector<J> events;
  StageStatus expected;
  std::string mode = "manual";
  std::uint32_t phase = 0;
  bool approved = false;
};

TEST(DeriveStageStatus, FollowsTheRulesInOrder) {
  // Earlier rules hide later ones: an approval wins even while an agent runs. A resume counts only
  // if it is later than the completion, so second 03 against 02 gives in_progress, but 02 against
  // 02 still awaits approval. With an untimed completion, a resume that has a timestamp counts,
  // while one that has only ts does not. For the implementation stage, events of the current phase
  // are consulted as well, and manual tests hold the stage only outside autonomous mode.
  const std::vector<StageCase> cases = {
      {"no events", "design", {}, StageStatus::not_started},
      {"events of other stages only",
       "design",
       {at("stage_agent_started", "scope", "t1"), at("stage_work_complete", "scope", "t2")},
       StageStatus::not_started},
      {"approval wins over a running agent",
       "design",
       {at("stage_agent_started", "design", "t1")},
       StageStatus::approved,
       "manual",
       0,
       true},
      {"work complete awaits approval",
       "design",
       {at("stage_agent_started", "design", "2026-01-01T00:00:01Z"),
        at("stage_work_complete", "design", "2026-01-01T00:00:02Z")},
       StageStatus::awaiting_approval},
      {"work resumed later is in progress",
       "design",
       {at("stage_agent_started", "design", "2026-01-01T00:00:01Z"),
        at("stage_work_complete", "design", "2026-01-01T00:00:02Z"),
        at("work_resumed", "design", "2026-01-01T00:00:03Z")},
       StageStatus::in_progress},
      {"work resumed at the same second still awaits",
       "design",
       {at("stage_agent_started", "design", "2026-01-01T00:00:01Z"),
        at("stage_work_complete", "design", "2026-01-01T00:00:02Z"),
        at("work_resumed", "design", "2026-01-01T00:00:02Z")},
       StageStatus::awaiting_approval},
      {"agent start as last event",
       "design",
       {at("stage_work_complete", "design", "t1"), at("changes_requested", "design", "t2"),
        at("stage_agent_started", "design", "t3")},
       StageStatus::in_progress},
      {"changes requested with no completion in the window",
       "design",
       {at("stage_agent_started", "design", "t1"), at("changes_requested", "design", "t2")},
       StageStatus::changes_requested},
      {"a completion in the window masks changes requested",
       "design",
       {at("stage_agent_started", "design", "t1"), at("stage_work_complete", "design", "t2"),
        at("changes_requested", "design", "t3")},
       StageStatus::awaiting_approval},
      {"revision completed masks changes requested",
       "design",
       {at("stage_agent_started", "design", "t1"), at("changes_requested", "design", "t2"),
        at("revision_completed", "design", "t3")},
       StageStatus::in_progress},
      {"started but not complete",
       "design",
       {at("stage_agent_started", "design", "t1"), at("note", "design", "t2")},
       StageStatus::in_progress},
      {"completion without timestamps awaits approval",
       "design",
       {event("stage_agent_started", {{"stage", "design"}}), event("stage_work_complete", {{"stage", "design"}}),
        event("work_resumed", {{"stage", "design"}, {"ts", "9999"}})},
       StageStatus::awaiting_approval},
      {"resumed without a timed completion is in progress",
       "design",
       {event("stage_work_complete", {{"stage", "design"}}), at("work_resumed", "design", "t1")},
       StageStatus::in_progress},
      {"phase awaiting approval",
       "implementation",
       {of_phase("phase_awaiting_approval", 1)},
       StageStatus::awaiting_approval,
       "manual",
       1},
      {"phase changes requested",
       "implementation",
       {of_phase("phase_changes_requested", 1)},
       StageStatus::changes_requested,
       "manual",
       1},
      {"work resumed ends the phase search",
       "implementation",
       {of_phase("phase_awaiting_approval", 1), of_phase("work_resumed", 1),
        at("stage_agent_started", "implementation", "t1")},
       StageStatus::in_progress,
       "manual",
       1},
      {"manual tests hold the stage",
       "implementation",
       {at("stage_agent_started", "implementation", "t1"), of_phase("manual_tests", 0)},
       StageStatus::awaiting_approval,
       "manual",
       0},
      {"autonomous mode ignores manual tests",
       "implementation",
       {at("stage_agent_started", "implementation", "t1"), of_phase("manual_tests", 0)},
       StageStatus::in_progress,
       "autonomous",
       0},
  };
  for (const auto& c : cases) {
    records::StateJson state;
    state.stage = c.stage;
    state.phase = c.phase;
    state.events = c.events;
    // Approval is recorded apart from the events, as an entry under the stage's name. Rows without
    // it leave the map as it was created.
    if (c.approved) state.stage_approvals = records::TextMap{{c.stage, "2026-01-01T00:00:00Z"}};
    EXPECT_EQ(derive_stage_status(state, c.stage, c.mode), c.expected) << c.name;
  }
}

TEST(PhaseStatusFromEvents, NewestDecidingEventOfThePhase) {
  struct Case {
    const char* name;
    std::vector<J> events;
    PhaseStatus expected;
  };
  // Running is the answer when nothing decides, and also when a resume or a detected drift is
  // newer than the last decision. In the row on other phases, the newer approval belongs to phase
  // 3 and is skipped, so the older request on phase 2 decides. The text "2" and the fraction 2.5
  // are not converted to phase 2, and -2 does not match it either.
  const std::vector<Case> cases = {
      {"nothing decides", {event("note", {{"phase", 2}})}, PhaseStatus::running},
      {"approved", {of_phase("phase_approved", 2)}, PhaseStatus::approved},
      {"work resumed after approval",
       {of_phase("phase_approved", 2), of_phase("work_resumed", 2)},
       PhaseStatus::running},
      {"drift ends the search",
       {of_phase("phase_awaiting_approval", 2), of_phase("worktree_drift_detected", 2)},
       PhaseStatus::running},
      {"phase as text or fraction is no phase",
       {of_phase("phase_approved", "2"), of_phase("phase_changes_requested", 2.5)},
       PhaseStatus::running},
      {"other phases are passed over",
       {of_phase("phase_changes_requested", 2), of_phase("phase_approved", 3)},
       PhaseStatus::changes_requested},
      {"negative phase is no phase", {of_phase("phase_approved", -2)}, PhaseStatus::running},
  };
  for (const auto& c : cases) EXPECT_EQ(phase_status_from_events(c.events, 2), c.expected) << c.name;
}

TEST(PhaseHasManualTests, NewestEventOfThePhaseDecides) {
  // The note is newer than the manual tests but does not end them, so an event that decides
  // nothing is passed over. In the next check, an approval of the same phase does end them.
  EXPECT_TRUE(phase_has_manual_tests({of_phase("manual_tests", 1), of_phase("note", 1)}, 1));
  EXPECT_FALSE(phase_has_manual_tests({of_phase("manual_tests", 1), of_phase("phase_approved", 1)}, 1));
  // Manual tests of phase 2 say nothing about phase 1.
  EXPECT_FALSE(phase_has_manual_tests({of_phase("manual_tests", 2)}, 1));
  EXPECT_FALSE(phase_has_manual_tests({}, 1));
}

TEST(WasRevertedToBacklog, OnlyACancelledTaskWhoseLastClosingEventIsTheRevert) {
  // The trailing note shows that the revert need not be the last event of the log, only the last
  // one that closes the task.
  const std::vector<J> reverted = {event("task_cancelled"), event("task_reverted_to_backlog"), event("note")};
  EXPECT_EQ(was_reverted_to_backlog(reverted, "cancelled"), std::optional<bool>(true));
  // The same events give no value at all for an active task, so callers must tell an empty
  // optional from true instead of expecting false.
  EXPECT_EQ(was_reverted_to_backlog(reverted, "active"), std::nullopt);
  // Here the cancellation comes after the revert and replaces it as the closing event.
  EXPECT_EQ(was_reverted_to_backlog({event("task_reverted_to_backlog"), event("task_cancelled")}, "cancelled"),
            std::nullopt);
  EXPECT_EQ(was_reverted_to_backlog({}, "cancelled"), std::nullopt);
}

TEST(EventTimestamps, TimestampThenTsAndTheNewestEventOnly) {
  EXPECT_EQ(event_timestamp(event("x", {{"timestamp", "a"}, {"ts", "b"}})), "a");
  EXPECT_EQ(event_timestamp(event("x", {{"ts", "b"}})), "b");
  // A timestamp of the wrong type is not skipped in favour of ts: once the field is present, it
  // alone decides, and the number 5 yields nothing.
  EXPECT_EQ(event_timestamp(event("x", {{"timestamp", 5}, {"ts", "b"}})), std::nullopt);
  EXPECT_EQ(event_timestamp(event("x")), std::nullopt);

  const std::vector<J> events = {event("phase_awaiting_approval", {{"phase", 2}, {"timestamp", "old"}}),
                                 event("phase_awaiting_approval", {{"phase", 2}}),
                                 event("phase_awaiting_approval", {{"phase", 3}, {"timestamp", "other"}}),
                                 at("stage_work_complete", "design", "d1"), at("stage_work_complete", "design", "d2")};
  // The newest matching event of phase 2 has no time, and the search stops there. Returning "old"
  // from the earlier event would date the current wait by a previous round.
  EXPECT_EQ(phase_event_timestamp(events, 2, "phase_awaiting_approval"), std::nullopt);
  EXPECT_EQ(phase_event_timestamp(events, 3, "phase_awaiting_approval"), "other");
  // Both events match, and the later one in the list wins.
  EXPECT_EQ(stage_event_timestamp(events, "design", "stage_work_complete"), "d2");
  EXPECT_EQ(stage_event_timestamp(events, "scope", "stage_work_complete"), std::nullopt);
}

TEST(CollectSkippedStages, SkippedStageThenTo) {
  const std::vector<J> events = {event("stage_skipped", {{"skipped_stage", "design"}, {"to", "x"}}),
                                 event("stage_skipped", {{"to", "architecture"}}),
                                 event("stage_skipped", {{"skipped_stage", 3}, {"to", "y"}}),
                                 event("other", {{"skipped_stage", "review"}})};
  // The result follows the order of the log. "design" comes from skipped_stage, which wins over
  // to; "architecture" comes from to because skipped_stage is absent. The third event adds
  // nothing, since a skipped_stage that is not text does not fall back to "y", and the last has
  // another type.
  EXPECT_EQ(collect_skipped_stages(events), (std::vector<std::string>{"design", "architecture"}));
}

}  // namespace
}  // namespace korvane::task_store

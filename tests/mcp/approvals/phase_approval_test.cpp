// korvane_request_phase_approval as the implementer calls it: the stored phase
// offered for approval, a drift recorded only when the agent's own number
// (counted from 1) disagrees, the no-op while it already waits, the refusals,
// and the worktree snapshot on the arming event.
#include "task_server_fixture.h"

namespace korvane::mcp::testing {
namespace {

// Every test starts from a stored task at phase index 1 of 3, with the implementer connected;
// tests that need another position store their own task over it.
class PhaseApprovalTest : public TaskServerTest {
 protected:
  void SetUp() override {
    TaskServerTest::SetUp();
    store(task_at("implementation", 1, 3));
    connect_as("implementation", std::string(kTask), "implementer");
  }
};

// The agent's number is compared with the stored index plus one. With index 1 stored, 2 agrees,
// while 1 and 3 are each recorded as a drift. The stored phase is offered in every case, so the
// reply names phase 2 whatever the agent sent.
TEST_F(PhaseApprovalTest, TheStoredPhaseIsOfferedAndOnlyADisagreeingAgentNumberIsADrift) {
  struct Case {
    json phase;  // the agent's argument; null: not given
    std::optional<std::int64_t> drift;
  };
  for (const auto& c : std::vector<Case>{
           {nullptr, std::nullopt},
           {2, std::nullopt},  // phase index 1 is the agent's phase 2
           {"2", std::nullopt},
           {" +2 ", std::nullopt},
           {1, 1},  // the index itself is a drift
           {"3", 3},
           {-1, -1},
           {3.5, std::nullopt},  // not an integer: as if absent
           {true, std::nullopt},
       }) {
    SCOPED_TRACE(c.phase.dump());
    // Stored afresh for each case: the waiting event left by the case before would turn this
    // request into a no-op.
    store(task_at("implementation", 1, 3));
    json arguments{{"task_id", kTask}, {"phase_title", "Phase 2: Wire the API"}};
    // A null case leaves the key out altogether instead of sending a null value.
    if (!c.phase.is_null()) arguments["phase"] = c.phase;
    EXPECT_EQ(call("korvane_request_phase_approval", arguments), ok("Phase 2 awaiting builder approval."));

    const records::StateJson task = stored();
    // The new update time is also the timestamp expected on each event below, so the state and its
    // events must carry one and the same moment.
    EXPECT_NE(task.updated_at, kEarlier);
    std::vector<json> expected;
    // The drift comes before the waiting event. It keeps the agent's number as given beside the
    // zero-based stored index, so an agent's 1 against index 1 shows two equal numbers and is
    // still a drift. The title is expected without its "Phase 2: " prefix.
    if (c.drift)
      expected.push_back({{"type", "phase_drift_detected"},
                          {"agent_phase", *c.drift},
                          {"server_phase", 1},
                          {"phase_title", "Wire the API"},
                          {"timestamp", task.updated_at}});
    expected.push_back({{"type", "phase_awaiting_approval"},
                        {"phase", 1},
                        {"phase_title", "Wire the API"},
                        {"timestamp", task.updated_at}});
    EXPECT_EQ(task.events, expected);
    // Only the waiting event is announced; a drift stays in the stored events.
    EXPECT_EQ(emitted(),
              (std::vector<std::pair<std::string, json>>{
                  {"mcp:phase-awaiting-approval", {{"taskId", kTask}, {"phase", 1}, {"phaseTitle", "Wire the API"}}}}));
  }
}

TEST_F(PhaseApprovalTest, TheRepliesCountPhasesFromOneWhileEventsKeepTheStoredIndex) {
  store(task_at("implementation", 0, 2));
  EXPECT_EQ(call("korvane_request_phase_approval", {{"task_id", kTask}, {"phase", 1}}),
            ok("Phase 1 awaiting builder approval."));
  // The second request has no phase argument and still gets the no-op reply, since the first left
  // the phase waiting.
  EXPECT_EQ(call("korvane_request_phase_approval", {{"task_id", kTask}}),
            ok("Phase 1 already awaiting builder approval \u2014 no-op."));
  const records::StateJson task = stored();
  ASSERT_EQ(task.events.size(), 1u) << "the agent's 1 is the stored 0: no drift";
  EXPECT_EQ(task.events[0]["type"], "phase_awaiting_approval");
  EXPECT_EQ(task.events[0]["phase"], 0);
  // Two calls, one announcement: the no-op emits nothing. A title that was not given is sent as an
  // empty string, not left out.
  EXPECT_EQ(emitted(), (std::vector<std::pair<std::string, json>>{
                           {"mcp:phase-awaiting-approval", {{"taskId", kTask}, {"phase", 0}, {"phaseTitle", ""}}}}));
}

TEST_F(PhaseApprovalTest, ASecondRequestIsANoOpUntilWorkResumes) {
  ASSERT_EQ(call("korvane_request_phase_approval", {{"task_id", kTask}}), ok("Phase 2 awaiting builder approval."));
  const std::string after_first = stored_text();
  EXPECT_EQ(stored().events[0]["phase_title"], "");

  // A phase of 7 would be a drift on a fresh request, but the waiting check answers first, so the
  // stored text stays identical and no drift is added.
  EXPECT_EQ(call("korvane_request_phase_approval", {{"task_id", kTask}, {"phase", 7}}),
            ok("Phase 2 already awaiting builder approval \u2014 no-op."));
  EXPECT_EQ(stored_text(), after_first);
  EXPECT_EQ(event_names(), std::vector<std::string>{"mcp:phase-awaiting-approval"});

  records::StateJson task = stored();
  // A work_resumed event after the waiting one ends the wait, so the next request arms the gate
  // again.
  task.events.push_back({{"type", "work_resumed"}, {"phase", 1}, {"timestamp", "2026-01-03T00:00:00Z"}});
  store(task);
  EXPECT_EQ(call("korvane_request_phase_approval", {{"task_id", kTask}, {"phase_title", "Again"}}),
            ok("Phase 2 awaiting builder approval."));
  // Waiting, resumed, waiting: the new request appends its event at index 2 and leaves the earlier
  // ones in place.
  ASSERT_EQ(stored().events.size(), 3u);
  EXPECT_EQ(stored().events[2]["phase_title"], "Again");
}

TEST_F(PhaseApprovalTest, RefusalsLeaveTheTaskAsItWasAndShowNothing) {
  struct Case {
    std::string name;
    std::function<void()> prepare;
    json arguments;
    std::string refusal;
  };
  // An index equal to the phase count means that all phases are approved. Index 3 of 3 meets this,
  // and so does 0 of 0, which is why a task without phases gets the same refusal with a count of
  // 0.
  const std::vector<Case> cases{
      {"no task id", [] {}, json{{"phase", 2}}, "Missing required argument: task_id"},
      {"task id not text", [] {}, json{{"task_id", 5}}, "Missing required argument: task_id"},
      {"autonomous", [this] { store_mode("autonomous"); }, json{{"task_id", kTask}},
       "korvane_request_phase_approval is not callable in autonomous mode \u2014 autonomous tasks advance phases "
       "via korvane_phase_complete without builder approval."},
      {"every phase approved", [this] { store(task_at("implementation", 3, 3)); }, json{{"task_id", kTask}},
       "All 3 phase(s) are already approved for this task. Per-phase approval is no longer the right gate. Call "
       "`korvane_request_review` to re-arm the stage-advance gate instead."},
      {"no phases", [this] { store(task_at("implementation", 0, 0)); }, json{{"task_id", kTask}},
       "All 0 phase(s) are already approved for this task. Per-phase approval is no longer the right gate. Call "
       "`korvane_request_review` to re-arm the stage-advance gate instead."},
      {"another desktop's task",
       [this] {
         // The owner is set in the serialized JSON and written straight to state.json, replacing
         // the task stored at the start of the round.
         json task = json::parse(records::serialize_state_json(task_at("implementation", 1, 3)));
         task["ownerDeviceId"] = "a-device-that-is-not-this-one";
         support::write_text(folder_ / "state.json", task.dump(2));
       },
       json{{"task_id", kTask}}, "This task is currently active in another desktop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store(task_at("implementation", 1, 3));
    // Undoes the autonomous mode set by an earlier case, which would otherwise decide the refusal
    // of the cases after it.
    store_mode("null");
    c.prepare();
    // Taken after the preparation, so the comparison below sees only what the call itself changed.
    const std::string before = stored_text();
    EXPECT_EQ(call("korvane_request_phase_approval", c.arguments), error(c.refusal));
    EXPECT_EQ(stored_text(), before);
    EXPECT_TRUE(emitted().empty());
  }
}

TEST_F(PhaseApprovalTest, AManualOrUnreadableModeIsNoRefusal) {
  for (const std::string mode : {"manual", "null", "(no task.md)"}) {
    SCOPED_TRACE(mode);
    store(task_at("implementation", 1, 3));
    // This entry is a marker, not a mode: it removes the file that holds the mode. It stands last
    // in the list, so no later round needs the file.
    if (mode == "(no task.md)")
      fs::remove(folder_ / "task.md");
    else
      store_mode(mode);
    EXPECT_EQ(call("korvane_request_phase_approval", {{"task_id", kTask}}), ok("Phase 2 awaiting builder approval."));
  }
}

TEST_F(PhaseApprovalTest, TheArmingEventCarriesTheWorktreeSnapshotOfTheTaskWorktree) {
  const fs::path worktree = make_task_worktree();
  records::StateJson task = task_at("implementation", 1, 3);
  // The snapshot depends on this path being in the stored task; the last part of the test stores a
  // task without it.
  task.worktree_path = worktree.string();
  store(task);
  ASSERT_EQ(call("korvane_request_phase_approval", {{"task_id", kTask}}), ok("Phase 2 awaiting builder approval."));
  const json clean = stored().events.back();
  EXPECT_EQ(clean["worktree_head"], git(worktree, {"rev-parse", "--short", "HEAD"}));
  // Checked before the value is read as a string, because get throws on another type.
  ASSERT_TRUE(clean["worktree_status_digest"].is_string());
  EXPECT_EQ(clean["worktree_status_digest"].get<std::string>().size(), 64u);

  // A dirty worktree gives another digest on the next request.
  support::write_text(worktree / "README.md", "changed\n");
  task = stored();
  // Without this event the second request would be a no-op, and the last event would still be the
  // one with the first digest.
  task.events.push_back({{"type", "work_resumed"}, {"phase", 1}, {"timestamp", "2026-01-03T00:00:00Z"}});
  store(task);
  ASSERT_EQ(call("korvane_request_phase_approval", {{"task_id", kTask}}), ok("Phase 2 awaiting builder approval."));
  const json dirty = stored().events.back();
  // The file was changed but not committed, so the head stays the same and only the digest shows
  // the difference.
  EXPECT_EQ(dirty["worktree_head"], clean["worktree_head"]);
  EXPECT_NE(dirty["worktree_status_digest"], clean["worktree_status_digest"]);

  // Without a worktree path the event has no snapshot keys.
  store(task_at("implementation", 1, 3));
  ASSERT_EQ(call("korvane_request_phase_approval", {{"task_id", kTask}}), ok("Phase 2 awaiting builder approval."));
  // The keys must be absent, not present with a null value.
  EXPECT_FALSE(stored().events.back().contains("worktree_head"));
  EXPECT_FALSE(stored().events.back().contains("worktree_status_digest"));
}

}  // namespace
}  // namespace korvane::mcp::testing

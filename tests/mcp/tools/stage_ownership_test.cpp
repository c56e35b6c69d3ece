// The stage-ownership guard on real task folders: who passes, the refusal's
// text, the event it leaves in state.json and the event the front end gets.
#include "mcp/tools/stage_ownership.h"

#include "base/codec/json_parse.h"
#include "dispatch_fixture.h"

namespace korvane::mcp::testing {
namespace {

// Runs check_stage_ownership against task folders on disk and checks both the verdict and the
// traces it leaves. The verdict compares the stage the session is bound to with the stage the task
// is on. A mismatch has to show up as an error text, as an event in the task's state.json and as
// one emit on the shell, and the two helpers read the last two back. A call that passes, or that
// fails before the stages are compared, must leave no emit.
class StageOwnership : public DispatchTest {
 protected:
  // An unreadable state fails the test but still yields a default StateJson: ASSERT can't be used
  // in a function that returns a value. Callers therefore assert on the event count before they
  // index into events.
  records::StateJson task_state(const std::filesystem::path& folder) {
    auto read = records::deserialize_state_json(support::read_text(folder / "state.json"));
    EXPECT_TRUE(read.has_value());
    return read.value_or(records::StateJson{});
  }
  // A payload that isn't valid JSON is kept as null, so it still counts as a rejection and breaks
  // a comparison instead of vanishing.
  std::vector<json> rejections_emitted() {
    std::vector<json> payloads;
    for (const auto& emit : shell_->emits())
      if (emit.event == "korvane:cross-stage-tool-rejected")
        payloads.push_back(codec::parse_json(emit.payload_json).value_or(json()));
    return payloads;
  }
};

TEST_F(StageOwnership, SessionOnTheTasksStagePassesAndWritesNothing) {
  const auto folder = make_task("task-one", "design");
  const std::string before = support::read_text(folder / "state.json");
  // The "stage" argument names a different stage than the task's, yet the call passes: only the
  // session's stage, the last parameter, is held against the task's.
  auto passed = check_stage_ownership(shell_, "korvane_update_stage_content",
                                      {{"task_id", "task-one"}, {"stage", "architecture"}}, "design");
  EXPECT_TRUE(passed) << passed.error();
  // Compared as raw text, so a touched timestamp or a reordered key would count as a write too.
  EXPECT_EQ(support::read_text(folder / "state.json"), before);
  EXPECT_TRUE(rejections_emitted().empty());
}

TEST_F(StageOwnership, SessionOfAnEarlierStageIsRefusedAndTheRefusalRecorded) {
  const auto folder = make_task("task-one", "architecture");
  auto refused = check_stage_ownership(shell_, "korvane_update_stage_content", {{"task_id", "task-one"}}, "design");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Stage-ownership violation: this session is bound to stage 'design' but the task is now on stage "
            "'architecture'. The handoff has moved on; the 'korvane_update_stage_content' call was rejected and "
            "recorded.");
  const auto after = task_state(folder);
  EXPECT_EQ(after.updated_at, "2026-01-02T03:04:05Z");
  ASSERT_EQ(after.events.size(), 1u);
  const json& event = after.events[0];
  EXPECT_EQ(event["type"], "cross_stage_tool_rejected");
  EXPECT_EQ(event["tool"], "korvane_update_stage_content");
  EXPECT_EQ(event["caller_stage"], "design");
  EXPECT_EQ(event["current_stage"], "architecture");
  EXPECT_TRUE(event["timestamp"].is_string());
  // The front end gets the same facts under camelCase keys, where state.json uses snake_case.
  // Comparing the whole vector also catches an extra key or a second emit.
  EXPECT_EQ(rejections_emitted(), (std::vector<json>{{{"taskId", "task-one"},
                                                      {"tool", "korvane_update_stage_content"},
                                                      {"callerStage", "design"},
                                                      {"currentStage", "architecture"}}}));
}

TEST_F(StageOwnership, SessionWithoutAStageIsRefusedAsNone) {
  const auto folder = make_task("task-one", "scope");
  auto refused = check_stage_ownership(shell_, "korvane_log_decision", {{"task_id", "task-one"}}, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Stage-ownership violation: this session is bound to stage '(none)' but the task is now on stage "
            "'scope'. The handoff has moved on; the 'korvane_log_decision' call was rejected and recorded.");
  ASSERT_EQ(task_state(folder).events.size(), 1u);
  // "(none)" belongs to the error text alone; the stored event and the emitted payload both carry
  // a null caller stage.
  EXPECT_TRUE(task_state(folder).events[0]["caller_stage"].is_null());
  ASSERT_EQ(rejections_emitted().size(), 1u);
  EXPECT_TRUE(rejections_emitted()[0]["callerStage"].is_null());
}

TEST_F(StageOwnership, WhatPassesOrFailsBeforeTheStageIsCompared) {
  std::filesystem::create_directories(project_.path() / ".korvane" / "tasks" / "no-state");
  const auto broken = project_.path() / ".korvane" / "tasks" / "broken-state";
  // The file can be read but not parsed, which separates the last row's answer from the one for a
  // folder without state.json.
  support::write_text(broken / "state.json", "{not json");
  struct Case {
    const char* what;
    json arguments;
    std::optional<std::string> stage;
    std::string answer;  // "" passes
  };
  const std::vector<Case> cases = {
      {"no task id", json::object(), "design", ""},
      {"task id not a text", {{"task_id", 7}}, "design", ""},
      {"arguments not an object", json::array({"task-one"}), "design", ""},
      {"no such task", {{"task_id", "task-gone"}}, "design", "Task directory not found: task-gone"},
      {"ill-formed id", {{"task_id", "../task-1"}}, "design", "Invalid task ID: ../task-1"},
      // A word that is not a stage passes without state.json being read.
      {"job word", {{"task_id", "no-state"}}, "chat", ""},
      {"stage name in other case", {{"task_id", "no-state"}}, "Design", ""},
      {"unreadable state", {{"task_id", "no-state"}}, "design", "Failed to read state.json: "},
      {"unparseable state", {{"task_id", "broken-state"}}, "design", "Failed to parse state.json: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto checked = check_stage_ownership(shell_, "korvane_update_scope", c.arguments, c.stage);
    if (c.answer.empty()) {
      EXPECT_TRUE(checked) << checked.error();
    } else {
      // Must be fatal, since the next line reads error(), which a passed result doesn't have.
      ASSERT_FALSE(checked);
      // Matched as a prefix because the read and parse failures go on with details that the table
      // leaves open.
      EXPECT_TRUE(checked.error().starts_with(c.answer)) << checked.error();
    }
  }
  EXPECT_TRUE(rejections_emitted().empty());
}

}  // namespace
}  // namespace korvane::mcp::testing

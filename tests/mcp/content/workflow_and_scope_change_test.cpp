// korvane_set_workflow and korvane_flag_scope_change through the real server.
#include "content_fixture.h"

namespace korvane::mcp::testing {
namespace {

// Calls both tools on a stored task t1 and checks the answer text together with what the call
// leaves behind: fields and events in state.json, and the emitted events. The tests store the task
// first, then call, then read the state back, since expected timestamps are taken from that state
// rather than from a clock. Refused classifications are checked by the state text and the event
// list staying as they were. The last check brings its own token, so that the stage guard answers
// instead of the tool.
class WorkflowAndScopeChange : public ContentTest {};

// A complete, valid argument set in which only the stages vary, so a refusal can be traced to the
// one thing a test changes.
json classification(json stages) {
  return {{"task_id", "t1"},
          {"tier", "standard"},
          {"template", "bug-fix"},
          {"rationale", "small fix"},
          {"stages", std::move(stages)}};
}

TEST_F(WorkflowAndScopeChange, AClassificationSkipsTheUnlistedStagesButNeverTheCurrentOrAnApprovedOne) {
  make_task("t1", "design", "# T\n",
            {{"stages", {{"scope", {{"status", "approved"}}}, {"design", {{"status", "in_progress"}}}}}});
  // The 7 is not text and is dropped without an error: three entries go in, and two appear in the
  // message, the state and the events.
  EXPECT_EQ(call("korvane_set_workflow", classification(json::array({"implementation", 7, "review"}))),
            ok("Workflow classified: standard (bug-fix) — stages: implementation → review"));
  const json state = state_json("t1");
  // Both flags follow the new list, not the stage status: design is still in progress below, yet
  // needsDesign is false because the list does not name it.
  EXPECT_EQ(state["needsArchitecture"], false);
  EXPECT_EQ(state["needsDesign"], false);
  EXPECT_EQ(state["workflow"], (json{{"tier", "standard"},
                                     {"template", "bug-fix"},
                                     {"stages", json::array({"implementation", "review"})},
                                     {"classifiedBy", "scope-agent"},
                                     {"rationale", "small fix"}}));
  const json& stages = state["stages"];
  EXPECT_EQ(stages["scope"]["status"], "approved");
  EXPECT_EQ(stages["design"]["status"], "in_progress");
  // Neither architecture nor release had an entry in the stored state, so the call creates one for
  // each just to mark it skipped.
  EXPECT_EQ(stages["architecture"]["status"], "skipped");
  EXPECT_FALSE(stages.contains("implementation"));  // listed stages are left as they were
  EXPECT_EQ(stages["release"]["status"], "skipped");
  // The event carries the same time as updatedAt, so one classification leaves one timestamp in
  // the state.
  EXPECT_EQ(state["events"].back(), (json{{"type", "workflow_classified"},
                                          {"rationale", "small fix"},
                                          {"stages", json::array({"implementation", "review"})},
                                          {"template", "bug-fix"},
                                          {"tier", "standard"},
                                          {"timestamp", state["updatedAt"]}}));
  EXPECT_EQ(emitted("mcp:workflow-classified"),
            (std::vector<json>{{{"taskId", "t1"},
                                {"tier", "standard"},
                                {"template", "bug-fix"},
                                {"rationale", "small fix"},
                                {"stages", json::array({"implementation", "review"})},
                                {"suggestedNextStage", "implementation"}}}));

  // A stage skipped earlier stays skipped when a new list names it.
  EXPECT_FALSE(call("korvane_set_workflow", classification(json::array({"scope", "architecture"}))).is_error);
  // The flag turns true while the status stays skipped, so neither can be worked out from the
  // other.
  EXPECT_EQ(state_json("t1")["needsArchitecture"], true);
  EXPECT_EQ(state_json("t1")["stages"]["architecture"]["status"], "skipped");
  // Scope comes first in the list but is approved and lies before the current design stage, so
  // architecture is suggested. With scope as the only entry, below, scope is suggested after all.
  EXPECT_EQ(emitted("mcp:workflow-classified").back()["suggestedNextStage"], "architecture");
  EXPECT_FALSE(call("korvane_set_workflow", classification(json::array({"scope"}))).is_error);
  EXPECT_EQ(emitted("mcp:workflow-classified").back()["suggestedNextStage"], "scope");
}

TEST_F(WorkflowAndScopeChange, ClassificationRefusalsWriteNothing) {
  make_task("t1", "scope", "# T\n");
  // Kept as raw text, so even a rewrite that changed only updatedAt or the layout would show.
  const std::string state = raw_state("t1");
  auto with = [](json changes) {
    json arguments = classification(json::array({"scope"}));
    // update replaces the named key and keeps the others, so a case differs from a valid call in
    // one argument.
    arguments.update(changes);
    return arguments;
  };
  // A null rationale and a stages value that is plain text count as missing, while an array of
  // numbers alone counts as empty, because its entries are dropped first. Of 'qa' and 'Design' the
  // first unknown one is named.
  const std::vector<std::pair<json, std::string>> cases = {
      {with({{"rationale", nullptr}}), "Missing required argument: rationale"},
      {with({{"stages", "scope"}}), "Missing required argument: stages"},
      {with({{"tier", "Standard"}}), "Invalid tier: 'Standard'. Must be one of: trivial, standard, full"},
      {with({{"template", "bugfix"}}),
       "Invalid template: 'bugfix'. Must be one of: config-change, bug-fix, backend-feature, refactor, full-feature, "
       "ui-polish"},
      {with({{"stages", json::array({1, 2})}}), "stages array must not be empty"},
      {with({{"stages", json::array({"scope", "qa", "Design"})}}),
       "Invalid stage: 'qa'. Must be one of: scope, design, architecture, implementation, review, release"},
      {with({{"task_id", "../x"}}), "Invalid task ID: ../x"},
  };
  for (const auto& [arguments, error] : cases) {
    SCOPED_TRACE(error);
    EXPECT_EQ(call("korvane_set_workflow", arguments), refused(error));
  }
  // One comparison after the loop covers all the cases, since a write by any of them would remain
  // in the file.
  EXPECT_EQ(raw_state("t1"), state);
  EXPECT_TRUE(emitted("mcp:workflow-classified").empty());
}

TEST_F(WorkflowAndScopeChange, AScopeChangeIsNotedAndTheScopeLeftAlone) {
  make_task("t1", "implementation", "# T\n");
  const std::string md = task_md("t1");
  // An empty description is accepted, unlike the absent one refused further down. files_affected
  // is plain text here, which is no array, so an empty list is recorded.
  EXPECT_EQ(call("korvane_flag_scope_change", {{"task_id", "t1"}, {"description", ""}, {"files_affected", "a.ts"}}),
            ok("Scope change flagged: "));
  EXPECT_EQ(
      call("korvane_flag_scope_change", {{"task_id", "t1"}, {"description", "also b"}, {"files_affected", {1, 2}}}),
      ok("Scope change flagged: also b"));
  const json state = state_json("t1");
  // Stops the test here if an event is missing, because the lines below index into the list.
  ASSERT_EQ(state["events"].size(), 2u);
  // The timestamp is compared with itself; the point is the other members, and that there are no
  // more than these.
  EXPECT_EQ(state["events"][0], (json{{"type", "scope_change"},
                                      {"timestamp", state["events"][0]["timestamp"]},
                                      {"description", ""},
                                      {"files_affected", json::array()}}));
  // Entries of the array are kept as given, numbers included, whereas the workflow tool drops
  // stages that are not text.
  EXPECT_EQ(state["events"][1]["files_affected"], (json{1, 2}));
  EXPECT_EQ(state["updatedAt"], state["events"][1]["timestamp"]);
  EXPECT_EQ(task_md("t1"), md);
  EXPECT_EQ(emitted("mcp:scope-change").back(),
            (json{{"taskId", "t1"}, {"description", "also b"}, {"filesAffected", {1, 2}}}));
  EXPECT_EQ(call("korvane_flag_scope_change", {{"task_id", "t1"}}), refused("Missing required argument: description"));

  // An agent of an earlier stage is stopped by the guard before the handler runs.
  const auto token = server_->agent_tokens()->issue({"t1", "scope", "scoper"});
  ASSERT_TRUE(token);
  // The task is on implementation and the token is bound to scope, so the call is refused although
  // its arguments are valid.
  EXPECT_TRUE(call("korvane_flag_scope_change", {{"task_id", "t1"}, {"description", "late"}}, {}, "Bearer " + *token)
                  .text.starts_with("Stage-ownership violation: this session is bound to stage 'scope'"));
  // The refusal leaves an event of its own in the task, and no scope_change follows it.
  EXPECT_EQ(state_json("t1")["events"].back()["type"], "cross_stage_tool_rejected");
}

}  // namespace
}  // namespace korvane::mcp::testing

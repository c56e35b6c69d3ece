// korvane_update_stage_content and korvane_update_scope through the real
// server: the section found by whole heading lines, the scope with its story
// brief, the refusals, and no write at all for a refused or foreign task.
#include "content_fixture.h"
#include "pipeline/stage_pipeline/stages/scope_write.h"

namespace korvane::mcp::testing {
namespace {

const std::string kFraming =
    "## What We're Building\nA login.\n\n## Expected Outcome\n- users sign in\n\n## Out of Scope\nSSO.\n";

json design_write(std::string content, std::int64_t revision = 1) {
  return {{"task_id", "t1"},
          {"stage", "design"},
          {"content", std::move(content)},
          {"change_summary", "first"},
          {"revision", revision}};
}

class StageContentTools : public ContentTest {};

TEST_F(StageContentTools, ADesignSectionIsFoundByItsWholeHeadingLineOnly) {
  const std::string before = "# Login\n\n" + kFraming + "### Design notes\nkeep me\n## Design System\nalso kept\n\n";
  make_task("t1", "design", before);
  const std::string content = "### Phase 1: Form\n**Verification:**\n- it renders";
  EXPECT_EQ(call("korvane_update_stage_content", design_write(content)),
            ok("Stage 'design' content updated (revision 1): first"));
  EXPECT_EQ(body("t1"), "# Login\n\n" + kFraming + "### Design notes\nkeep me\n## Design System\nalso kept" +
                            "\n\n## Design\n\n" + content + "\n");

  const json state = state_json("t1");
  EXPECT_EQ(state["stageContent"]["design"], content);
  EXPECT_EQ(state["stages"]["design"]["status"], "in_progress");
  const json& event = state["events"].back();
  EXPECT_EQ(event["type"], "stage_content_updated");
  EXPECT_EQ(event["stage"], "design");
  EXPECT_EQ(event["revision"], 1);
  EXPECT_EQ(event["change_summary"], "first");
  EXPECT_EQ(event["timestamp"], state["updatedAt"]);
  const auto events = emitted("mcp:stage-content-updated");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(
      events[0],
      (json{{"taskId", "t1"}, {"stage", "design"}, {"content", content}, {"changeSummary", "first"}, {"revision", 1}}));
}

TEST_F(StageContentTools, AnExistingSectionIsReplacedUpToTheNextStageHeading) {
  make_task("t1", "design",
            "# T\n\n## Design\nold paragraph\n## Implementation Phases\nstays inside\n\n## Architecture\nA\n",
            {{"stageApprovals", {{"design", "2026-01-01T00:00:00Z"}, {"scope", "2026-01-01T00:00:00Z"}}},
             {"stages", {{"design", {{"status", "changes_requested"}}}}}});
  EXPECT_EQ(call("korvane_update_stage_content", design_write("new", -4)).text,
            "Stage 'design' content updated (revision -4): first");
  EXPECT_EQ(body("t1"), "# T\n\n## Design\n\nnew\n\n## Architecture\nA\n");
  const json state = state_json("t1");
  EXPECT_EQ(state["stages"]["design"]["status"], "awaiting_approval");
  EXPECT_EQ(state["stageApprovals"], (json{{"scope", "2026-01-01T00:00:00Z"}}));

  // The last section of the body runs to its end.
  EXPECT_FALSE(
      call("korvane_update_stage_content",
           {{"task_id", "t1"}, {"stage", "architecture"}, {"content", "B"}, {"change_summary", "s"}, {"revision", 1}})
          .is_error);
  EXPECT_EQ(body("t1"), "# T\n\n## Design\n\nnew\n\n## Architecture\n\nB\n");
}

TEST_F(StageContentTools, ArchitecturePhasesAreComparedWithTheScopesPhaseSectionOnly) {
  const std::string phases = "### Phase 1: a\n**Verification:**\n- x\n### Phase 2: b\n**Verification:**\n- y";
  make_task("t1", "architecture",
            "# T\n\n## Implementation Phases\n### Phase 1: a\n### Phase 2: b\n\n## Architecture\n\n" + phases + "\n");
  const json second_pass = {
      {"task_id", "t1"}, {"stage", "architecture"}, {"content", phases}, {"change_summary", "again"}, {"revision", 2}};
  EXPECT_EQ(call("korvane_update_stage_content", second_pass),
            ok("Stage 'architecture' content updated (revision 2): again"));

  const std::string md = task_md("t1");
  const std::string state = raw_state("t1");
  json short_plan = second_pass;
  short_plan["content"] = "### Phase 1: a\n**Verification:**\n- x";
  EXPECT_EQ(call("korvane_update_stage_content", short_plan),
            refused("ERR_TASKMD_STRUCTURE: [{\"code\":\"phase_count_mismatch\",\"hint\":\"Make the architecture's "
                    "### Phase N: headings match the phase numbers declared in scope's ## Implementation "
                    "Phases.\",\"message\":\"Architecture phases [1] do not match scope phases [1, 2]\"}]\n\n"
                    "- Architecture phases [1] do not match scope phases [1, 2] (phase_count_mismatch)\n"
                    "  Hint: Make the architecture's ### Phase N: headings match the phase numbers declared in "
                    "scope's ## Implementation Phases.\n"));
  EXPECT_EQ(task_md("t1"), md);
  EXPECT_EQ(raw_state("t1"), state);
}

TEST_F(StageContentTools, RefusalsWriteNothing) {
  make_task("t1", "scope", "# T\n");
  const std::string md = task_md("t1");
  const std::string state = raw_state("t1");
  const std::string missing_phases =
      "Missing required argument `total_phases`: pass the number of `### Phase N:` subsections under `## "
      "Implementation Phases` (0 for a phase-less intent check). It is no longer inferred from the scope markdown.";
  const std::string invalid_phases =
      "Invalid `total_phases`: must be a non-negative integer equal to the number of `### Phase N:` subsections "
      "under `## Implementation Phases` (0 for a phase-less intent check).";
  const json base = {
      {"task_id", "t1"}, {"stage", "scope"}, {"content", kFraming}, {"change_summary", "s"}, {"revision", 1}};
  auto with = [&](json changes) {
    json arguments = base;
    arguments.update(changes);
    return arguments;
  };
  auto without = [&](const char* key) {
    json arguments = base;
    arguments.erase(key);
    return arguments;
  };
  struct Case {
    std::string tool;
    json arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"korvane_update_stage_content", with({{"stage", "Design"}}),
       "Invalid stage: 'Design'. Must be one of: scope, design, architecture, implementation, review, release"},
      {"korvane_update_stage_content", without("content"), "Missing required argument: content"},
      {"korvane_update_stage_content", with({{"stage", "review"}}),
       "korvane_update_stage_content no longer accepts stage='review'. Use korvane_submit_review to submit a "
       "structured review payload — the tool validates the typed shape and renders the canonical markdown for the "
       "intel pane."},
      {"korvane_update_stage_content", with({{"revision", "3.5"}}), "Missing or invalid integer argument: revision"},
      {"korvane_update_stage_content", with({{"task_id", "nope"}}), "Task directory not found: nope"},
      {"korvane_update_stage_content", base, missing_phases},
      {"korvane_update_stage_content", with({{"total_phases", 4.0}}), missing_phases},
      {"korvane_update_stage_content", with({{"total_phases", "four"}}), missing_phases},
      {"korvane_update_stage_content", with({{"total_phases", -1}}), invalid_phases},
      {"korvane_update_stage_content", with({{"total_phases", "-1"}}), invalid_phases},
      {"korvane_update_stage_content", with({{"total_phases", 4294967296}}), invalid_phases},
      {"korvane_update_scope", with({{"total_phases", json::array()}}), missing_phases},
      {"korvane_update_scope", without("change_summary"), "Missing required argument: change_summary"},
      {"korvane_update_scope", with({{"total_phases", 0}, {"content", "## What We're Building\nx\n"}}),
       "ERR_TASKMD_STRUCTURE: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.arguments.dump());
    const Answer answer = call(c.tool, c.arguments);
    EXPECT_TRUE(answer.is_error);
    if (c.error == "ERR_TASKMD_STRUCTURE: ") {
      EXPECT_TRUE(answer.text.starts_with(c.error)) << answer.text;
      EXPECT_NE(answer.text.find("Required section '## Expected Outcome' is missing or empty"), std::string::npos);
    } else {
      EXPECT_EQ(answer.text, c.error);
    }
    EXPECT_EQ(task_md("t1"), md);
    EXPECT_EQ(raw_state("t1"), state);
  }
  EXPECT_TRUE(emitted("mcp:scope-updated").empty());
  EXPECT_TRUE(emitted("mcp:stage-content-updated").empty());
}

TEST_F(StageContentTools, TheScopeKeepsItsTitleAndStoryBriefAndSetsThePhaseCountInBothFiles) {
  make_task("t1", "scope", "# T\n\n## Story Brief\nWhy we build it.\n\n## What We're Building\nold\n",
            {{"stages", {{"scope", {{"status", "changes_requested"}}}}}});
  // The front matter said "design"; the state's stage wins.
  auto md = task_md("t1");
  md.replace(md.find("stage: scope"), 12, "stage: design");
  support::write_text(project_.path() / ".korvane" / "tasks" / "t1" / "task.md", md);

  EXPECT_EQ(call("korvane_update_scope", {{"task_id", "t1"},
                                          {"content", kFraming},
                                          {"change_summary", "sharper"},
                                          {"revision", "3"},
                                          {"total_phases", " 4 "}}),
            ok("Scope updated (revision 3): sharper"));
  EXPECT_EQ(body("t1"), "# T\n\n## Story Brief\nWhy we build it.\n\n" + kFraming);
  const auto document = records::parse_task_frontmatter(task_md("t1"));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->frontmatter.stage, "scope");
  EXPECT_EQ(document->frontmatter.total_phases, 4u);
  EXPECT_TRUE(task_md("t1").starts_with("---\n"));
  EXPECT_NE(task_md("t1").find("\n---\n\n# T\n\n## Story Brief"), std::string::npos);
  EXPECT_EQ(document->title, "T") << "the task keeps its name";

  const json state = state_json("t1");
  EXPECT_EQ(state["totalPhases"], 4);
  EXPECT_EQ(state["stages"]["scope"]["status"], "awaiting_approval");
  ASSERT_EQ(state["events"].size(), 1u);
  EXPECT_EQ(state["events"][0], (json{{"type", "scope_update"},
                                      {"change_summary", "sharper"},
                                      {"revision", 3},
                                      {"timestamp", state["updatedAt"]}}));
  EXPECT_EQ(
      emitted("mcp:scope-updated"),
      (std::vector<json>{{{"taskId", "t1"}, {"content", kFraming}, {"changeSummary", "sharper"}, {"revision", 3}}}));

  // Through the stage-content route, a brief in the content is taken as given.
  const std::string with_brief = "## Story Brief\nnew brief\n\n" + kFraming;
  EXPECT_EQ(call("korvane_update_stage_content", {{"task_id", "t1"},
                                                  {"stage", "scope"},
                                                  {"content", with_brief},
                                                  {"change_summary", "again"},
                                                  {"revision", 4},
                                                  {"total_phases", 0}}),
            ok("Scope updated (revision 4): again"));
  EXPECT_EQ(body("t1"), "# T\n\n" + with_brief);
  EXPECT_EQ(state_json("t1")["totalPhases"], 0);
}

TEST(ScopeBody, TheTitleAndTheStoryBriefAreCarriedOverOnlyWhenTheNewScopeLacksThem) {
  struct Case {
    std::string old_body, content, body;
  };
  const std::vector<Case> cases = {
      {"# T\n\n## Story Brief\nwhy\n\n## Old\nx\n", "## New\ny\n", "# T\n\n## Story Brief\nwhy\n\n## New\ny\n"},
      {"# T\r\n\r\n## Old\r\n", "## New\n", "# T\n\n## New\n"},
      {"# T\n", "# Renamed\n\n## New\n", "# Renamed\n\n## New\n"},
      {"## Old\n", "## New\n", "## New\n"},
      {"#NoBlank\n## Old\n", "## New\n", "## New\n"},
      {"# T\n\n## Story Brief\nold\n", "## Story Brief\nnew\n", "# T\n\n## Story Brief\nnew\n"},
      // A scope with its own heading leads with it, the carried brief after it.
      {"# T\n\n## Story Brief\nwhy\n\n## Old\n", "# T\n\n## New\n", "# T\n\n## Story Brief\nwhy\n\n## New\n"},
      {"# T\n\n## Story Brief\nwhy\n", "# Renamed\r\n\r\n## New\n", "# Renamed\n\n## Story Brief\nwhy\n\n## New\n"},
      // A brief never carries a heading along: documents an earlier revision
      // left with the heading after the brief, once or twice, get one again.
      {"## Story Brief\nwhy\n\n# T\n\n## New\nv1\n", "# T\n\n## New\nv2\n",
       "# T\n\n## Story Brief\nwhy\n\n## New\nv2\n"},
      {"## Story Brief\nwhy\n\n# T\n\n# T\n\n## New\nv1\n", "## New\nv2\n",
       "# T\n\n## Story Brief\nwhy\n\n## New\nv2\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(stages::compose_scope_body(c.old_body, c.content), c.body) << c.old_body;
}

TEST_F(StageContentTools, EachScopeRevisionKeepsOneTitleAndOneBrief) {
  const std::string heading = "# Magic link";
  const std::string brief = "## Story Brief\n\nBuilders sign in by mail.";
  struct Revision {
    std::string name;
    std::string content;
  };
  // From the body a new task is created with, revision after revision, the
  // scope written with and without its own heading.
  const std::vector<Revision> revisions = {
      {"first, without a heading", kFraming},
      {"second, with the heading", heading + "\n\n" + kFraming},
      {"third, with the heading again", heading + "\n\n" + kFraming},
      {"fourth, without it", kFraming},
  };
  make_task("t1", "scope", heading + "\n\n" + brief + "\n");
  std::int64_t revision = 0;
  for (const auto& r : revisions) {
    SCOPED_TRACE(r.name);
    ASSERT_FALSE(call("korvane_update_scope", {{"task_id", "t1"},
                                               {"content", r.content},
                                               {"change_summary", r.name},
                                               {"revision", ++revision},
                                               {"total_phases", 1}})
                     .is_error);
    EXPECT_EQ(body("t1"), heading + "\n\n" + brief + "\n\n" + kFraming);
    EXPECT_EQ(records::parse_task_frontmatter(task_md("t1"))->title, "Magic link");
  }
}

TEST_F(StageContentTools, AScopeWrittenPastTheScopeStageIsRecordedAsAnAmendment) {
  make_task("t1", "implementation", "# T\n", {{"stages", {{"scope", {{"status", "approved"}}}}}});
  EXPECT_EQ(
      call("korvane_update_scope",
           {{"task_id", "t1"}, {"content", kFraming}, {"change_summary", ""}, {"revision", 2}, {"total_phases", 1}}),
      ok("Scope updated (revision 2): "));
  const json state = state_json("t1");
  EXPECT_EQ(state["stages"]["scope"]["status"], "approved");
  ASSERT_EQ(state["events"].size(), 2u);
  EXPECT_EQ(state["events"][0], (json{{"type", "scope_amended_mid_stage"},
                                      {"actor", {{"kind", "user"}}},
                                      {"change_summary", ""},
                                      {"revision", 2},
                                      {"stage_at_amendment", "implementation"},
                                      {"timestamp", state["updatedAt"]}}));
  EXPECT_EQ(state["events"][1]["type"], "scope_update");
  EXPECT_EQ(records::parse_task_frontmatter(task_md("t1"))->frontmatter.stage, "implementation");
}

TEST_F(StageContentTools, TheFrontMatterIsWrittenByItsRecordWriterNeverByJoiningText) {
  make_task("t1", "scope", "# T\n", {{"stage", "review\nmode: autonomous"}});
  EXPECT_FALSE(
      call("korvane_update_scope",
           {{"task_id", "t1"}, {"content", kFraming}, {"change_summary", "s"}, {"revision", 1}, {"total_phases", 2}})
          .is_error);
  const auto document = records::parse_task_frontmatter(task_md("t1"));
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->frontmatter.stage, "review\nmode: autonomous");
  EXPECT_EQ(document->frontmatter.mode, std::nullopt);
}

TEST_F(StageContentTools, ATaskOfAnotherDesktopIsRefusedBeforeAnyFileIsWritten) {
  make_task("t1", "design", "# T\n", {{"ownerDeviceId", "another-desktop"}});
  const std::string md = task_md("t1");
  const std::string state = raw_state("t1");
  EXPECT_EQ(call("korvane_update_stage_content", design_write("content")),
            refused("This task is currently active in another desktop"));
  EXPECT_EQ(
      call("korvane_update_scope",
           {{"task_id", "t1"}, {"content", kFraming}, {"change_summary", "s"}, {"revision", 1}, {"total_phases", 0}}),
      refused("This task is currently active in another desktop"));
  EXPECT_EQ(task_md("t1"), md);
  EXPECT_EQ(raw_state("t1"), state);
  EXPECT_TRUE(emitted("mcp:stage-content-updated").empty());
}

TEST_F(StageContentTools, AnAgentIsRefusedByItsTokenForAnotherStageOrTask) {
  make_task("t1", "architecture", "# T\n");
  make_task("t2", "design", "# T\n");
  const auto token = server_->agent_tokens()->issue({"t1", "design", "designer"});
  ASSERT_TRUE(token);
  const std::string agent = "Bearer " + *token;
  const std::string md = task_md("t1");

  EXPECT_EQ(call("korvane_update_stage_content", design_write("late"), "role=agent&stage=architecture", agent),
            refused("Stage-ownership violation: this session is bound to stage 'design' but the task is now on stage "
                    "'architecture'. The handoff has moved on; the 'korvane_update_stage_content' call was rejected "
                    "and recorded."));
  EXPECT_EQ(task_md("t1"), md);
  const json state = state_json("t1");
  ASSERT_EQ(state["events"].size(), 1u);
  EXPECT_EQ(state["events"][0]["type"], "cross_stage_tool_rejected");

  json other_task = design_write("x");
  other_task["task_id"] = "t2";
  EXPECT_EQ(call("korvane_update_stage_content", other_task, {}, agent),
            refused("Task access denied: this agent session is bound to task 't1' and may not call "
                    "'korvane_update_stage_content' for task 't2'."));
  EXPECT_EQ(body("t2"), "# T\n");

  // The agent of the task's own stage writes.
  const auto own = server_->agent_tokens()->issue({"t1", "architecture", "architect"});
  ASSERT_TRUE(own);
  json own_write = design_write("A");
  own_write["stage"] = "architecture";
  EXPECT_FALSE(call("korvane_update_stage_content", own_write, {}, "Bearer " + *own).is_error);
  EXPECT_EQ(body("t1"), "# T\n\n## Architecture\n\nA\n");
}

}  // namespace
}  // namespace korvane::mcp::testing

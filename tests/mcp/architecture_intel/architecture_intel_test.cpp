// The architect's decisions pass and full pass: validated, rendered into the
// "## Architecture" section of task.md, stored for the front end, and refused
// whole when anything is wrong.
#include "mcp/review_handoff/task_agent_fixture.h"

namespace korvane::mcp::testing {
namespace {

// The front matter is compared as exact text after each accepted pass, so a pass may not rewrite
// it. Its total_phases of 2 agrees with the two phase headings in kScope.
constexpr std::string_view kFrontMatter =
    "---\nkorvane:\n  id: task-1\n  type: task\n  status: active\n  stage: architecture\n  phase: 0\n"
    "  total_phases: 2\n  priority: normal\n  source: null\n  mode: null\n  created_by: null\n  assignee: null\n"
    "---\n\n";
// The phase headings here are the count that a full pass is measured against: full_payload has two
// phases and fits, three_phases does not. The text ends in one newline, and the expected documents
// add another before the Architecture heading.
constexpr std::string_view kScope =
    "# Sign in\n\n## Implementation Phases\n\n### Phase 1: Form\nThe form.\n\n### Phase 2: Session\nThe session.\n";

// The options are passed through as raw JSON, so a test can give the wrong number of them or leave
// a label blank.
json decision(std::string what, json options) {
  return {{"id", "d1"}, {"what", std::move(what)}, {"why", "Costs differ"}, {"options", std::move(options)}};
}

// A valid full pass that also holds values the tool must tidy. The summary and the first title
// have spaces around them, files and verification have a blank entry each, and the count of 99
// disagrees with its two items. Phase 2 has no outcome and an empty file list, to show which
// blocks are left out.
json full_payload() {
  return {{"summary", "  One queue for every job.  "},
          {"diagram", "graph TD; A-->B"},
          {"scorecard",
           {{{"category", "files"},
             {"label", "new files"},
             {"count", 99},
             {"items", {{{"name", "src/queue.ts"}}, {{"name", "src/job.ts"}, {"note", "new"}}}}}}},
          {"phases",
           {{{"number", 1},
             {"title", " Form "},
             {"outcome", "The form posts."},
             {"files", {"src/form.ts", "  "}},
             {"verification", {"form posts", " "}},
             {"effort", "Small"}},
            {{"number", 2},
             {"title", "Session"},
             {"files", json::array()},
             {"verification", {"cookie set"}},
             {"effort", "Large"}}}}};
}

// What full_payload renders to. Phase 1 loses its blank file and blank check, and phase 2 has no
// Scope or Files block since it has nothing to put there. The diagram and the scorecard do not
// appear in the document; they are kept in the stored intel.
constexpr std::string_view kFullMarkdown =
    "### Architecture Summary\n\nOne queue for every job.\n\n### Implementation Phases\n"
    "\n### Phase 1: Form\n**Scope:** The form posts.\n\n**Files:**\n- src/form.ts\n\n**Verification:**\n"
    "- [ ] form posts\n\n**Estimated effort:** Small\n"
    "\n### Phase 2: Session\n\n**Verification:**\n- [ ] cookie set\n\n**Estimated effort:** Large\n";

class ArchitectureIntelTest : public TaskAgentTest {
 protected:
  void SetUp() override {
    TaskAgentTest::SetUp();
    store(task_on("task-1", "architecture"));
    // The document must be in place before a pass is submitted, since the section is added after
    // its text and its phases are what a full pass is checked against.
    support::write_text(document(), std::string(kFrontMatter) + std::string(kScope));
    connect_as("architecture", "task-1", "architect");
  }
  std::filesystem::path document() const { return folder("task-1") / "task.md"; }
  // The change summary is always "intel", which is why the expected answers end in that word. The
  // revision is passed on as given and defaults to 1 where a test does not look at it.
  ToolAnswer submit(std::string pass, const json& payload, std::int64_t revision = 1) {
    return call("korvane_update_architecture_intel", {{"task_id", "task-1"},
                                                      {"pass", std::move(pass)},
                                                      {"change_summary", "intel"},
                                                      {"revision", revision},
                                                      {"payload", payload}});
  }
};

TEST_F(ArchitectureIntelTest, TheDecisionsPassIsRenderedStoredAndShown) {
  // In the second option "recommended" is the string "true", not the boolean, so Stream gets no
  // mark while Queue does. The spaces around the question and the detail must be gone from the
  // rendered text.
  const json payload{
      {"decisions",
       {decision(" Sync or async? ", {{{"label", "Queue"}, {"recommended", true}, {"detail", " simple "}},
                                      {{"label", "Stream"}, {"recommended", "true"}}})}}};
  EXPECT_EQ(submit("decisions", payload, 3), ok("Architecture intel updated (pass 'decisions', revision 3): intel"));
  const std::string markdown =
      "### Open Decisions\n\n**1. Sync or async?**\n\nCosts differ\n\n- Queue (recommended): simple\n- Stream\n";
  // The front matter and the scope stay as they were, and the section follows after a blank line.
  // The rendered text already ends in a newline, and the document holds one more.
  EXPECT_EQ(support::read_text(document()),
            std::string(kFrontMatter) + std::string(kScope) + "\n## Architecture\n\n" + markdown + "\n");

  const records::StateJson task = stored("task-1");
  // The stored intel is the payload as sent, with its untrimmed strings and the string "true",
  // plus the name of the pass. Trimming affects the Markdown alone.
  json intel = payload;
  intel["pass"] = "decisions";
  EXPECT_EQ(task.architecture_intel, intel);
  EXPECT_EQ(task.stage_content->at("architecture"), markdown);
  EXPECT_EQ(task.events.back()["type"], "stage_content_updated");
  const auto shown = emitted("mcp:stage-content-updated");
  ASSERT_EQ(shown.size(), 1u);
  // The front end gets the rendered text and the intel in one notice, and the revision is the
  // number from the call, 3.
  EXPECT_EQ(shown[0], (json{{"taskId", "task-1"},
                            {"stage", "architecture"},
                            {"content", markdown},
                            {"architectureIntel", intel},
                            {"changeSummary", "intel"},
                            {"revision", 3}}));

  // No decisions at all is a valid first pass.
  EXPECT_FALSE(submit("decisions", json::object(), 4).is_error);
  // The placeholder is the whole content: the question from revision 3 is gone, so a new decisions
  // pass replaces the earlier one and does not add to it.
  EXPECT_EQ(stored("task-1").stage_content->at("architecture"),
            "### Open Decisions\n\n_No open architecture decisions._\n");
}

TEST_F(ArchitectureIntelTest, TheFullPassReplacesTheSectionAndCanBeRepeated) {
  // This pass puts an Architecture section into the document first, so that the full pass has
  // something to replace.
  EXPECT_FALSE(submit("decisions", {{"decisions", json::array()}}).is_error);
  EXPECT_EQ(submit("full", full_payload(), 2), ok("Architecture intel updated (pass 'full', revision 2): intel"));
  EXPECT_EQ(stored("task-1").stage_content->at("architecture"), kFullMarkdown);
  // The architecture section now holds phase headings of its own; a second full pass
  // is still measured against the scope's phases only.
  const ToolAnswer again = submit("full", full_payload(), 0);
  // Revision 0 comes after revision 2 and is accepted and echoed; the numbers need not rise.
  EXPECT_EQ(again, ok("Architecture intel updated (pass 'full', revision 0): intel"));
  // After three passes the document still has a single Architecture section. Text left over from
  // the decisions pass or from the first full pass would break this exact comparison.
  EXPECT_EQ(support::read_text(document()), std::string(kFrontMatter) + std::string(kScope) + "\n## Architecture\n\n" +
                                                std::string(kFullMarkdown) + "\n");

  const json intel = *stored("task-1").architecture_intel;
  EXPECT_EQ(intel["pass"], "full");
  // The full pass replaces the stored intel instead of merging into it, so the decisions key of
  // the first pass must be gone.
  EXPECT_FALSE(intel.contains("decisions"));
  // The payload said 99, but the stored count is that of the items listed, here two.
  EXPECT_EQ(intel["scorecard"][0]["count"], 2);
  EXPECT_EQ(intel["diagram"], "graph TD; A-->B");
  // The stored summary keeps its spaces, while the Markdown above shows it trimmed.
  EXPECT_EQ(intel["summary"], "  One queue for every job.  ");
}

TEST_F(ArchitectureIntelTest, RefusedPassesWriteNothing) {
  const std::string document_before = support::read_text(document());
  const std::string state_before = state_text("task-1");
  // The variants below start from the valid payload and change one thing each, so a refusal can be
  // traced to that change.
  json blank_checks = full_payload();
  blank_checks["phases"][1]["verification"] = {"  "};
  json three_phases = full_payload();
  three_phases["phases"].push_back({{"number", 3}, {"title", "Extra"}, {"verification", {"x"}}, {"effort", "Small"}});
  json bare_item = full_payload();
  bare_item["scorecard"][0]["items"] = {"src/a.ts"};
  json lower_effort = full_payload();
  lower_effort["phases"][0]["effort"] = "medium";
  json float_number = full_payload();
  // 1.0 equals 1 as a number but is a float in JSON, and the tool answers as if the phase had no
  // number.
  float_number["phases"][0]["number"] = 1.0;

  struct Case {
    std::string pass;
    json payload;
    std::string starts;  // the refusal begins so
    std::string holds;   // and contains this
  };
  // The first row's payload is a string that contains JSON text, not an object, and is refused
  // before the structure rules, hence the different opening. Its empty `holds` is found in every
  // text, so that row checks the beginning alone. "FULL" shows that pass names are case-sensitive.
  const std::vector<Case> cases{
      {"full", "{\"summary\": \"x\"}",
       "korvane_update_architecture_intel requires a `payload` object matching the pass.", ""},
      {"FULL", full_payload(), "ERR_TASKMD_STRUCTURE: [{\"code\":\"arch_intel_invalid_pass\"",
       "- pass 'FULL' is not 'decisions' or 'full' (arch_intel_invalid_pass)\n"},
      {"decisions",
       {{"decisions", {decision("Q", {{{"label", "a"}}, {{"label", "b"}}, {{"label", "c"}}})}}},
       "ERR_TASKMD_STRUCTURE: ",
       "- decisions[0].options must be an array of exactly two options (arch_decision_invalid_options)\n"},
      {"decisions",
       {{"decisions", {decision("Q", {{{"label", "a"}}, {{"label", "  "}}})}}},
       "ERR_TASKMD_STRUCTURE: ",
       "- decisions[0].options[1].label is empty (arch_decision_option_missing_label)\n"},
      {"full", bare_item, "ERR_TASKMD_STRUCTURE: ", "scorecard[0].items[0] is a string"},
      {"full", lower_effort, "ERR_TASKMD_STRUCTURE: ", "- phases[0].effort 'medium' is not in the canonical set"},
      {"full", float_number, "ERR_TASKMD_STRUCTURE: ", "(arch_phase_missing_number)"},
      // Passes the intel rules, but the rendered section fails the architecture document's.
      {"full", blank_checks, "ERR_TASKMD_STRUCTURE: ", "Phase 2's '**Verification:**' block has no bullet items"},
      {"full", three_phases, "ERR_TASKMD_STRUCTURE: ", "Architecture phases"},
  };
  for (const Case& c : cases) {
    const ToolAnswer answer = submit(c.pass, c.payload);
    EXPECT_TRUE(answer.is_error) << c.payload.dump();
    EXPECT_TRUE(answer.text.starts_with(c.starts)) << answer.text;
    EXPECT_NE(answer.text.find(c.holds), std::string::npos) << answer.text;
  }
  // The scope has two phases and this payload has three; the code at the end of the message names
  // that mismatch.
  EXPECT_NE(submit("full", three_phases).text.find("(phase_count_mismatch)"), std::string::npos);
  // The payload is absent as well, yet the answer names change_summary, so that argument is
  // checked first.
  EXPECT_EQ(call("korvane_update_architecture_intel", {{"task_id", "task-1"}, {"pass", "full"}, {"revision", 1}}),
            error("Missing required argument: change_summary"));
  // No pass in this test is accepted, so one comparison at the end covers all the refusals,
  // including those that fail only after the section has been rendered.
  EXPECT_EQ(support::read_text(document()), document_before);
  EXPECT_EQ(state_text("task-1"), state_before);
  EXPECT_TRUE(emitted("mcp:stage-content-updated").empty());
}

}  // namespace
}  // namespace korvane::mcp::testing

// korvane_submit_review through the real server, and the review document it
// renders, byte for byte.
#include "content_fixture.h"
#include "mcp/content/review_document.h"

namespace korvane::mcp::testing {
namespace {

json good_review_arguments() {
  return json::parse(R"({
    "task_id": "t1", "revision": "3", "verdict": "approve",
    "summary": "Works as asked.\r\nSecond line.",
    "files_reviewed_count": 12, "phases_reviewed_count": 12.0,
    "automated_checks": [{"name": "a|b", "result": "pass "}],
    "acceptance_criteria": [{"ac_id": "AC-1", "text": "Users sign in", "status": " Pass", "evidence": "src/a.ts:3"},
                            {"ac_id": "AC-2", "text": "Users sign out", "status": "FAIL", "evidence": "none"}],
    "headline_findings": [{"severity": "CRITICAL", "impact": "Leaks a handle...", "source_ref": "  "}],
    "required_changes": [{"text": "Close the handle", "severity_group": "Blocking"}, {"text": "Tidy up"}],
    "code_quality_findings": [{"category": "Naming", "severity": "info", "file": "src/a.ts", "line": 3,
                               "description": "Vague name...", "suggested_fix": "Rename x to y."}],
    "security_findings": [],
    "decisions": [{"text": " Kept the cache "}, {"text": 7}, {"text": "   "}],
    "change_annotations": [{"file": " src/a.ts ", "note": " renamed "}]
  })");
}

const std::string kDocument =
    "## Verdict\n\n**Verdict:** APPROVE\n**Files reviewed:** 12 files changed across ? phases\n\n"
    "Works as asked.\r\nSecond line.\n\n"
    "### Automated Checks\n\n| Check | Result | Details |\n|-------|--------|---------|\n| a\\|b | PASS |  |\n\n"
    "### Acceptance Criteria (1/2 passed)\n\n- [x] AC-1: Users sign in — PASS: src/a.ts:3\n"
    "- [ ] AC-2: Users sign out — FAIL: none\n\n"
    "### Code Quality (Refactor Review)\n\n#### Naming\n\n- **INFO:** `src/a.ts:3` — Vague name. Suggested fix: "
    "Rename x to y\n\n"
    "### Security Assessment (Security Review)\n\nNo security issues found in changed files.\n\n"
    "### Decisions Made During Implementation\n\n- Kept the cache\n\n"
    "## Headline Findings\n\n- **critical** — Leaks a handle.\n\n"
    "## Required Changes\n\n**Blocking**\n\n- Close the handle\n\n- Tidy up\n";

class ReviewSubmission : public ContentTest {};

TEST_F(ReviewSubmission, TheReviewIsRenderedIntoItsSectionAndStoredAsThePayload) {
  make_task("t1", "review", "# T\n\n## Implementation Notes\nN\n",
            {{"stages", {{"review", {{"status", "in_progress"}}}}}});
  EXPECT_EQ(call("korvane_submit_review", good_review_arguments()),
            ok("Review submitted (revision 3): APPROVE: Works as asked."));
  EXPECT_EQ(body("t1"), "# T\n\n## Implementation Notes\nN\n\n## Review\n\n" + kDocument + "\n");

  const json state = state_json("t1");
  const json& payload = state["reviewPayload"];
  EXPECT_EQ(payload["verdict"], "approve");
  EXPECT_EQ(payload["revision"], 3);
  EXPECT_EQ(payload["filesReviewedCount"], 12);
  EXPECT_EQ(payload["phasesReviewedCount"], -1);
  EXPECT_EQ(payload["decisions"], (json{" Kept the cache ", "   "}));
  EXPECT_EQ(payload["changeAnnotations"], (json{{{"file", "src/a.ts"}, {"note", "renamed"}}}));
  EXPECT_EQ(payload["requiredChanges"][1], (json{{"text", "Tidy up"}}));
  EXPECT_EQ(state["stageContent"]["review"], kDocument);
  EXPECT_EQ(state["stages"]["review"]["status"], "in_progress");
  EXPECT_EQ(state["events"].back()["change_summary"], "APPROVE: Works as asked.");
  const auto events = emitted("mcp:stage-content-updated");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (json{{"taskId", "t1"},
                             {"stage", "review"},
                             {"content", kDocument},
                             {"changeSummary", "APPROVE: Works as asked."},
                             {"revision", 3}}));
}

TEST_F(ReviewSubmission, RefusalsComeBeforeAnyWrite) {
  make_task("t1", "review", "# T\n");
  const std::string md = task_md("t1");
  const std::string state = raw_state("t1");
  auto with = [](json changes) {
    json arguments = good_review_arguments();
    arguments.update(changes);
    return arguments;
  };
  json many(json::array());
  for (int i = 0; i < 101; ++i) many.push_back({{"file", "f"}, {"note", "n"}});
  json no_revision = good_review_arguments();
  no_revision.erase("revision");
  no_revision.erase("verdict");
  struct Case {
    json arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
      {with({{"task_id", "nope"}, {"revision", "x"}}), "Task directory not found: nope"},
      {no_revision, "Missing or invalid integer argument: revision"},
      {with({{"summary", 5}}), "Missing required argument: summary"},
      {with({{"change_annotations", {{{"file", "  "}, {"note", "n"}}}}}),
       "change_annotation_missing_field: every change_annotations entry needs a non-empty `file` and `note`"},
      {with({{"change_annotations", many}}),
       "change_annotations_over_cap: at most 100 change annotations are accepted"},
      {with({{"verdict", "Approve"}, {"automated_checks", json::object()}}),
       "ERR_TASKMD_STRUCTURE: [{\"code\":\"verdict_invalid\",\"hint\":\"Set verdict to 'approve' or "
       "'request_changes' (lowercase, exact match).\",\"message\":\"verdict 'Approve' is not in the canonical "
       "set\"},{\"code\":\"automated_checks_missing\",\"hint\":\"Report at least one check (e.g. {name: 'Type "
       "check', result: 'pass'}). An empty list renders as 'no checks reported' in the intel pane.\",\"message\":"
       "\"automated_checks must contain at least one entry\"}]\n\n"
       "- verdict 'Approve' is not in the canonical set (verdict_invalid)\n"
       "  Hint: Set verdict to 'approve' or 'request_changes' (lowercase, exact match).\n"
       "- automated_checks must contain at least one entry (automated_checks_missing)\n"
       "  Hint: Report at least one check (e.g. {name: 'Type check', result: 'pass'}). An empty list renders as 'no "
       "checks reported' in the intel pane.\n"},
      {with({{"code_quality_findings",
              {{{"category", "c"},
                {"severity", "info"},
                {"file", "f"},
                {"line", "12"},
                {"description", "d"},
                {"suggested_fix", "Add a check"}}}}}),
       "ERR_TASKMD_STRUCTURE: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const Answer answer = call("korvane_submit_review", c.arguments);
    EXPECT_TRUE(answer.is_error);
    if (c.error == "ERR_TASKMD_STRUCTURE: ")
      EXPECT_NE(answer.text.find("- code_quality_findings[0].line 0 is below 1 (long_form_finding_invalid_line)"),
                std::string::npos)
          << answer.text;
    else
      EXPECT_EQ(answer.text, c.error);
    EXPECT_EQ(task_md("t1"), md);
    EXPECT_EQ(raw_state("t1"), state);
  }

  make_task("t2", "review", "# T\n", {{"ownerDeviceId", "another-desktop"}});
  const std::string foreign = task_md("t2");
  json to_foreign = good_review_arguments();
  to_foreign["task_id"] = "t2";
  EXPECT_EQ(call("korvane_submit_review", to_foreign), refused("This task is currently active in another desktop"));
  EXPECT_EQ(task_md("t2"), foreign);
  EXPECT_TRUE(emitted("mcp:stage-content-updated").empty());
}

records::ReviewPayload minimal_review() {
  records::ReviewPayload review;
  review.verdict = "request_changes";
  return review;
}

TEST(ReviewDocument, EmptyCasesAndTheDecisionsPlace) {
  const std::string empty_body =
      "## Verdict\n\n**Verdict:** REQUEST CHANGES\n\n\n\n"
      "### Automated Checks\n\n| Check | Result | Details |\n|-------|--------|---------|\n\n"
      "### Acceptance Criteria (0/0 passed)\n\n\n"
      "### Code Quality (Refactor Review)\n\nNo code quality issues found in changed files.\n\n"
      "### Security Assessment (Security Review)\n\nNo security issues found in changed files.\n\n";
  EXPECT_EQ(render_review_markdown(minimal_review()), empty_body + "## Required Changes\n\nNone.\n");
  EXPECT_EQ(finalize_review_document(minimal_review(), -1, -1, {" ", ""}),
            empty_body + "## Required Changes\n\nNone.\n");
  EXPECT_EQ(finalize_review_document(minimal_review(), 1, 1, {"d"}),
            "## Verdict\n\n**Verdict:** REQUEST CHANGES\n**Files reviewed:** 1 files changed across 1 phases\n" +
                empty_body.substr(std::string("## Verdict\n\n**Verdict:** REQUEST CHANGES\n").size()) +
                "### Decisions Made During Implementation\n\n- d\n\n## Required Changes\n\nNone.\n");

  // A summary that quotes the headline heading does not move the decisions into itself.
  records::ReviewPayload quoting = minimal_review();
  quoting.verdict = " approve";
  quoting.summary = "x\n## Headline Findings\ny";
  quoting.headline_findings = {{"Optional", "Minor", std::string("src/a.ts:1")}};
  quoting.required_changes = {{"r1", std::string("recommended ")}, {"r0", std::string("optional")}};
  quoting.security_findings = {{"Path", "warning", "b.ts", -2, "Bad", "Check it..."}};
  const std::string document = finalize_review_document(quoting, -1, -1, {"kept"});
  EXPECT_NE(document.find("**Verdict:**  approve\n\nx\n## Headline Findings\ny\n\n"), std::string::npos);
  EXPECT_NE(document.find("#### Path\n\n- **WARNING:** `b.ts:-2` — Bad. Remediation: Check it\n\n"
                          "### Decisions Made During Implementation\n\n- kept\n\n## Headline Findings\n\n"
                          "- **optional** — Minor. See `src/a.ts:1`.\n\n## Required Changes\n\n**Recommended**\n\n"
                          "- r1\n\n- r0\n"),
            std::string::npos)
      << document;
}

}  // namespace
}  // namespace korvane::mcp::testing

// Structured reviews, good and bad, with the violations each one gives.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "pipeline/validators/review_report_rules.h"
#include "pipeline/validators/validator_test_support.h"

namespace korvane::validators {
namespace {

using records::ReviewPayload;
using records::ReviewPayloadFinding;

// The base that the tests alter. It must give no violations itself, or each row of the table would
// show extra ones. required_changes stays empty, which is allowed because the verdict is approve.
// Switching the verdict to request_changes is therefore enough to raise the missing items
// violation.
ReviewPayload good_review() {
  ReviewPayload review;
  review.verdict = "approve";
  review.summary = "Works as asked.";
  review.automated_checks = {{"Type check", "pass", std::nullopt}};
  review.acceptance_criteria = {{"AC-1", "Users sign in", "pass", "src/login.ts:12"}};
  review.headline_findings = {{"optional", "Rename a helper", std::nullopt}};
  // The values are, in order, category, severity, file, line, description and fix. The security
  // list uses the same layout, so a row can break the same field in either list.
  review.code_quality_findings = {{"Naming", "info", "src/a.ts", 3, "Vague name", "Rename x to y"}};
  review.security_findings = {{"Path Traversal", "warning", "src/b.ts", 9, "Unchecked path", "Add a check"}};
  return review;
}

// Repeats a whole string and not a single char, because "é" takes two bytes in UTF-8. That lets
// the tests tell characters from bytes: 359 "a" plus one "é" is 361 bytes but 360 characters, and
// passes the limit of 360.
std::string chars(std::size_t n, std::string_view one) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += one;
  return text;
}

struct ReviewCase {
  const char* name;
  // Edits a fresh good review in place, so a row states only what differs from a passing one and
  // the violations can be traced to that edit.
  std::function<void(ReviewPayload&)> change;
  std::vector<std::string> expected;
};

// Letter case is treated differently by field: the verdict 'Approve' is refused, while the check
// result " PASS ", the headline severity "Critical" and the group "BLOCKING" raise nothing.
// Summary length is counted before trimming: 360 "é" and one space make 361. A summary of spaces
// only is reported as missing.
TEST(ReviewReportRules, TableOfSubmissions) {
  const std::vector<ReviewCase> cases = {
      {"a good review passes", [](ReviewPayload&) {}, {}},
      {"verdict case matters",
       [](ReviewPayload& r) { r.verdict = "Approve"; },
       {"verdict_invalid: verdict 'Approve' is not in the canonical set"}},
      {"request_changes without changes",
       [](ReviewPayload& r) { r.verdict = "request_changes"; },
       {"request_changes_missing_items: verdict is 'request_changes' but required_changes is empty"}},
      {"360 characters, some multi-byte, pass", [](ReviewPayload& r) { r.summary = chars(359, "a") + "é"; }, {}},
      {"361 characters are too many",
       [](ReviewPayload& r) { r.summary = chars(360, "é") + " "; },
       {"summary_too_long: summary is 361 characters; the maximum is 360"}},
      {"a summary of spaces is missing",
       [](ReviewPayload& r) { r.summary = "   "; },
       {"summary_missing: summary is empty"}},
      {"no checks, no criteria",
       [](ReviewPayload& r) {
         r.automated_checks.clear();
         r.acceptance_criteria.clear();
       },
       {"automated_checks_missing: automated_checks must contain at least one entry",
        "acceptance_criteria_missing: acceptance_criteria must contain at least one entry"}},
      {"check results are trimmed and case-folded",
       [](ReviewPayload& r) {
         // A failed check is valid beside an approve verdict; the rules look at how the result is
         // written and do not weigh it against the verdict.
         r.automated_checks = {{"a", "Fail ", {}}, {"b", " PASS ", {}}};
       },
       {}},
      {"a failed check with no name",
       [](ReviewPayload& r) {
         // Blank and wrong are separate faults: the first entry has a name of one space and the
         // unknown word 'failed', and gives two violations. The second has a good name and gives
         // one.
         r.automated_checks = {{" ", "failed", {}}, {"b", "", {}}};
       },
       {"automated_check_missing_name: automated_checks[0].name is empty",
        "automated_check_invalid_result: automated_checks[0].result 'failed' is not 'pass' or 'fail'",
        "automated_check_invalid_result: automated_checks[1].result '' is not 'pass' or 'fail'"}},
      {"an empty criterion",
       [](ReviewPayload& r) {
         // Each field is judged on its own, so one entry can give four violations, listed in the
         // order of the fields.
         r.acceptance_criteria = {{"", "", "ok", ""}};
       },
       {"acceptance_criterion_missing_ac_id: acceptance_criteria[0].ac_id is empty",
        "acceptance_criterion_missing_text: acceptance_criteria[0].text is empty",
        "acceptance_criterion_invalid_status: acceptance_criteria[0].status 'ok' is not 'pass' or 'fail'",
        "acceptance_criterion_missing_evidence: acceptance_criteria[0].evidence is empty"}},
      {"seven headlines, the last without impact",
       [](ReviewPayload& r) {
         // Seven entries exceed the cap of five. The violation for the whole list comes before
         // those of single entries.
         r.headline_findings.assign(7, {"Critical", "x", {}});
         // Entries beyond the cap are still checked, which is why index 6 appears in the expected
         // text.
         r.headline_findings.back().impact = "";
       },
       {"headline_findings_over_cap: headline_findings has 7 items; the maximum is 5",
        "headline_finding_missing_impact: headline_findings[6].impact is empty"}},
      {"a headline of an unknown tier",
       [](ReviewPayload& r) {
         r.headline_findings = {{"major", "x", {}}};
       },
       {"headline_finding_invalid_severity: headline_findings[0].severity 'major' is not in the canonical 3-way set"}},
      {"severity groups",
       [](ReviewPayload& r) {
         // An absent group is accepted but an empty one is refused, so the first entry passes and
         // the last gives two violations. Listing required changes under an approve verdict is no
         // fault.
         r.required_changes = {{"a", std::nullopt}, {"b", "BLOCKING"}, {"c", "major"}, {" ", ""}};
       },
       {"required_change_invalid_severity_group: required_changes[2].severity_group 'major' is not 'blocking' or "
        "'recommended'",
        "required_change_missing_text: required_changes[3].text is empty",
        "required_change_invalid_severity_group: required_changes[3].severity_group '' is not 'blocking' or "
        "'recommended'"}},
      {"lines below one",
       [](ReviewPayload& r) {
         // Zero is the nearest value below the first valid line, 1. The negative value in the
         // other list shows that the number is signed and printed as given.
         r.code_quality_findings.at(0).line = 0;
         r.security_findings.at(0).line = -3;
       },
       {"long_form_finding_invalid_line: code_quality_findings[0].line 0 is below 1",
        "long_form_finding_invalid_line: security_findings[0].line -3 is below 1"}},
      {"an empty finding",
       [](ReviewPayload& r) { r.security_findings = {ReviewPayloadFinding{}}; },
       {"long_form_finding_missing_category: security_findings[0].category is empty",
        "long_form_finding_invalid_severity: security_findings[0].severity '' is not in the canonical set",
        "long_form_finding_missing_file: security_findings[0].file is empty",
        "long_form_finding_invalid_line: security_findings[0].line 0 is below 1",
        "long_form_finding_missing_description: security_findings[0].description is empty",
        "long_form_finding_missing_fix: security_findings[0].remediation is empty"}},
      {"no-op fixes name their list and field",
       [](ReviewPayload& r) {
         // Both lists keep this text in the same struct field, but the messages call it
         // suggested_fix for code quality and remediation for security. Setting the same text in
         // both shows that the name follows the list.
         r.code_quality_findings.at(0).fix_or_remediation = "Not actionable.";
         r.security_findings.at(0).fix_or_remediation = "Not actionable.";
       },
       {"long_form_finding_no_op_fix: code_quality_findings[0].suggested_fix reads as a no-op ('no action required' "
        "/ 'matches existing pattern')",
        "long_form_finding_no_op_fix: security_findings[0].remediation reads as a no-op ('no action required' / "
        "'matches existing pattern')"}},
      {"faults come in rule order",
       [](ReviewPayload& r) {
         // One fault is placed in each section so that the expected list fixes the order of the
         // sections: verdict, summary, checks, criteria, headlines, required changes, code
         // quality, security. Moving a rule in the validator breaks this row even if its text is
         // unchanged.
         r.verdict = "";
         r.summary = "";
         r.automated_checks.clear();
         r.acceptance_criteria.clear();
         r.headline_findings = {{"", "x", {}}};
         // The second value is an empty optional, so the group raises nothing and only the blank
         // text is reported.
         r.required_changes = {{"", {}}};
         r.code_quality_findings.at(0).file = "";
         r.security_findings.at(0).category = "";
       },
       {"verdict_invalid: verdict '' is not in the canonical set", "summary_missing: summary is empty",
        "automated_checks_missing: automated_checks must contain at least one entry",
        "acceptance_criteria_missing: acceptance_criteria must contain at least one entry",
        "headline_finding_invalid_severity: headline_findings[0].severity '' is not in the canonical 3-way set",
        "required_change_missing_text: required_changes[0].text is empty",
        "long_form_finding_missing_file: code_quality_findings[0].file is empty",
        "long_form_finding_missing_category: security_findings[0].category is empty"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row, so an edit made by one row cannot leak into the next.
    ReviewPayload review = good_review();
    c.change(review);
    EXPECT_EQ(code_messages(validate_review_report(review)), c.expected);
  }
}

// A fix that only says the code fits existing style is a no-op, and trailing punctuation or an
// ideographic space does not hide it. Real work before a semicolon counts: "Add a guard; otherwise
// this matches the existing style" is a fix. After a dash it does not: "Rename the helper — not a
// violation though" is a no-op. "Refactoring follows existing pattern" shows that a word merely
// starting like a verb does not count as an instruction, and bare punctuation, "...;", is not a
// no-op.
TEST(ReviewReportRules, NoOpFixes) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"This matches the existing style;;", true},
      {"Add a guard; otherwise this matches the existing style", false},
      {"Rename x to match the codebase; consistent with the existing pattern.", false},
      {"Matches existing style.", true},
      {"Leave as is — no action needed", true},
      {"Rename the helper — not a violation though", true},
      {"Follows existing pattern \u3000. ", true},
      {"Refactoring follows existing pattern", true},
      {"...;", false},
      {"Extract the parser", false},
  };
  for (const auto& [fix, no_op] : cases) EXPECT_EQ(is_no_op_fix(fix), no_op) << fix;
}

// Two reviews are needed because some faults exclude each other. A summary cannot be both too long
// and empty, a list cannot be empty and also hold a bad entry, and the missing items violation
// needs an empty required_changes, which leaves no entry to be faulty.
TEST(ReviewReportRules, HintsAreExact) {
  ReviewPayload review = good_review();
  review.verdict = "request_changes";
  review.summary = chars(400, "a");
  review.automated_checks = {{"", "", {}}};
  review.acceptance_criteria = {{"", "", "", ""}};
  // Six entries, one over the cap, each with blank severity and impact. One line thus raises the
  // list violation and both entry violations.
  review.headline_findings.assign(6, {"", "", {}});
  review.code_quality_findings = {{"", "", "", 0, "", ""}};
  // Valid except for its fix. The no-op violation needs a fix with text in it, because a blank one
  // is reported as missing instead.
  review.security_findings = {{"c", "info", "f", 1, "d", "Matches existing style"}};
  std::map<std::string, std::string> hints;
  // Codes repeat, for instance once per headline, and `emplace` keeps the hint of the first.
  for (const auto& v : validate_review_report(review)) hints.emplace(v.code, v.hint);
  const std::map<std::string, std::string> expected = {
      {"summary_too_long",
       "Tighten the rationale to 1-3 sentences. The panel renders the summary in full under the verdict, so longer "
       "reasoning belongs in the verbatim report sections, not the headline."},
      {"automated_check_missing_name",
       "Use a short human label like 'Type check' or 'GET /date HTTP 200' — never a literal command."},
      {"automated_check_invalid_result",
       "Set result to 'pass' or 'fail' (lowercase). The renderer uppercases for the markdown table."},
      {"acceptance_criterion_missing_ac_id", "Use the canonical 'AC-N' identifier from the task body."},
      {"acceptance_criterion_missing_text",
       "Copy the criterion verbatim from the task body so the intel pane shows what was checked."},
      {"acceptance_criterion_invalid_status", "Set status to 'pass' or 'fail' (lowercase)."},
      {"acceptance_criterion_missing_evidence",
       "Cite a file:line, command output, or failure description so the verification trail is auditable."},
      {"headline_findings_over_cap",
       "Curate the headline view: pick the 5 highest-impact findings and leave the rest in code_quality_findings / "
       "security_findings."},
      {"headline_finding_invalid_severity",
       "Use one of: 'critical', 'recommended', 'optional' (lowercase, exact match)."},
      {"headline_finding_missing_impact",
       "Provide a one-line stakeholder-language impact statement — what is wrong and why it matters."},
      {"request_changes_missing_items",
       "Add at least one entry to required_changes naming the specific actionable change with a file path. Or flip "
       "verdict to 'approve'."},
      {"long_form_finding_missing_category",
       "Use a short heading like 'Naming Conventions' or 'Path Traversal' that names the issue class."},
      {"long_form_finding_invalid_severity", "Use one of: 'critical', 'warning', 'info' (lowercase, exact match)."},
      {"long_form_finding_missing_file", "Give a relative path so the intel pane and reader can find the evidence."},
      {"long_form_finding_invalid_line", "Line numbers are 1-indexed; supply the actual line where the finding lives."},
      {"long_form_finding_missing_description", "Describe what is wrong in one or two sentences."},
      {"long_form_finding_missing_fix", "Provide a concrete suggested_fix so the implementer knows what to change."},
      {"long_form_finding_no_op_fix",
       "If there's nothing to do, OMIT the finding entirely. If the issue is real, write a concrete remediation "
       "starting with an imperative verb (Rename / Extract / Replace / Remove / Add). Observations that the code "
       "'matches existing style' belong in the implementation review notes, not the findings list."},
  };
  // Compares the whole map, so a code that the first review raises without an entry above also
  // fails the test.
  EXPECT_EQ(hints, expected);

  ReviewPayload other = good_review();
  other.verdict = "x";
  other.summary = "";
  other.automated_checks.clear();
  other.acceptance_criteria.clear();
  // Blank text and an unknown group in one entry give both required change hints, which the first
  // review could not raise with its empty list.
  other.required_changes = {{"", "x"}};
  // Emptied so that the lookups below can find only what the second review raised.
  hints.clear();
  for (const auto& v : validate_review_report(other)) hints.emplace(v.code, v.hint);
  // `at` throws when the code was not raised, so a missing violation fails the test and is not
  // compared as an empty hint.
  EXPECT_EQ(hints.at("verdict_invalid"), "Set verdict to 'approve' or 'request_changes' (lowercase, exact match).");
  EXPECT_EQ(hints.at("summary_missing"),
            "Provide a 1-3 sentence stakeholder-language rationale that renders under the verdict chip.");
  EXPECT_EQ(hints.at("automated_checks_missing"),
            "Report at least one check (e.g. {name: 'Type check', result: 'pass'}). An empty list renders as 'no "
            "checks reported' in the intel pane.");
  EXPECT_EQ(hints.at("acceptance_criteria_missing"),
            "Mirror the task's Acceptance Criteria list. Each entry needs ac_id, text, status, evidence.");
  EXPECT_EQ(hints.at("required_change_missing_text"), "Write a one-line actionable change with a file path.");
  EXPECT_EQ(hints.at("required_change_invalid_severity_group"),
            "Omit severity_group, or set it to 'blocking' or 'recommended' (lowercase).");
}

}  // namespace
}  // namespace korvane::validators

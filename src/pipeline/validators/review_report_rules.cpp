// Every rule runs and appends; no rule stops another, so the agent sees all of
// its faults in one refusal.
#include "pipeline/validators/review_report_rules.h"

#include <array>
#include <string>

#include "base/ascii_case.h"
#include "base/utf8.h"

namespace korvane::validators {
namespace {

// Measured against scalar_count, so the limit is in Unicode code points, not bytes. A summary of
// exactly 360 passes and one of 361 is refused.
constexpr std::size_t kSummaryMaxChars = 360;
// Five headline findings pass, a sixth breaks the rule. The message and the hint print this
// constant, so changing it here changes them as well.
constexpr std::size_t kHeadlineCap = 5;

// Kept apart from count_text because a finding's line may be negative: -3 must print as "-3", not
// as a huge unsigned number.
std::string signed_text(std::int64_t value) { return std::to_string(value); }
std::string count_text(std::size_t value) { return std::to_string(value); }

// White space alone counts as empty, so a field holding just spaces breaks the same rule as a
// missing one.
bool blank(std::string_view text) { return trim_white_space(text).empty(); }

// Returns a trimmed, lower-case copy for comparing, so " PASS " matches "pass" while the record
// keeps its own spelling. The messages quote that original spelling, which lets the agent find the
// value it sent.
std::string normalised(std::string_view text) { return ascii_lower(trim_white_space(text)); }

// Counts the bytes that start a UTF-8 sequence by leaving out continuation bytes, whose top two
// bits are 10. "é" is 0xC3 0xA9: the first byte counts, the second does not, giving 1. The text is
// not validated, so stray continuation bytes add nothing to the count.
std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

// Plain exact comparison. The callers here pass normalised text, so the allowed words must be
// written in lower case and without outer spaces, or they could never match.
bool one_of(std::string_view value, std::initializer_list<std::string_view> allowed) {
  for (const auto word : allowed)
    if (value == word) return true;
  return false;
}

void verdict_and_summary(const records::ReviewPayload& s, Violations& out) {
  // Compared as sent, without normalised(): "Approve" or "approve " is refused.
  // headlines_and_changes compares the same raw string with 'request_changes', so both places must
  // keep to one spelling rule.
  if (s.verdict != "approve" && s.verdict != "request_changes")
    out.push_back({"verdict_invalid", "verdict '" + s.verdict + "' is not in the canonical set",
                   "Set verdict to 'approve' or 'request_changes' (lowercase, exact match)."});
  // The two summary rules exclude each other: a blank summary is reported as missing, and its
  // length is not measured even if it is 400 spaces long.
  if (blank(s.summary)) {
    // The length check that follows takes the raw summary, so leading and trailing white space
    // counts towards the limit.
    out.push_back({"summary_missing", "summary is empty",
                   "Provide a 1-3 sentence stakeholder-language rationale that renders under the verdict chip."});
  } else if (const std::size_t chars = scalar_count(s.summary); chars > kSummaryMaxChars) {
    out.push_back({"summary_too_long",
                   "summary is " + count_text(chars) + " characters; the maximum is " + count_text(kSummaryMaxChars),
                   "Tighten the rationale to 1-3 sentences. The panel renders the summary in full under the "
                   "verdict, so longer reasoning belongs in the verbatim report sections, not the headline."});
  }
}

void checks_and_criteria(const records::ReviewPayload& s, Violations& out) {
  // An empty list is reported once here, and the loop below then has nothing to visit. The
  // acceptance criteria follow the same pattern.
  if (s.automated_checks.empty())
    out.push_back({"automated_checks_missing", "automated_checks must contain at least one entry",
                   "Report at least one check (e.g. {name: 'Type check', result: 'pass'}). An empty list renders "
                   "as 'no checks reported' in the intel pane."});
  // Loops by index because the position goes into the message. It is zero-based, so the first
  // check is reported as automated_checks[0].
  for (std::size_t i = 0; i < s.automated_checks.size(); ++i) {
    const auto& check = s.automated_checks.at(i);
    // Name and result are tested independently, so one check can add two violations.
    if (blank(check.name))
      out.push_back({"automated_check_missing_name", "automated_checks[" + count_text(i) + "].name is empty",
                     "Use a short human label like 'Type check' or 'GET /date HTTP 200' — never a literal command."});
    if (!one_of(normalised(check.result), {"pass", "fail"}))
      out.push_back({"automated_check_invalid_result",
                     "automated_checks[" + count_text(i) + "].result '" + check.result + "' is not 'pass' or 'fail'",
                     "Set result to 'pass' or 'fail' (lowercase). The renderer uppercases for the markdown table."});
  }
  if (s.acceptance_criteria.empty())
    out.push_back({"acceptance_criteria_missing", "acceptance_criteria must contain at least one entry",
                   "Mirror the task's Acceptance Criteria list. Each entry needs ac_id, text, status, evidence."});
  for (std::size_t i = 0; i < s.acceptance_criteria.size(); ++i) {
    const auto& ac = s.acceptance_criteria.at(i);
    // Shared prefix for the messages of this entry, such as "acceptance_criteria[2]" for the third
    // one. Up to four violations can carry it.
    const std::string at = "acceptance_criteria[" + count_text(i) + "]";
    if (blank(ac.ac_id))
      out.push_back({"acceptance_criterion_missing_ac_id", at + ".ac_id is empty",
                     "Use the canonical 'AC-N' identifier from the task body."});
    if (blank(ac.text))
      out.push_back({"acceptance_criterion_missing_text", at + ".text is empty",
                     "Copy the criterion verbatim from the task body so the intel pane shows what was checked."});
    if (!one_of(normalised(ac.status), {"pass", "fail"}))
      out.push_back({"acceptance_criterion_invalid_status", at + ".status '" + ac.status + "' is not 'pass' or 'fail'",
                     "Set status to 'pass' or 'fail' (lowercase)."});
    if (blank(ac.evidence))
      out.push_back({"acceptance_criterion_missing_evidence", at + ".evidence is empty",
                     "Cite a file:line, command output, or failure description so the verification trail is "
                     "auditable."});
  }
}

void headlines_and_changes(const records::ReviewPayload& s, Violations& out) {
  // Going over the cap adds a single violation, however many items are too many. The loop below
  // still examines each item, including those past the cap.
  if (s.headline_findings.size() > kHeadlineCap)
    out.push_back({"headline_findings_over_cap",
                   "headline_findings has " + count_text(s.headline_findings.size()) + " items; the maximum is " +
                       count_text(kHeadlineCap),
                   "Curate the headline view: pick the " + count_text(kHeadlineCap) +
                       " highest-impact findings and leave the rest in code_quality_findings / security_findings."});
  for (std::size_t i = 0; i < s.headline_findings.size(); ++i) {
    const auto& headline = s.headline_findings.at(i);
    const std::string at = "headline_findings[" + count_text(i) + "]";
    // Headlines use their own tiers. The long-form findings take 'critical', 'warning' and 'info'
    // instead, so the two word lists are not interchangeable.
    if (!one_of(normalised(headline.severity), {"critical", "recommended", "optional"}))
      out.push_back({"headline_finding_invalid_severity",
                     at + ".severity '" + headline.severity + "' is not in the canonical 3-way set",
                     "Use one of: 'critical', 'recommended', 'optional' (lowercase, exact match)."});
    if (blank(headline.impact))
      out.push_back({"headline_finding_missing_impact", at + ".impact is empty",
                     "Provide a one-line stakeholder-language impact statement — what is wrong and why it matters."});
  }
  // Works in one direction: asking for changes needs at least one entry, while 'approve' with
  // entries passes. Those entries are still checked below, whatever the verdict.
  if (s.verdict == "request_changes" && s.required_changes.empty())
    out.push_back({"request_changes_missing_items", "verdict is 'request_changes' but required_changes is empty",
                   "Add at least one entry to required_changes naming the specific actionable change with a file "
                   "path. Or flip verdict to 'approve'."});
  for (std::size_t i = 0; i < s.required_changes.size(); ++i) {
    const auto& change = s.required_changes.at(i);
    const std::string at = "required_changes[" + count_text(i) + "]";
    if (blank(change.text))
      out.push_back({"required_change_missing_text", at + ".text is empty",
                     "Write a one-line actionable change with a file path."});
    // The group is optional, and the test for a value must come first because the dereference
    // relies on it. A group that is set but blank normalises to "" and is refused; leaving it
    // unset passes.
    if (change.severity_group && !one_of(normalised(*change.severity_group), {"blocking", "recommended"}))
      out.push_back({"required_change_invalid_severity_group",
                     at + ".severity_group '" + *change.severity_group + "' is not 'blocking' or 'recommended'",
                     "Omit severity_group, or set it to 'blocking' or 'recommended' (lowercase)."});
  }
}

// Searched anywhere in the lower-cased fix, so the entries must be lower case. The array size must
// equal the number of entries: a spare slot would hold an empty view, which find() matches in any
// text, and every fix would then read as a no-op.
constexpr std::array<std::string_view, 8> kNoOpPhrases = {
    "no action required", "no action needed", "no fix required", "no fix needed",
    "no change required", "no change needed", "not a violation", "not actionable"};

// Compared with the end of the fix after its closing full stops and semicolons are gone, so an
// entry ending in either would never match. A spare empty slot would match every ending here too.
constexpr std::array<std::string_view, 8> kConformityEndings = {"consistent with the existing codebase",
                                                                "consistent with the existing pattern",
                                                                "consistent with existing style",
                                                                "follows the existing style",
                                                                "follows existing pattern",
                                                                "matches the existing pattern",
                                                                "matches the existing style",
                                                                "matches existing style"};

// The trailing space is part of the match: it keeps "add " from matching "address" and "rename "
// from matching "renamed". A verb found here shows that a fix with a conformity ending still asks
// for work.
constexpr std::array<std::string_view, 13> kActionVerbs = {"rename ",    "extract ", "replace ", "remove ", "add ",
                                                           "introduce ", "delete ",  "split ",   "merge ",  "inline ",
                                                           "wrap ",      "hoist ",   "factor "};

}  // namespace

// Decides in two steps. A no-op phrase anywhere settles it at once, even beside an action verb.
// Otherwise the fix must end in a conformity phrase and contain no action verb: "Matches the
// existing style." gives true, "Rename it so it matches the existing style" gives false.
bool is_no_op_fix(std::string_view fix) {
  const std::string text = normalised(fix);
  for (const auto phrase : kNoOpPhrases)
    if (text.find(phrase) != std::string::npos) return true;
  // T is trimmed at its start already, so trimming only ever removes its end.
  std::string_view stripped = text;
  // Trimming white space can uncover punctuation and the reverse, so both repeat until a pass
  // changes nothing; starting at size + 1 forces the first pass. "matches existing style. ;" loses
  // the semicolon, then the space and the full stop, and the third pass ends the loop.
  for (std::size_t before = stripped.size() + 1; stripped.size() != before;) {
    before = stripped.size();
    stripped = trim_white_space(stripped);
    while (stripped.ends_with('.') || stripped.ends_with(';')) stripped.remove_suffix(1);
  }
  // A fix made up only of full stops and semicolons ends here and does not count as a no-op.
  if (stripped.empty()) return false;
  bool conformity = false;
  for (const auto ending : kConformityEndings) conformity = conformity || stripped.ends_with(ending);
  if (!conformity) return false;
  for (const auto verb : kActionVerbs)
    if (stripped.find(verb) != std::string_view::npos) return false;
  return true;
}

void validate_long_form_findings(std::string_view list_name, const std::vector<records::ReviewPayloadFinding>& findings,
                                 Violations& out) {
  // The name selects the wording only; the value is read from fix_or_remediation for both lists.
  // Any name other than "security_findings" gets "suggested_fix".
  const std::string field = list_name == "security_findings" ? "remediation" : "suggested_fix";
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const auto& finding = findings.at(i);
    const std::string at = std::string(list_name) + "[" + count_text(i) + "]";
    if (blank(finding.category))
      out.push_back({"long_form_finding_missing_category", at + ".category is empty",
                     "Use a short heading like 'Naming Conventions' or 'Path Traversal' that names the issue class."});
    if (!one_of(normalised(finding.severity), {"critical", "warning", "info"}))
      out.push_back({"long_form_finding_invalid_severity",
                     at + ".severity '" + finding.severity + "' is not in the canonical set",
                     "Use one of: 'critical', 'warning', 'info' (lowercase, exact match)."});
    if (blank(finding.file))
      out.push_back({"long_form_finding_missing_file", at + ".file is empty",
                     "Give a relative path so the intel pane and reader can find the evidence."});
    // Zero and negative numbers are refused, and 1 is the lowest line accepted. There is no upper
    // bound, as the file itself is not opened.
    if (finding.line < 1)
      out.push_back({"long_form_finding_invalid_line", at + ".line " + signed_text(finding.line) + " is below 1",
                     "Line numbers are 1-indexed; supply the actual line where the finding lives."});
    if (blank(finding.description))
      out.push_back({"long_form_finding_missing_description", at + ".description is empty",
                     "Describe what is wrong in one or two sentences."});
    // Blank is tested first because is_no_op_fix returns false for it. A finding thus gets at most
    // one violation about its fix.
    if (blank(finding.fix_or_remediation)) {
      out.push_back({"long_form_finding_missing_fix", at + "." + field + " is empty",
                     "Provide a concrete " + field + " so the implementer knows what to change."});
    } else if (is_no_op_fix(finding.fix_or_remediation)) {
      out.push_back({"long_form_finding_no_op_fix",
                     at + "." + field + " reads as a no-op ('no action required' / 'matches existing pattern')",
                     "If there's nothing to do, OMIT the finding entirely. If the issue is real, write a concrete " +
                         field +
                         " starting with an imperative verb (Rename / Extract / Replace / Remove / Add). "
                         "Observations that the code 'matches existing style' belong in the implementation review "
                         "notes, not the findings list."});
    }
  }
}

// The order of these calls is the order in which the agent reads its faults. All of them append to
// the same list, and none looks at what an earlier one found.
Violations validate_review_report(const records::ReviewPayload& submission) {
  Violations out;
  verdict_and_summary(submission, out);
  checks_and_criteria(submission, out);
  headlines_and_changes(submission, out);
  validate_long_form_findings("code_quality_findings", submission.code_quality_findings, out);
  validate_long_form_findings("security_findings", submission.security_findings, out);
  return out;
}

}  // namespace korvane::validators

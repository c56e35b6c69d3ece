// The document is assembled block by block in its order, never by searching
// the rendered text for a heading: a summary that quotes "## Headline
// Findings" cannot pull the decisions block into itself.
#include "mcp/content/review_document.h"

#include <optional>

#include "base/ascii_case.h"
#include "base/utf8.h"
#include "mcp/tools/markdown_cells.h"

namespace korvane::mcp {
namespace {

using records::ReviewPayload;
using records::ReviewPayloadFinding;

// Turns a structured review into one Markdown string. Both public functions end in render, which
// calls the block writers in a fixed order; each appends to the same string, so the order of calls
// is the order of the document. Each block writes its own blank lines, so moving or dropping one
// changes the spacing around its neighbours. Nothing is refused here: an unknown verdict or an
// empty text is rendered as it comes.
std::string trimmed(std::string_view text) { return std::string(trim_white_space(text)); }

// The callers add their own period or label after the text, so every final one is taken off first:
// " Leaks a handle.. " becomes "Leaks a handle". Other end marks, such as "?", stay.
std::string without_final_periods(std::string_view text) {
  std::string_view core = trim_white_space(text);
  while (core.ends_with('.')) core.remove_suffix(1);
  return std::string(core);
}

// The parts that only the stored document carries. A default-constructed value leaves both out,
// which is how render_review_markdown gets the plain body.
struct Blocks {
  std::optional<std::string> files_reviewed;
  std::vector<std::string> decisions;
};

void verdict_block(const ReviewPayload& review, std::string& out) {
  // The verdict is compared exactly, without trimming or case folding, so "Approve" takes the last
  // branch and is printed as given.
  const std::string label = review.verdict == "approve"           ? "APPROVE"
                            : review.verdict == "request_changes" ? "REQUEST CHANGES"
                                                                  : review.verdict;
  out += "## Verdict\n\n**Verdict:** " + label + "\n";
}

void summary_block(const ReviewPayload& review, std::string& out) { out += "\n" + trimmed(review.summary) + "\n\n"; }

void checks_block(const ReviewPayload& review, std::string& out) {
  out += "### Automated Checks\n\n| Check | Result | Details |\n|-------|--------|---------|\n";
  // A raw pipe in a name or detail would open another table column, hence the escaping. An absent
  // detail leaves an empty cell, and a review without checks still gets the table's header.
  for (const auto& check : review.automated_checks)
    out += "| " + escape_table_pipes(trimmed(check.name)) + " | " + ascii_upper(trimmed(check.result)) + " | " +
           escape_table_pipes(trimmed(check.detail.value_or(""))) + " |\n";
  out += "\n";
}

void criteria_block(const ReviewPayload& review, std::string& out) {
  std::size_t passed = 0;
  // The lines are gathered apart because the heading above them needs the final count: statuses "
  // Pass" and "partial" give "(1/2 passed)".
  std::string lines;
  for (const auto& ac : review.acceptance_criteria) {
    // Any status other than "pass", an empty one included, is shown as unchecked and FAIL.
    const bool pass = ascii_lower(trim_white_space(ac.status)) == "pass";
    passed += pass ? 1 : 0;
    lines += std::string(pass ? "- [x] " : "- [ ] ") + trimmed(ac.ac_id) + ": " + trimmed(ac.text) + " — " +
             (pass ? "PASS: " : "FAIL: ") + trimmed(ac.evidence) + "\n";
  }
  out += "### Acceptance Criteria (" + std::to_string(passed) + "/" +
         std::to_string(review.acceptance_criteria.size()) + " passed)\n\n" + lines + "\n";
}

void findings_block(const std::vector<ReviewPayloadFinding>& findings, std::string_view heading, std::string_view none,
                    std::string_view fix_label, std::string& out) {
  out.append(heading).append("\n\n");
  if (findings.empty()) {
    out.append(none).append("\n\n");
    return;
  }
  // Groups in the order of their first finding; categories compared exactly.
  std::vector<std::pair<std::string, std::vector<const ReviewPayloadFinding*>>> groups;
  for (const auto& finding : findings) {
    const std::string category = trimmed(finding.category);
    // A linear search keeps the groups in order of first appearance, which a sorted map would not:
    // categories B, A, B give B with two findings, then A with one.
    auto group = groups.begin();
    while (group != groups.end() && group->first != category) ++group;
    if (group == groups.end()) group = groups.insert(groups.end(), {category, {}});
    // The groups hold pointers into `findings`, which outlives them, so no finding is copied.
    group->second.push_back(&finding);
  }
  for (const auto& [category, members] : groups) {
    out += "#### " + category + "\n\n";
    for (const auto* finding : members)
      out += "- **" + ascii_upper(trimmed(finding->severity)) + ":** `" + trimmed(finding->file) + ":" +
             std::to_string(finding->line) + "` — " + without_final_periods(finding->description) + ". " +
             std::string(fix_label) + ": " + without_final_periods(finding->fix_or_remediation) + "\n";
    out += "\n";
  }
}

void decisions_block(const std::vector<std::string>& decisions, std::string& out) {
  // Unlike the findings blocks, an empty list writes neither heading nor placeholder.
  if (decisions.empty()) return;
  out += "### Decisions Made During Implementation\n\n";
  for (const auto& decision : decisions) out += "- " + decision + "\n";
  out += "\n";
}

void headlines_block(const ReviewPayload& review, std::string& out) {
  if (review.headline_findings.empty()) return;
  out += "## Headline Findings\n\n";
  for (const auto& headline : review.headline_findings) {
    out += "- **" + ascii_lower(trim_white_space(headline.severity)) + "** — " + without_final_periods(headline.impact);
    // An absent and a blank reference both end up empty here, so neither prints an empty pair of
    // backticks.
    const std::string source = trimmed(headline.source_ref.value_or(""));
    out += source.empty() ? ".\n" : ". See `" + source + "`.\n";
  }
  out += "\n";
}

void required_changes_block(const ReviewPayload& review, std::string& out) {
  out += "## Required Changes\n\n";
  if (review.required_changes.empty()) {
    out += "None.\n";
    return;
  }
  std::vector<std::string> blocking, recommended, ungrouped;
  for (const auto& change : review.required_changes) {
    const std::string group = ascii_lower(trim_white_space(change.severity_group.value_or("")));
    // A missing or unknown group falls into `ungrouped`, so no change is lost from the document.
    auto& into = group == "blocking" ? blocking : group == "recommended" ? recommended : ungrouped;
    into.push_back(trimmed(change.text));
  }
  for (const auto& [title, changes] :
       {std::pair{"**Blocking**", &blocking}, std::pair{"**Recommended**", &recommended}}) {
    if (changes->empty()) continue;
    out += std::string(title) + "\n\n";
    for (const auto& text : *changes) out += "- " + text + "\n";
    out += "\n";
  }
  // These follow the two titled groups without a title of their own; the blank line that ends each
  // group keeps them out of its list.
  for (const auto& text : ungrouped) out += "- " + text + "\n";
}

std::string render(const ReviewPayload& review, const Blocks& extra) {
  std::string out;
  verdict_block(review, out);
  // This line sits directly under the verdict; the newline that opens the summary block supplies
  // the blank line after it.
  if (extra.files_reviewed) out += *extra.files_reviewed + "\n";
  summary_block(review, out);
  checks_block(review, out);
  criteria_block(review, out);
  findings_block(review.code_quality_findings, "### Code Quality (Refactor Review)",
                 "No code quality issues found in changed files.", "Suggested fix", out);
  findings_block(review.security_findings, "### Security Assessment (Security Review)",
                 "No security issues found in changed files.", "Remediation", out);
  decisions_block(extra.decisions, out);
  headlines_block(review, out);
  required_changes_block(review, out);
  return out;
}

// Stands in for the one count that is missing when the other is given.
std::string count_text(std::int64_t count) { return count < 0 ? "?" : std::to_string(count); }

}  // namespace

std::string render_review_markdown(const ReviewPayload& review) { return render(review, {}); }

// The counts and decisions come from the parameters alone; render does not read the fields of the
// same names in `review`, so a caller that holds them there must pass them on. Counts 12 and -1
// give "12 files changed across ? phases", while two negative counts leave the line out.
std::string finalize_review_document(const ReviewPayload& review, std::int64_t files_reviewed_count,
                                     std::int64_t phases_reviewed_count, const std::vector<std::string>& decisions) {
  Blocks extra;
  if (files_reviewed_count >= 0 || phases_reviewed_count >= 0)
    extra.files_reviewed = "**Files reviewed:** " + count_text(files_reviewed_count) + " files changed across " +
                           count_text(phases_reviewed_count) + " phases";
  // Blank decisions are dropped here, so decisions_block can judge by the list being empty and no
  // heading stands over nothing.
  for (const auto& decision : decisions)
    if (auto text = trimmed(decision); !text.empty()) extra.decisions.push_back(std::move(text));
  return render(review, extra);
}

}  // namespace korvane::mcp

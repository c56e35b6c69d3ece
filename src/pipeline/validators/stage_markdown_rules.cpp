// Every index goes through checked access (.at, substr), so a fault is a throw
// the guard can catch, never undefined behaviour.
#include "pipeline/validators/stage_markdown_rules.h"

#include <string>

#include "base/ascii_case.h"
#include "pipeline/validators/markdown_lines.h"

namespace korvane::validators {
namespace {

using Lines = std::vector<std::string_view>;

std::string num(std::uint64_t value) { return std::to_string(value); }

// Gives "[1, 2, 3]", or "[]" for no numbers. The separator goes before each number except the
// first.
std::string number_list(const std::vector<std::uint32_t>& numbers) {
  std::string text = "[";
  for (std::size_t i = 0; i < numbers.size(); ++i) text += (i ? ", " : "") + num(numbers.at(i));
  return text + "]";
}

// The first line with text ends the check successfully. A missing heading and a section of blank
// lines both fall through to the same violation, which is why its message says "missing or empty".
void check_required_section(const Lines& lines, std::string_view heading, Violations& out) {
  if (const auto at = find_heading(lines, heading)) {
    const LineRange section = section_after(lines, *at);
    for (std::size_t i = section.begin; i < section.end; ++i)
      if (!is_blank(lines.at(i))) return;
  }
  const std::string text(heading);
  out.push_back({"missing_required_section", "Required section '" + text + "' is missing or empty",
                 "Add a '" + text + "' heading with at least one non-empty paragraph or bullet."});
}

// "- **Phase 1: x**" and "- Phase 2 — x" count; "* Phase 1", "- Phase one" do not.
bool is_phase_outcome_bullet(std::string_view line) {
  // "- **Phase 1: x**" loses "- ", then "**", which leaves "Phase 1: x**" with the digit at index
  // 6. White space is trimmed once more after the markers, so "- ** Phase 1" counts as well.
  std::string_view text = leading_trimmed(line);
  if (!text.starts_with("- ")) return false;
  text.remove_prefix(2);
  while (text.starts_with("**")) text.remove_prefix(2);
  text = leading_trimmed(text);
  // "Phase " is six characters long, so the size test must come before at(6); without it a bare "-
  // Phase " would throw and the guard would discard the whole evaluation. Only the first digit is
  // examined, so "Phase 12" counts too.
  return text.size() > 6 && text.starts_with("Phase ") && text.at(6) >= '0' && text.at(6) <= '9';
}

// A missing heading counts as zero outcomes, so a scope that declares phases without this section
// gets the count mismatch.
std::size_t count_phase_outcomes(const Lines& lines) {
  const auto at = find_heading(lines, "## Phase Outcomes");
  if (!at) return 0;
  const LineRange section = section_after(lines, *at);
  std::size_t count = 0;
  for (std::size_t i = section.begin; i < section.end; ++i)
    if (is_phase_outcome_bullet(lines.at(i))) ++count;
  return count;
}

// Adds at most one violation per phase: bullets are looked for only once the block is known to
// exist. The long_message flag changes the wording, not the rule.
void check_verification(const PhaseBlock& block, bool long_message, Violations& out) {
  const std::string n = num(block.number);
  if (!block_mentions(block, "**Verification:**")) {
    out.push_back({"phase_missing_verification_block",
                   "Phase " + n + " is missing a '**Verification:**' block" +
                       (long_message ? " (needs_architecture is false)" : ""),
                   "Add a '**Verification:**' block under ### Phase " + n + ": with at least one '- ' bullet."});
  } else if (!verification_has_bullets(block)) {
    out.push_back({"phase_missing_verification_bullets",
                   "Phase " + n + "'s '**Verification:**' block has no bullet items",
                   "List concrete checks under ### Phase " + n + ": '**Verification:**' as '- ...' bullets."});
  }
}

// A scope line is required of every phase. The blocks for files, verification and effort are
// required only when no architecture stage is going to follow.
void check_scope_block(const PhaseBlock& block, NeedsArchitecture needs_architecture, Violations& out) {
  const std::string n = num(block.number);
  if (!block_mentions(block, "**Scope:**"))
    out.push_back({"phase_missing_scope_block", "Phase " + n + " is missing a '**Scope:**' block",
                   "Add a '**Scope:** <one-line summary>' line under ### Phase " + n + ": ..."});
  // Unknown is treated like yes here, so a task with the flag unset is not asked for the extra
  // blocks.
  if (needs_architecture != NeedsArchitecture::no) return;
  if (!block_mentions(block, "**Files:**"))
    out.push_back({"phase_missing_files_block",
                   "Phase " + n + " is missing a '**Files:**' block (needs_architecture is false)",
                   "Add a '**Files:**' block under ### Phase " + n + ": listing the files to create or modify."});
  check_verification(block, true, out);
  if (!block_mentions(block, "**Estimated effort:**"))
    out.push_back({"phase_missing_estimated_effort_block",
                   "Phase " + n + " is missing a '**Estimated effort:**' block (needs_architecture is false)",
                   "Add a '**Estimated effort:** <Small|Medium|Large>' line under ### Phase " + n + ": ..."});
}

void scope_rules(std::string_view content, const StageCheckContext& context, Violations& out) {
  const Lines lines = content_lines(content);
  for (std::string_view heading : {"## What We're Building", "## Expected Outcome", "## Out of Scope"})
    check_required_section(lines, heading, out);
  // Without this heading the phase rules are skipped altogether, including the count comparison.
  // The three framing sections above have been checked by then.
  if (!find_heading(lines, "## Implementation Phases")) return;
  const auto blocks = extract_scope_phase_blocks(content);
  const std::size_t outcomes = count_phase_outcomes(lines);
  // Compares counts, not phase numbers: two outcome bullets against three phases is a mismatch,
  // while bullets for phases 1 and 2 satisfy phases 2 and 3. Zero on both sides passes.
  if (outcomes != blocks.size())
    out.push_back({"phase_outcomes_count_mismatch",
                   "## Phase Outcomes lists " + num(outcomes) + " bullet(s) but ## Implementation Phases declares " +
                       num(blocks.size()) + " phase(s)",
                   "Add or remove '- **Phase N: ...**' bullets in ## Phase Outcomes so the count matches the "
                   "number of ### Phase N: subsections."});
  for (const auto& block : blocks) check_scope_block(block, context.needs_architecture, out);
}

// A design without phase blocks passes, as there is nothing to loop over.
void design_rules(std::string_view content, Violations& out) {
  for (const auto& block : extract_phase_blocks(content)) check_verification(block, false, out);
}

void architecture_rules(std::string_view content, const StageCheckContext& context, Violations& out) {
  const auto blocks = extract_phase_blocks(content);
  // No phase blocks means no violations at all: the comparison with the scope's numbers is skipped
  // too.
  if (blocks.empty()) return;
  std::vector<std::uint32_t> numbers;
  for (const auto& block : blocks) {
    check_verification(block, false, out);
    numbers.push_back(block.number);
  }
  const auto& scope = context.scope_phase_numbers;
  // Compares the lists element by element, so order and repeats matter: [1, 3, 2] does not match
  // [1, 2, 3]. When the scope has no numbers, absent or empty, there is nothing to compare with
  // and the rule is skipped.
  if (scope && !scope->empty() && numbers != *scope)
    out.push_back({"phase_count_mismatch",
                   "Architecture phases " + number_list(numbers) + " do not match scope phases " + number_list(*scope),
                   "Make the architecture's ### Phase N: headings match the phase numbers declared in scope's "
                   "## Implementation Phases."});
}

void review_rules(std::string_view content, Violations& out) {
  const Lines lines = content_lines(content);
  // Either heading satisfies the rule, so the violation needs both to be absent.
  if (!find_heading(lines, "## Verdict") && !find_heading(lines, "## Summary"))
    out.push_back({"verdict_missing", "Review content is missing a '## Verdict' (or '## Summary') heading",
                   "Add a '## Verdict' heading. The review parser anchors on this heading."});
  if (!find_heading(lines, "## Required Changes"))
    out.push_back({"required_changes_missing", "Review content is missing a '## Required Changes' heading",
                   "Add a '## Required Changes' heading even if the review found no issues — leave it empty."});
  const auto at = find_heading(lines, "## Headline Findings");
  // The headline list is optional in the markdown. This return ends the function, so a rule that
  // does not depend on the list has to go above it.
  if (!at) return;
  std::vector<std::string_view> items;
  const LineRange section = section_after(lines, *at);
  for (std::size_t i = section.begin; i < section.end; ++i) {
    const std::string_view line = lines.at(i);
    if (line.size() < 2) continue;
    // Both bullet signs count here, unlike in the phase outcomes, but the line is not trimmed, so
    // an indented sub-bullet is no item of its own. A bare "- " becomes an empty item: it counts
    // towards the cap and is then reported for lacking a tier.
    if (line.starts_with("- ") || line.starts_with("* ")) items.push_back(line.substr(2));
  }
  if (items.size() > 5)
    out.push_back({"headline_findings_over_cap",
                   "'## Headline Findings' has " + num(items.size()) + " items; the maximum is 5",
                   "Curate the headline view: pick the 5 highest-impact findings and leave the rest in the "
                   "long-form passes (### Code Quality, ### Security, ### Performance)."});
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The tier may stand anywhere in the item and in any letter case, so "**Critical** — logins
    // fail" passes. Items are numbered from 1 in the message.
    const std::string lowered = ascii_lower(items.at(i));
    const bool tiered = lowered.find("critical") != std::string::npos ||
                        lowered.find("recommended") != std::string::npos ||
                        lowered.find("optional") != std::string::npos;
    if (!tiered)
      out.push_back({"headline_finding_missing_severity",
                     "'## Headline Findings' item " + num(i + 1) + " is missing a severity tier",
                     "Each item must declare one of: 'critical', 'recommended', 'optional' (lowercase, exact "
                     "match). Format: '- **critical** — <one-line business-language impact>'."});
  }
}

// Checks only that the two headings exist; the text under them is not looked at.
void release_rules(std::string_view content, Violations& out) {
  const Lines lines = content_lines(content);
  if (!find_heading(lines, "## Release Notes"))
    out.push_back({"release_missing_release_notes", "Release content is missing a '## Release Notes' heading",
                   "Add a '## Release Notes' heading. The body may be empty."});
  if (!find_heading(lines, "## Verification"))
    out.push_back({"release_missing_verification", "Release content is missing a '## Verification' heading",
                   "Add a '## Verification' heading capturing the post-merge checks."});
}

}  // namespace

NeedsArchitecture needs_architecture_from(const std::optional<bool>& flag) {
  if (!flag) return NeedsArchitecture::unknown;
  return *flag ? NeedsArchitecture::yes : NeedsArchitecture::no;
}

// Catches every exception type, not just those from checked access, so running out of memory while
// parsing gives the same violation. The evaluation runs before this function returns, which is
// what lets callers capture by reference.
Violations guard_stage_evaluation(const std::function<Violations()>& evaluation) {
  try {
    return evaluation();
  } catch (...) {
    return {{"validator_panic", "task.md validator panicked while parsing content",
             "Check the markdown for unbalanced delimiters or unusual control characters and retry."}};
  }
}

Violations validate_stage_markdown(std::string_view stage, std::string_view content, const StageCheckContext& context) {
  return guard_stage_evaluation([&] {
    // The list belongs to the lambda, so a throw destroys it along with whatever the rules had
    // already added.
    Violations out;
    if (stage == "scope")
      scope_rules(content, context, out);
    else if (stage == "design")
      design_rules(content, out);
    else if (stage == "architecture")
      architecture_rules(content, context, out);
    else if (stage == "review")
      review_rules(content, out);
    else if (stage == "release")
      release_rules(content, out);
    return out;
  });
}

}  // namespace korvane::validators

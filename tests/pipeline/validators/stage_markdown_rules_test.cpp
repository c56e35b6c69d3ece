// Stage documents, good and bad, with the violations each one gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "pipeline/validators/markdown_lines.h"
#include "pipeline/validators/stage_markdown_rules.h"
#include "pipeline/validators/validator_test_support.h"

namespace korvane::validators {
namespace {

using Lines = std::vector<std::string>;

// Holds the three sections a scope document must have, each with a line of content, so a row that
// appends to it can only fail on what it appends. The text ends in a newline, which lets the
// appended part begin with a heading at the start of a line.
const std::string kFraming =
    "## What We're Building\nA login.\n\n## Expected Outcome\n- users sign in\n\n## Out of Scope\nSSO.\n\n";

// Carries the four labels a phase needs when architecture is not needed, with a bullet directly
// under the verification label. Dropping a label or the bullet would make the row for a complete
// phase report a violation. It declares phase 1, so a document that uses it lists one outcome
// bullet for it.
const std::string kFullPhase1 =
    "### Phase 1: Form\n**Scope:** the form\n**Files:** src/a.ts\n**Verification:**\n- it renders\n"
    "**Estimated effort:** Small\n";

// Rows are filled by position, so the order of these members is part of the table's format; moving
// one means rewriting every row.
struct StageCase {
  const char* name;
  // Matched exactly, case included: with empty content "scope" gives three violations, while
  // "Scope", "implementation" and the empty name give none.
  std::string stage;
  std::string content;
  // Left as {} in rows that supply no scope phase numbers. An architecture document is then not
  // compared with anything, so a lone Phase 7 passes.
  StageCheckContext context;
  // The complete result in the order the validator reports it, as "code: message" lines. An empty
  // list means the document must pass.
  Lines expected;
};

// Sets only the architecture answer and leaves the scope numbers absent. The answer decides how
// much a scope phase must carry: with yes, a phase without labels is reported for its scope block
// alone; with no, the files, verification and estimated effort blocks are reported too.
StageCheckContext needs(NeedsArchitecture value) { return StageCheckContext{std::nullopt, value}; }
// Sets only the scope's phase numbers, for comparison with the headings of an architecture
// document. Order and repeats count: headings 2, 1 do not match scope numbers {1, 2}, while two
// headings that both read as 2 match {2, 2}.
StageCheckContext scope_numbers(std::vector<std::uint32_t> numbers) {
  return StageCheckContext{std::move(numbers), NeedsArchitecture::unknown};
}

// Some rows prove that a line is ignored by expecting no violation. In the row on phase heading
// forms, "Phase 2" and "Phase 02" give [2, 2], equal to the scope numbers. Had the word "two", the
// double space, the lower case, the fourth # or 4294967296 (one more than 32 bits can hold)
// counted as a phase, the lists would differ and the row would fail.
const std::vector<StageCase>& stage_cases() {
  // Built on the first call and kept, so the returned reference stays valid while the test loops
  // over it. Rows can be added anywhere, as none depends on another. Where a row's content ends a
  // block early, the bullet after that point is the real check: "- late bullet" stands under the
  // effort label, so phase 1 still has no verification bullet.
  static const std::vector<StageCase> cases = {
      {"implementation passes anything", "implementation", "garbage", {}, {}},
      {"upper-case Scope passes anything", "Scope", "", {}, {}},
      {"empty stage passes anything", "", "", {}, {}},
      {"framing without a phase plan passes",
       "scope",
       kFraming + "### Phase 1: x\n## Phase Outcomes\n- **Phase 1: y**\n- **Phase 2: z**\n",
       needs(NeedsArchitecture::no),
       {}},
      {"empty scope lacks all three sections",
       "scope",
       "",
       {},
       {"missing_required_section: Required section '## What We're Building' is missing or empty",
        "missing_required_section: Required section '## Expected Outcome' is missing or empty",
        "missing_required_section: Required section '## Out of Scope' is missing or empty"}},
      {"a heading followed by the next section is empty",
       "scope",
       "## What We're Building\n## Next\n## Expected Outcome\nx\n## Out of Scope\ny\n",
       {},
       {"missing_required_section: Required section '## What We're Building' is missing or empty"}},
      {"a sub-heading is content",
       "scope",
       "## What We're Building\n### Detail\n## Expected Outcome\nx\n## Out of Scope\ny\n",
       {},
       {}},
      {"only the first of two equal headings counts",
       "scope",
       "## What We're Building\n   \n## Expected Outcome\nx\n## Out of Scope\ny\n## What We're Building\ntext\n",
       {},
       {"missing_required_section: Required section '## What We're Building' is missing or empty"}},
      {"an indented heading is no heading",
       "scope",
       " ## What We're Building\nx\n## Expected Outcome\nx\n## Out of Scope\ny\n",
       {},
       {"missing_required_section: Required section '## What We're Building' is missing or empty"}},
      {"a longer heading is no heading",
       "scope",
       "## What We're Building Today\nx\n## Expected Outcome\nx\n## Out of Scope\ny\n",
       {},
       {"missing_required_section: Required section '## What We're Building' is missing or empty"}},
      {"phases without outcomes",
       "scope",
       kFraming + "## Implementation Phases\n### Phase 1: a\n**Scope:** a\n### Phase 2: b\n**Scope:** b\n",
       needs(NeedsArchitecture::yes),
       {"phase_outcomes_count_mismatch: ## Phase Outcomes lists 0 bullet(s) but ## Implementation Phases declares 2 "
        "phase(s)"}},
      {"outcome bullets of every counted form",
       "scope",
       kFraming + "## Implementation Phases\n### Phase 1: a\n**Scope:** a\n### Phase 2: b\n**Scope:** b\n"
                  "## Phase Outcomes\n- **Phase 1: Login works**\n  - Phase 2 — x\n* **Phase 3**\n- **Phase one**\n"
                  "- Phase: 1\n",
       needs(NeedsArchitecture::unknown),
       {}},
      {"scope block missing whatever needs_architecture is",
       "scope",
       kFraming + "## Implementation Phases\n### Phase 1: a\nno label\n## Phase Outcomes\n- Phase 1: a\n",
       needs(NeedsArchitecture::yes),
       {"phase_missing_scope_block: Phase 1 is missing a '**Scope:**' block"}},
      {"without architecture every label is asked for",
       "scope",
       kFraming + "## Implementation Phases\n### Phase 3: a\nno label\n## Phase Outcomes\n- Phase 3: a\n",
       needs(NeedsArchitecture::no),
       {"phase_missing_scope_block: Phase 3 is missing a '**Scope:**' block",
        "phase_missing_files_block: Phase 3 is missing a '**Files:**' block (needs_architecture is false)",
        "phase_missing_verification_block: Phase 3 is missing a '**Verification:**' block (needs_architecture is "
        "false)",
        "phase_missing_estimated_effort_block: Phase 3 is missing a '**Estimated effort:**' block "
        "(needs_architecture is false)"}},
      {"a complete phase without architecture passes",
       "scope",
       kFraming + "## Implementation Phases\nIntro.\n" + kFullPhase1 + "## Phase Outcomes\n- **Phase 1: Form**\n",
       needs(NeedsArchitecture::no),
       {}},
      {"verification followed by the next label has no bullets",
       "scope",
       kFraming + "## Implementation Phases\n### Phase 1: a\n**Scope:** a\n**Files:** f\n**Verification:**\n"
                  "**Estimated effort:** Small\n- late bullet\n## Phase Outcomes\n- Phase 1\n",
       needs(NeedsArchitecture::no),
       {"phase_missing_verification_bullets: Phase 1's '**Verification:**' block has no bullet items"}},
      {"an indented bullet after a blank line counts",
       "scope",
       kFraming + "## Implementation Phases\n### Phase 1: a\n**Scope:** a\n**Files:** f\n**Verification:**\n\n"
                  "  - run the tests\n**Estimated effort:** Large\n## Phase Outcomes\n- Phase 1\n",
       needs(NeedsArchitecture::no),
       {}},
      {"phases under a later section are not scope phases",
       "scope",
       kFraming + "## Implementation Phases\n" + kFullPhase1 +
           "## Notes\n### Phase 2: extra\n## Phase Outcomes\n- Phase 1\n",
       needs(NeedsArchitecture::no),
       {}},
      {"design phases need verification bullets",
       "design",
       "## Design\n### Phase 1: a\n**Verification:**\n- ok\n### Phase 2: b\ntext\n### Phase 3: c\n**Verification:**\n"
       "none\n## Other\n- a bullet of another section\n",
       {},
       {"phase_missing_verification_block: Phase 2 is missing a '**Verification:**' block",
        "phase_missing_verification_bullets: Phase 3's '**Verification:**' block has no bullet items"}},
      {"design blocks end at a section break",
       "design",
       "### Phase 1: a\n**Verification:**\n## Break\n- not in the block\n",
       {},
       {"phase_missing_verification_bullets: Phase 1's '**Verification:**' block has no bullet items"}},
      {"architecture phases fewer than the scope's",
       "architecture",
       "### Phase 1: a\n**Verification:**\n- x\n### Phase 2: b\n**Verification:**\n- y\n",
       scope_numbers({1, 2, 3}),
       {"phase_count_mismatch: Architecture phases [1, 2] do not match scope phases [1, 2, 3]"}},
      {"architecture phases out of order",
       "architecture",
       "### Phase 2: b\n**Verification:**\n- y\n### Phase 1: a\n**Verification:**\n- x\n",
       scope_numbers({1, 2}),
       {"phase_count_mismatch: Architecture phases [2, 1] do not match scope phases [1, 2]"}},
      {"architecture without phases passes", "architecture", "## Architecture\nprose\n", scope_numbers({1, 2}), {}},
      {"architecture without scope numbers compares nothing",
       "architecture",
       "### Phase 7: a\n**Verification:**\n- x\n",
       {},
       {}},
      {"the phase heading forms",
       "architecture",
       "### Phase 2: Build\n**Verification:**\n- a\n### Phase 02 — Build\n**Verification:**\n- b\n"
       "### Phase two\n### Phase  2\n### phase 2\n#### Phase 2\n### Phase 4294967296\n",
       scope_numbers({2, 2}),
       {}},
      {"review without its headings",
       "review",
       "## Verdict\n",
       {},
       {"required_changes_missing: Review content is missing a '## Required Changes' heading"}},
      {"summary stands for the verdict; lower case does not",
       "review",
       "## verdict\n## Summary\n## Required Changes\n",
       {},
       {}},
      {"review without verdict or summary",
       "review",
       "## verdict\n## Required Changes\n",
       {},
       {"verdict_missing: Review content is missing a '## Verdict' (or '## Summary') heading"}},
      {"six tiered headline items",
       "review",
       "## Verdict\n## Required Changes\n## Headline Findings\n- critical a\n- **Recommended** b\n* optional c\n"
       "- Users may lose work (CRITICAL)\n- critical e\n- critical f\n  - critical: indented, no item\n",
       {},
       {"headline_findings_over_cap: '## Headline Findings' has 6 items; the maximum is 5"}},
      {"untiered items are numbered from one",
       "review",
       "## Verdict\n## Required Changes\n## Headline Findings\n- critical a\n- \n-x\n- plain\n## Next\n- plain\n",
       {},
       {"headline_finding_missing_severity: '## Headline Findings' item 2 is missing a severity tier",
        "headline_finding_missing_severity: '## Headline Findings' item 3 is missing a severity tier"}},
      {"release with both headings, one with a trailing space",
       "release",
       "## Release Notes\n## Verification \n",
       {},
       {}},
      {"release without its headings",
       "release",
       "## Release notes\n### Verification\n",
       {},
       {"release_missing_release_notes: Release content is missing a '## Release Notes' heading",
        "release_missing_verification: Release content is missing a '## Verification' heading"}},
      {"carriage returns are part of no heading", "release", "## Release Notes\r\n## Verification\r\n", {}, {}},
  };
  return cases;
}

// Compares codes and messages only, since code_messages leaves the hint out; the hints have a test
// of their own below.
TEST(StageMarkdownRules, TableOfDocuments) {
  for (const auto& c : stage_cases()) {
    // Adds the row's name to a failure, as the loop reports the same source line for every row.
    SCOPED_TRACE(c.name);
    // Vectors are equal only with the same lines in the same order, so an extra violation fails
    // the row as surely as a missing one. A failed expectation does not end the loop, and the
    // remaining rows still run.
    EXPECT_EQ(code_messages(validate_stage_markdown(c.stage, c.content, c.context)), c.expected);
  }
}

// Each code's hint, exactly, from one document that breaks it.
TEST(StageMarkdownRules, HintsAreExact) {
  struct HintCase {
    std::string stage, content;
    // Matters to the scope rows for the files, verification and effort blocks, which are only
    // asked for when the answer is no.
    NeedsArchitecture needs;
    // The code picks one violation out of the document's result, and the hint is then compared
    // with that one alone.
    std::string code, hint;
  };
  // Each code has one row. Five rows share a document with a bare Phase 4, which breaks five rules
  // at once: it has no outcome bullet (0 against 1 phase) and none of the four labels. The numbers
  // 4 and 5 in the expected hints come from the phase headings, so a hint with a fixed number
  // would fail.
  const std::vector<HintCase> cases = {
      {"scope", "", NeedsArchitecture::yes, "missing_required_section",
       "Add a '## What We're Building' heading with at least one non-empty paragraph or bullet."},
      {"scope", kFraming + "## Implementation Phases\n### Phase 4: a\n", NeedsArchitecture::no,
       "phase_outcomes_count_mismatch",
       "Add or remove '- **Phase N: ...**' bullets in ## Phase Outcomes so the count matches the number of ### "
       "Phase N: subsections."},
      {"scope", kFraming + "## Implementation Phases\n### Phase 4: a\n", NeedsArchitecture::no,
       "phase_missing_scope_block", "Add a '**Scope:** <one-line summary>' line under ### Phase 4: ..."},
      {"scope", kFraming + "## Implementation Phases\n### Phase 4: a\n", NeedsArchitecture::no,
       "phase_missing_files_block",
       "Add a '**Files:**' block under ### Phase 4: listing the files to create or modify."},
      {"scope", kFraming + "## Implementation Phases\n### Phase 4: a\n", NeedsArchitecture::no,
       "phase_missing_verification_block",
       "Add a '**Verification:**' block under ### Phase 4: with at least one '- ' bullet."},
      {"scope", kFraming + "## Implementation Phases\n### Phase 4: a\n", NeedsArchitecture::no,
       "phase_missing_estimated_effort_block",
       "Add a '**Estimated effort:** <Small|Medium|Large>' line under ### Phase 4: ..."},
      {"design", "### Phase 5\n**Verification:**\n", NeedsArchitecture::no, "phase_missing_verification_bullets",
       "List concrete checks under ### Phase 5: '**Verification:**' as '- ...' bullets."},
      {"architecture", "### Phase 1\n**Verification:**\n- x\n", NeedsArchitecture::no, "phase_count_mismatch",
       "Make the architecture's ### Phase N: headings match the phase numbers declared in scope's ## "
       "Implementation Phases."},
      {"review", "", NeedsArchitecture::no, "verdict_missing",
       "Add a '## Verdict' heading. The review parser anchors on this heading."},
      {"review", "", NeedsArchitecture::no, "required_changes_missing",
       "Add a '## Required Changes' heading even if the review found no issues — leave it empty."},
      {"review", "## Headline Findings\n- 1\n- 2\n- 3\n- 4\n- 5\n- 6\n", NeedsArchitecture::no,
       "headline_findings_over_cap",
       "Curate the headline view: pick the 5 highest-impact findings and leave the rest in the long-form passes "
       "(### Code Quality, ### Security, ### Performance)."},
      {"review", "## Headline Findings\n- 1\n", NeedsArchitecture::no, "headline_finding_missing_severity",
       "Each item must declare one of: 'critical', 'recommended', 'optional' (lowercase, exact match). Format: '- "
       "**critical** — <one-line business-language impact>'."},
      {"release", "", NeedsArchitecture::no, "release_missing_release_notes",
       "Add a '## Release Notes' heading. The body may be empty."},
      {"release", "", NeedsArchitecture::no, "release_missing_verification",
       "Add a '## Verification' heading capturing the post-merge checks."},
  };
  for (const auto& c : cases) {
    // The code is enough to name the row, because no two rows share one.
    SCOPED_TRACE(c.code);
    // Every row gets scope phases 1 and 2. The architecture row relies on this: its document has
    // only Phase 1, so [1] against [1, 2] gives the count mismatch.
    StageCheckContext context{std::vector<std::uint32_t>{1, 2}, c.needs};
    const auto violations = validate_stage_markdown(c.stage, c.content, context);
    // Takes the first violation with the code. The empty scope document yields
    // missing_required_section three times, and the expected hint belongs to the first, the one
    // for "## What We're Building".
    const auto found =
        std::find_if(violations.begin(), violations.end(), [&](const RuleViolation& v) { return v.code == c.code; });
    // Has to be an assertion that ends the test: with no match, found is the end iterator and the
    // next line must not dereference it.
    ASSERT_NE(found, violations.end());
    EXPECT_EQ(found->hint, c.hint);
  }
}

// The guard turns an exception into an ordinary result, so a caller gets a list of violations in
// either case.
TEST(StageMarkdownRules, AnInternalFaultBecomesTheOnePanicViolation) {
  // Compared as whole violations, hint included, unlike the table above.
  const Violations expected = {
      {"validator_panic", "task.md validator panicked while parsing content",
       "Check the markdown for unbalanced delimiters or unusual control characters and retry."}};
  // The lambda names its return type because a braced list alone gives the compiler nothing to
  // deduce it from.
  EXPECT_EQ(guard_stage_evaluation([]() -> Violations {
              // One violation is already collected when the fault comes. It must not appear in the
              // result: the panic violation replaces partial findings and is not added to them.
              Violations collected = {{"a", "b", "c"}};
              return {collected.at(5)};  // checked access: an out-of-range index throws
            }),
            expected);
  // A different exception type gives the same violation, and its text "boom" does not reach the
  // message. The return type is spelled out since a body that only throws would deduce void.
  EXPECT_EQ(guard_stage_evaluation([]() -> Violations { throw std::runtime_error("boom"); }), expected);
  // Without a fault the evaluation's own result comes through, here an empty list.
  EXPECT_TRUE(guard_stage_evaluation([] { return Violations{}; }).empty());
}

TEST(StageMarkdownRules, ScopePhaseNumbersComeFromThePhaseSectionOnly) {
  // The same phase numbers appear in two sections, so a count or list that reads too far shows at
  // once.
  const std::string body =
      "## Implementation Phases\n### Phase 1: a\n### Phase 2: b\n## Architecture\n"
      "### Phase 1: a\n### Phase 2: b\n### Phase 3: c\n";
  // Reading stops at "## Architecture"; otherwise the result would be 1, 2, 1, 2, 3.
  EXPECT_EQ(scope_phase_numbers(body), (std::vector<std::uint32_t>{1, 2}));
  // Block extraction does not look at sections: 2 blocks from the plan and 3 from the architecture
  // make 5. A caller that wants one section's phases has to narrow the text first.
  EXPECT_EQ(extract_phase_blocks(body).size(), 5u);
  // Phases outside the plan's section do not stand in for it.
  EXPECT_EQ(scope_phase_numbers("## Architecture\n### Phase 1: a\n"), std::nullopt);
  // A section without phases gives no value rather than an empty list, the same answer as for a
  // missing section.
  EXPECT_EQ(scope_phase_numbers("## Implementation Phases\nnone yet\n"), std::nullopt);
}

TEST(StageMarkdownRules, LineModel) {
  // Empty content has no lines at all, not one empty line.
  EXPECT_TRUE(content_lines("").empty());
  // The carriage return goes with the line end, so CRLF documents match the same headings. The
  // last newline closes "b" and does not open a third line.
  EXPECT_EQ(content_lines("a\r\nb\n"), (std::vector<std::string_view>{"a", "b"}));
  // The second newline ends a blank line, which is kept.
  EXPECT_EQ(content_lines("a\n\n"), (std::vector<std::string_view>{"a", ""}));
  // The heading may stand on any line, and spaces or tabs after it are ignored.
  EXPECT_TRUE(has_heading_line("x\n## Design \t\n", "## Design"));
  // A no-break space at the end is ignored as well, though it is not ASCII white space.
  EXPECT_TRUE(has_heading_line("## Design\u00a0\n", "## Design"));
  // Neither a deeper level nor a longer title matches, so the search is for the whole line and not
  // for a substring or prefix.
  EXPECT_FALSE(has_heading_line("### Design notes\n## Design System\n", "## Design"));
  EXPECT_TRUE(is_section_break("## x"));
  // The two # signs need a space after them; neither the bare marks nor "##x" end a section.
  EXPECT_FALSE(is_section_break("##"));
  EXPECT_FALSE(is_section_break("##x"));
  // Indentation disqualifies a section heading, in line with the table's row on an indented
  // heading.
  EXPECT_FALSE(is_section_break(" ## x"));
  // A third # is no break, which keeps a phase heading inside the section that holds it.
  EXPECT_FALSE(is_section_break("### x"));
  // The largest 32-bit value is still read, while the table shows one more is not taken as a
  // phase. Unlike a section heading, a phase heading may be indented, and it needs neither colon
  // nor title.
  EXPECT_EQ(phase_heading_number("  ### Phase 4294967295"), 4294967295u);
}

}  // namespace
}  // namespace korvane::validators

// The fixed parts of the review documents (the continuous reviews and the two task sub-reviews): front matter, title, headings in order,
// and the sentences and markers the review tools and renderer rely on.
#include <gtest/gtest.h>

#include "agent_document_text.h"

namespace korvane::agent_docs {
namespace {

using testing::DocumentFragments;

// Each row gives the role, the complete front matter, the title and the ordered fragments. The
// front matter is compared as a whole list, so an added, missing or reordered line fails, and
// raising a prompt_version means editing its row. Long descriptions are split into adjacent string
// literals that join into one line; a comma between them would make two expected lines, and a
// comma lost between two fragments would fuse them into one. The two task sub-reviews hold only a
// prompt_version line, which agrees with their empty model and effort in the role table of the
// model test.
const DocumentFragments kReviewDocuments[] = {
    {"refactor-reviewer",
     {"prompt_version: 2"},
     "Refactor Reviewer Agent",
     {"## Context", "## Focus Areas", "### 1. Naming Conventions", "### 2. Dead Code", "### 3. Duplicate Logic",
      "### 4. Missing Abstractions", "### 5. Over-Engineering", "### 6. Test Quality", "## Exclusions", "KOR-76",
      "## Instructions", "### 1. Identify Changed Files and Added Lines",
      "`git diff --name-only HEAD~{number-of-phase-commits}..HEAD`", "### 2. Read Each Changed File",
      "### 3. Analyze Each Focus Area", "**CRITICAL**", "**WARNING**", "**INFO**", "### 4. Output Findings",
      "`korvane_update_stage_content`", "`\"review\"`",
      "\"Code quality review: {N} findings ({critical} critical, {warning} warnings, {info} info)\"",
      "### Findings Output Format", "### Code Quality (Refactor Review)", "- **WARNING:** `",
      "No code quality issues found in changed files.", "## Rules", "### Operating Principles",
      "**Think before writing.**", "**Simplicity first.**", "**Surgical changes.**", "**Verify against goals.**",
      "Do not use emoji in any output", "Do not use exclamation marks in any output"}},
    {"security-reviewer",
     {"prompt_version: 2"},
     "Security Reviewer Agent",
     {"## Context", "## Focus Areas", "### 1. Command Injection", "### 2. Path Traversal",
      "### 3. Cross-Site Scripting (XSS)", "### 4. Data Exposure", "`.korvane/config.yaml`",
      "### 5. Unsafe Deserialization", "### 6. Auth/AuthZ Boundaries", "## Exclusions", "KOR-75", "## Instructions",
      "### 1. Identify Changed Files", "### 2. Read Each Changed File", "### 3. Analyze Each Focus Area",
      "**CRITICAL**", "**WARNING**", "**INFO**", "### 4. Output Findings", "`korvane_update_stage_content`",
      "`\"review\"`", "\"Security review: {N} findings ({critical} critical, {warning} warnings, {info} info)\"",
      "### Findings Output Format", "### Security Assessment (Security Review)",
      "No security issues found in changed files.", "## Rules", "### Operating Principles",
      "**Think before writing.**", "**Simplicity first.**", "**Surgical changes.**", "**Verify against goals.**",
      "Do not use emoji in any output", "Do not use exclamation marks in any output"}},
    {"matrix-curator",
     {"name: matrix-curator",
      "description: Discovers and maintains the review area axis of the lens-by-area taxonomy from the "
      "codebase, favoring stable identities over churn, and submits it through korvane_submit_taxonomy.",
      "prompt_version: 1", "model: sonnet", "effort: medium"},
     "Lens-by-Area Taxonomy Curator",
     {"## What you curate, and what you do not", "`security`, `performance`, `architecture`, `refactor`",
      "## Your one job each run", "`korvane_get_curator_context`", "`korvane_submit_taxonomy`",
      "## Granularity", "## Stability is the priority", "`status: \"retired\"`", "`status: \"active\"`",
      "## Lens exclusions", "`excludedLenses`", "## Submitting", "`key`", "`name`", "`description`", "`paths`",
      "`status`", "`excludedLenses`", "`reason`", "## Rules", "never write `taxonomy.json`"}},
    {"review-harness",
     {"name: review-harness",
      "description: The shared, lens-agnostic workflow every automated code review runs through — resolve "
      "scope, respect remembered decisions, re-validate prior open findings first, then hunt for new ones, "
      "and report only through the validated ledger tools.",
      "prompt_version: 2", "model: opus", "effort: medium"},
     "Shared Review Harness",
     {"appended below", "## Load Your Working Context First", "`korvane_get_review_context`", "`review_id`",
      "**Project profile.**", "**Project rules.**", "**Remembered decisions.**", "**Prior open findings.**",
      "**Suppressed findings.**", "## Your workflow, in order", "`korvane_report_validation_outcome`",
      "`confirmed`", "`not_reproduced`", "`korvane_report_finding`", "`assertion`", "`rationale`", "SUPPRESSED",
      "`korvane_complete_review_run`", "## The four tools, and nothing else", "`.korvane/reviews/`",
      "## Generic review head", "## Rules"}},
    {"review-security",
     {"name: review-security",
      "description: Security lens head — layers stack-agnostic trust-boundary and vulnerability-class "
      "heuristics on top of the shared review harness.",
      "prompt_version: 1", "model: opus", "effort: high"},
     "Lens focus: security",
     {"Review this scope as a security specialist", "is already defined above",
      "## Ground yourself in this project first", "## Vulnerability classes to work through",
      "## How to weigh a finding", "Report each issue once"}},
    {"review-performance",
     {"name: review-performance",
      "description: Performance lens head — layers stack-agnostic work, allocation, resource-lifetime, and "
      "concurrency heuristics on top of the shared review harness.",
      "prompt_version: 1", "model: sonnet", "effort: high"},
     "Lens focus: performance",
     {"Review this scope as a performance specialist", "is already defined above",
      "## Ground yourself in this project first", "## What to look for", "## How to weigh a finding",
      "Report each issue once"}},
    {"review-architecture",
     {"name: review-architecture",
      "description: Architecture lens head — layers stack-agnostic boundary, ownership, and coupling "
      "heuristics on top of the shared review harness.",
      "prompt_version: 1", "model: opus", "effort: high"},
     "Lens focus: architecture",
     {"Review this scope as an architecture specialist", "is already defined above",
      "## Ground yourself in this project first", "## What to look for", "## How to weigh a finding",
      "Report each issue once"}},
    {"review-refactor",
     {"name: review-refactor",
      "description: Refactor lens head — layers stack-agnostic duplication, dead-code, naming, and "
      "simplification heuristics on top of the shared review harness.",
      "prompt_version: 1", "model: sonnet", "effort: medium"},
     "Lens focus: refactor",
     {"Review this scope as a code-quality specialist", "is already defined above",
      "## Ground yourself in this project first", "## What to look for", "## How to weigh a finding",
      "Report each issue once"}},
    {"review-planner",
     {"name: review-planner",
      "description: Review planner head — turns a builder's freeform review request into one structured, "
      "validated plan (scope + lenses + restatement) submitted through korvane_submit_review_plan.",
      "prompt_version: 1", "model: sonnet", "effort: low"},
     "Review planner",
     {"## What you produce", "`korvane_submit_review_plan`", "`cell`", "`release`", "`timeWindow`", "`paths`",
      "`freeform`", "`lenses`", "`restatement`", "## How you work", "`korvane_get_review_planner_context`",
      "`planId`", R"({"kind": "freeform", "description": ")", R"({"kind": "cell", "lens": "security", "area": "<area-key>"})",
      R"({"kind": "release", "release": "<tag>"})", "## Rules", "Never start a review."}},
    {"review-summary",
     {"name: review-summary",
      "description: One-shot summariser that turns a settled multi-lens review's merged findings into a "
      "short, plain-language report opener a non-technical reader can scan in seconds.",
      "prompt_version: 1", "model: sonnet", "effort: medium"},
     "Review report summariser",
     {"## What to write", "Codebase health this week:", "no exclamation marks", "## How to submit",
      "`korvane_submit_review_report`", "`review_id`", "`summary`"}},
};

// The search moves forward only: each fragment must start at or after the end of the one before. A
// fragment listed twice therefore needs two separate occurrences. In the matrix-curator row
// `excludedLenses` appears under the exclusions heading and again among the submitted fields, so
// one mention in the document is not enough. When rewording a document, keep these strings
// unchanged and in this sequence; text between them is free to change. When moving a section, move
// its fragments in the row too, or the test reports them as out of order.
TEST(ReviewAgentDocuments, HoldTheirFixedFragmentsInOrder) {
  // A missing document ends only the helper's own call, because its ASSERT returns from that
  // function, so the remaining rows are still checked. A missing fragment leaves the search
  // position where it was, and the following ones are still looked for from there. Within this
  // namespace `testing::` means the project's helper namespace, so GoogleTest's own names need the
  // leading `::`.
  for (const DocumentFragments& document : kReviewDocuments) testing::expect_fragments(document);
}

// The fragment rows can only prove that something is present; an extra section in a lens document
// would pass them. This test covers the absence. The rules belong to the shared harness, whose row
// requires a "## Rules" heading and the words "appended below", while the lens rows require "is
// already defined above". A second rules section in a lens document would compete with the shared
// one.
TEST(ReviewAgentDocuments, LensHeadsHaveNoRulesSection) {
  // The roles are written out by hand, so a new lens document is not covered until it is added
  // here. It also needs a row in the table above and, to have its body checked, an entry in the
  // lens list of the model test.
  for (std::string_view role : {"review-security", "review-performance", "review-architecture", "review-refactor"}) {
    const auto text = builtin_agent_document(role);
    // Guards the dereference below. It returns from the test itself, so the lenses after a missing
    // document are not checked in that run.
    ASSERT_TRUE(text.has_value());
    // The line feeds on both sides limit the match to a whole line: "### Rules" or "## Rules for
    // findings" would not count. The search runs over the raw text, so such a line inside a fenced
    // code block would fail too.
    EXPECT_EQ(text->find("\n## Rules\n"), std::string_view::npos) << role;
  }
}

}  // namespace
}  // namespace korvane::agent_docs

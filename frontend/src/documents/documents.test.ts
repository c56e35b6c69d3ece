// Stage document parsing: sections, bold fields, digests, the review view model and the phase plan.
import { describe, expect, it } from "vitest";
import { driftNotice, loopBackActive, phaseCommitBlocked, phaseFeedback } from "../tasks/eventDerivations";
import type { TaskEvent, TaskRecord } from "../tasks/types";
import { architectureDigest } from "./architecture";
import { phaseOutcomes, plannedPhases } from "./phasePlan";
import { parseFinding, reviewFromMarkdown, reviewFromPayload, verdictKind } from "./review";
import { boldField, bulletItems, findSection, firstParagraph, hasFullScope, parseSections } from "./sections";

const md = (...lines: string[]) => lines.join("\n");
const outline = (text: string) =>
  parseSections(text).map((s) => [
    s.level,
    s.heading,
    s.content,
    s.subsections.map((sub) => [sub.heading, sub.content]),
  ]);

describe("parseSections", () => {
  it.each([
    [
      "only ### headings become top-level sections of level 3",
      md("### One", "a", "### Two", "b"),
      [
        [3, "One", "a", []],
        [3, "Two", "b", []],
      ],
    ],
    [
      "text after the title and before the first ## is in no section",
      md("# Title", "intro", "## Goal", "  g  ", "", "### Detail", "d", "#### deeper", "e"),
      [[2, "Goal", "g", [["Detail", "d\n#### deeper\ne"]]]],
    ],
    [
      "a ### before any ## is kept nowhere, nor its text",
      md("### Early", "lost", "## Real", "kept"),
      [[2, "Real", "kept", []]],
    ],
    [
      "a title ends the current section",
      md("## A", "a", "# Next", "lost", "## B", "b"),
      [
        [2, "A", "a", []],
        [2, "B", "b", []],
      ],
    ],
    ["an empty document", "", []],
  ])("%s", (_, text, expected) => {
    expect(outline(text)).toEqual(expected);
  });
});

describe("small readers", () => {
  it.each([
    [md("**Scope:** first", "second", "**Next:** other"), "scope", "first\nsecond"],
    [md("intro", "**SCOPE:**", "  line", "", "**Other:** x"), "Scope", "line"],
    [md("**Scope:**", "**Other:** x"), "Scope", null],
    [md("**Scope**: not bold-colon"), "Scope", null],
  ])("boldField(%j, %s) = %j", (text, label, value) => {
    expect(boldField(text, label)).toBe(value);
  });

  it("reads first paragraphs and bullets", () => {
    expect(firstParagraph("  one\ntwo\n\nthree")).toBe("one\ntwo");
    expect(firstParagraph("   ")).toBeNull();
    expect(bulletItems(md("- a", "* b", "-c", "  -   d  ", "- ", "text"))).toEqual(["a", "b", "d"]);
  });

  it("finds a section by name, else a subsection of it", () => {
    const sections = parseSections(md("## Overview", "### Key Decisions", "- x", "## Security Review", "s"));
    expect(findSection(sections, "security")?.heading).toBe("Security Review");
    expect(findSection(sections, "nothing", "key decisions")?.heading).toBe("Key Decisions");
    expect(findSection(sections, "absent")).toBeNull();
  });

  it.each([
    [md("## Requirements", "r"), true],
    [md("## Acceptance Criteria", "r"), true],
    [md("## Proposed Implementation Phases", "r"), true],
    [md("## requirements", "r"), false],
    [md("## Summary", "### Requirements"), false],
  ])("hasFullScope(%j) = %s", (text, full) => {
    expect(hasFullScope(parseSections(text))).toBe(full);
  });
});

describe("verdictKind", () => {
  it.each([
    ["APPROVE", "approve"],
    ["I approve this", "approve"],
    ["REQUEST CHANGES", "request_changes"],
    ["request  changes please", "request_changes"],
    ["RequestChanges", "request_changes"],
    ["PASS with notes", "approve"],
    ["fail: tests", "request_changes"],
    ["Looks fine", null],
    ["", null],
    [null, null],
  ])("%j → %s", (text, kind) => {
    expect(verdictKind(text)).toBe(kind);
  });
});

describe("architectureDigest", () => {
  it("collects the summary, risk flags in their order, and decisions", () => {
    const sections = parseSections(
      md(
        "## Summary",
        "A layered design.",
        "",
        "More.",
        "## Risks",
        "FAIL: no rollback",
        "## Required Changes",
        "- add a migration",
        "## Security",
        "FAIL: tokens logged",
        "- rotate keys",
        "## Performance",
        "fail: N+1 queries",
        "- cache the list",
        "### Key Decisions",
        "- use SQLite",
      ),
    );
    const digest = architectureDigest(sections);
    expect(digest.summary).toBe("A layered design.");
    expect(digest.riskFlags.map((f) => [f.severity, f.description, f.sourceSection])).toEqual([
      ["high", "no rollback", "Risks"],
      ["high", "tokens logged", "Security"],
      ["high", "N+1 queries", "Performance"],
      ["high", "add a migration", "Required Changes"],
      ["high", "rotate keys", "Security"],
      ["medium", "cache the list", "Performance"],
    ]);
    expect(digest.decisions).toEqual([{ text: "use SQLite" }]);
  });
});

describe("reviewFromMarkdown", () => {
  it.each([
    [
      md("## Verdict", "**Verdict:** REQUEST CHANGES", "", "Tests are missing for the parser."),
      "REQUEST CHANGES",
      "request_changes",
      "Tests are missing for the parser.",
    ],
    [md("## Summary", "PASS. Everything holds up. Ship it."), "PASS.", "approve", "Everything holds up. Ship it."],
    [md("## Verdict", "Approve without comment"), "Approve without comment", "approve", null],
    [
      md(
        "## Overview",
        "### Verdict",
        "**Verdict:** APPROVE",
        "**Confidence:** high",
        "",
        "#### not this",
        "",
        "Solid work.",
      ),
      "APPROVE",
      "approve",
      "Solid work.",
    ],
    [md("## Notes", "nothing"), null, null, null],
  ])("verdict of %j", (text, verdict, kind, rationale) => {
    const review = reviewFromMarkdown(text);
    expect([review.verdict, review.verdictKind, review.rationale]).toEqual([verdict, kind, rationale]);
  });

  it("reads the checks table and acceptance criteria of the verdict section", () => {
    const review = reviewFromMarkdown(
      md(
        "## Verdict",
        "APPROVE.",
        "### Automated Checks",
        "| Check | Result | Detail |",
        "|---|:---:|---|",
        "| build | PASS | 12 s |",
        "| | PASS | nameless |",
        "| lint | FAIL - 3 errors | |",
        "| e2e | skipped | |",
        "after the table",
        "| stray | PASS | x |",
        "### Acceptance Criteria (3/5 passed)",
      ),
    );
    expect(review.checks).toEqual([
      { name: "build", status: "pass", detail: "12 s" },
      { name: "lint", status: "fail", detail: null },
      { name: "e2e", status: "unreported", detail: null },
    ]);
    expect(review.acceptanceCriteriaSummary).toEqual({ checked: 3, total: 5, items: [] });
  });

  it("counts checkbox criteria, stripping numbers and verdict tails", () => {
    const review = reviewFromMarkdown(
      md(
        "## Review",
        "### Acceptance criteria",
        "- [x] AC-1: saves drafts — PASS (see test)",
        "* [ ] AC-2: exports PDF — FAIL",
        "- [X] works offline",
      ),
    );
    expect(review.acceptanceCriteriaSummary).toEqual({
      checked: 2,
      total: 3,
      items: [
        { checked: true, text: "saves drafts" },
        { checked: false, text: "exports PDF" },
        { checked: true, text: "works offline" },
      ],
    });
  });

  it("keeps the first five headline findings and splits them by severity", () => {
    const review = reviewFromMarkdown(
      md(
        "## Headline Findings",
        "- **Critical** Data loss on save. See `store.ts:40`.",
        "- Recommended: add retries",
        "- **optional** rename x",
        "- plain observation",
        "- critical — race in flush See `flush.ts:9` for the details.",
        "- sixth is dropped",
      ),
    );
    expect(review.mustAddress).toEqual([
      { severity: "critical", impact: "Data loss on save", sourceRef: "store.ts:40" },
      { severity: "critical", impact: "race in flush", sourceRef: "flush.ts:9" },
    ]);
    expect(review.suggestions.map((f) => [f.severity, f.impact])).toEqual([
      ["recommended", "add retries"],
      ["optional", "rename x"],
      ["recommended", "plain observation"],
    ]);
  });

  it("drops a required change naming a file position that a tagged code-quality finding names", () => {
    const review = reviewFromMarkdown(
      md(
        "## Required Changes",
        "1. Fix the null dereference in parser.ts:88",
        "2. Add a changelog entry",
        "## Performance",
        "- the list re-renders on every keystroke",
        "## Code Quality",
        "- **CRITICAL**: parser.ts:88 dereferences a null token",
        "- WARNING: long function in view.tsx",
        "- not tagged",
      ),
    );
    expect(review.requiredChanges).toEqual([
      { text: "Fix the null dereference in parser.ts:88", sourceSection: "Required Changes" },
      { text: "Add a changelog entry", sourceSection: "Required Changes" },
    ]);
    expect(review.mustAddress.map((f) => [f.impact, f.sourceRef])).toEqual([
      ["Add a changelog entry", null],
      ["parser.ts:88 dereferences a null token", "Code Quality"],
    ]);
    expect(review.suggestions.map((f) => f.impact)).toEqual([
      "the list re-renders on every keystroke",
      "long function in view.tsx",
    ]);
    expect(review.fullReport.map((s) => s.heading)).toEqual(["Required Changes", "Performance", "Code Quality"]);
  });

  it.each([
    ["**Critical** leak", { severity: "critical", impact: "leak", sourceRef: null }],
    ["Optional: tidy up. See `a.ts`", { severity: "optional", impact: "tidy up", sourceRef: "a.ts" }],
    [":: — just words", { severity: "recommended", impact: "just words", sourceRef: null }],
  ])("parseFinding(%j)", (bullet, finding) => {
    expect(parseFinding(bullet)).toEqual(finding);
  });
});

describe("reviewFromPayload", () => {
  it("maps the structured report without limits", () => {
    const review = reviewFromPayload(
      {
        verdict: "request_changes",
        summary: "  Needs work  ",
        automatedChecks: [
          { name: "build", result: "pass" },
          { name: "lint", result: "skipped", detail: "off" },
        ],
        acceptanceCriteria: [
          { text: "a", status: "pass" },
          { text: "b", status: "fail" },
        ],
        requiredChanges: [{ text: "fix", severityGroup: "blocking" }, { text: "doc" }],
        headlineFindings: Array.from({ length: 7 }, (_, i) => ({
          severity: i % 2 ? "critical" : "minor",
          impact: `f${i}`,
        })),
        decisions: ["keep API", { text: "drop cache" }],
      },
      md("## Notes", "n", "## Random", "r"),
    );
    expect(review).toMatchObject({
      verdict: "REQUEST CHANGES",
      verdictKind: "request_changes",
      rationale: "Needs work",
      checks: [
        { name: "build", status: "pass", detail: null },
        { name: "lint", status: "unreported", detail: "off" },
      ],
      acceptanceCriteriaSummary: { checked: 1, total: 2 },
      requiredChanges: [
        { text: "fix", sourceSection: "blocking" },
        { text: "doc", sourceSection: "" },
      ],
      decisions: [{ text: "keep API" }, { text: "drop cache" }],
    });
    expect(review.mustAddress).toHaveLength(3);
    expect(review.suggestions.map((f) => f.severity)).toEqual([
      "recommended",
      "recommended",
      "recommended",
      "recommended",
    ]);
    expect(review.fullReport.map((s) => s.heading)).toEqual(["Notes"]);
    expect(reviewFromPayload({ verdict: "approve", summary: " " }, "")).toMatchObject({
      verdict: "APPROVE",
      rationale: null,
      acceptanceCriteriaSummary: null,
    });
  });
});

describe("phase plan", () => {
  it("reads phases with goals and verification, filled in from phase sections elsewhere", () => {
    const sections = parseSections(
      md(
        "## Implementation Phases",
        "### Phase 1: Parser",
        "**Scope:** tokenise input",
        "**Verification:**",
        "- [ ] unit tests pass",
        "* fuzz for a minute",
        "### Phase 2: Views",
        "### Notes",
        "## Phase Details",
        "### Phase 2: Views again",
        "Build the list view.",
        "**Verification:**",
        "- [x] renders 1000 rows",
        "### Phase 1: Parser",
        "**Verification:**",
        "- ignored, phase 1 has its own",
        "## Phase Outcomes",
        "- **Phase 1: Parser** — done in two commits",
        "- Phase 2 – views shipped",
        "- Phase 3: ",
        "* not a phase",
      ),
    );
    expect(plannedPhases(sections)).toEqual([
      {
        number: 1,
        title: "Parser",
        scope: "**Scope:** tokenise input\n**Verification:**\n- [ ] unit tests pass\n* fuzz for a minute",
        goals: "tokenise input",
        acceptanceCriteria: ["unit tests pass", "fuzz for a minute"],
      },
      {
        number: 2,
        title: "Views",
        scope: "",
        goals: "Build the list view.\n**Verification:**\n- [x] renders 1000 rows",
        acceptanceCriteria: ["renders 1000 rows"],
      },
    ]);
    expect([...phaseOutcomes(sections)]).toEqual([
      [1, "done in two commits"],
      [2, "views shipped"],
    ]);
    expect(plannedPhases(parseSections(md("## Plan", "### Phase 1: x")))).toEqual([]);
  });
});

describe("event-log derivations", () => {
  const task = (events: TaskEvent[], fields: Partial<TaskRecord> = {}): TaskRecord => ({
    id: "t",
    title: "t",
    status: "active",
    stage: "implementation",
    events,
    ...fields,
  });

  it.each([
    ["no history", [], [], false],
    ["a loop-back", [{ type: "stage_looped_back" }], [{ reason: "r" }], true],
    ["completed since", [{ type: "stage_looped_back" }, { type: "task_completed" }], [{ reason: "r" }], false],
  ])("loop-back active with %s", (_, events, history, active) => {
    expect(loopBackActive(task(events as TaskEvent[], { loopBackHistory: history })).active).toBe(active);
  });

  it("finds a blocked phase commit until the phase is approved", () => {
    const failed = {
      type: "phase_commit_failed",
      phase: 1,
      phase_title: "Views",
      error: "hook failed",
      paths: ["a", 2],
    };
    expect(phaseCommitBlocked(task([failed]))).toEqual({
      phase: 1,
      phaseTitle: "Views",
      error: "hook failed",
      paths: ["a"],
    });
    expect(phaseCommitBlocked(task([failed, { type: "phase_approved" }]))).toBeNull();
    expect(phaseCommitBlocked(task([failed], { status: "completed" }))).toBeNull();
  });

  it.each([
    [
      [{ type: "worktree_drift_detected", phase: 1, what_changed: "main moved" }],
      { kind: "phase", phase: 2, whatChanged: "main moved" },
    ],
    [[{ type: "worktree_drift_detected" }], { kind: "stage", phase: 4, whatChanged: null }],
    [[{ type: "worktree_drift_detected" }, { type: "worktree_drift_resolved" }], null],
  ])("drift notice of %j", (events, notice) => {
    expect(driftNotice(task(events as TaskEvent[]), 4)).toEqual(notice);
  });

  it("gives the newest feedback of a phase", () => {
    const events = [
      { type: "phase_changes_requested", phase: 0, feedback: "old", timestamp: "1" },
      { type: "phase_changes_requested", phase: 1, feedback: "other", timestamp: "2" },
      { type: "phase_changes_requested", phase: 0, feedback: "new", timestamp: "3" },
    ];
    expect(phaseFeedback(task(events), 0)).toEqual({ feedback: "new", timestamp: "3" });
    expect(phaseFeedback(task(events), 5)).toBeNull();
  });
});

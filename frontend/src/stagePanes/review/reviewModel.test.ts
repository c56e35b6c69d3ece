// The review pane's readings: file places in texts, the approval gate and its claims, the cards' counts and the first feedback.
import { describe, expect, it } from "vitest";
import { reviewFromMarkdown } from "../../documents/review";
import { checksCard, criteriaCard } from "./reportCards";
import {
  fileReferences,
  findingReference,
  initialFeedback,
  needsConfirmation,
  reviewClaims,
  reviewModel,
  splitByReferences,
  type ReviewSubmission,
} from "./reviewModel";
import { sectionSummaryLine } from "./SectionCard";

const clean: ReviewSubmission = {
  verdict: "approve",
  summary: "All good.",
  automatedChecks: [{ name: "Type check", result: "pass" }],
  acceptanceCriteria: [
    { acId: "AC-1", text: "Greets by name", status: "pass", evidence: "" },
    { acId: "AC-2", text: "Greets twice", status: "pass", evidence: "src/greet.ts:12 loops twice" },
  ],
  requiredChanges: [],
  headlineFindings: [{ severity: "recommended", impact: "Wording could be warmer" }],
};

describe("file references in a text", () => {
  it.each([
    ["a path with a line", "see src/export/format.ts:42 for it", [{ file: "src/export/format.ts", line: 42 }]],
    ["a path with any short extension", "docs/notes.adoc changed", [{ file: "docs/notes.adoc", line: null }]],
    [
      "a bare name of a known kind",
      "format.ts and Cargo.toml",
      [
        { file: "format.ts", line: null },
        { file: "Cargo.toml", line: null },
      ],
    ],
    ["a bare name of another kind is no file", "open readme.adoc or version 1.2", []],
    ["an extension longer than 8 is no file", "src/a.abcdefghij", []],
    ["a line of more than 6 digits is not a line", "src/a.ts:1234567", [{ file: "src/a.ts", line: null }]],
    [
      "repeats count once, in order",
      "b.rs:3, a.rs, b.rs:3, b.rs",
      [
        { file: "b.rs", line: 3 },
        { file: "a.rs", line: null },
        { file: "b.rs", line: null },
      ],
    ],
    ["a name inside a word is not taken apart", "x_format.tsx2 nothing", []],
  ])("%s", (_, text, expected) => {
    expect(fileReferences(text)).toEqual(expected);
  });

  it("cuts a text into its runs and places without losing a character", () => {
    const parts = splitByReferences("Fix src/a.ts:3 then b.css.");
    expect(parts).toEqual(["Fix ", { file: "src/a.ts", line: 3 }, " then ", { file: "b.css", line: null }, "."]);
  });
});

describe("where a headline finding points", () => {
  const submission: ReviewSubmission = {
    codeQualityFindings: [
      { file: "src/upload/queue.ts", line: 0, description: "retryCount is never reset after upload" },
    ],
    securityFindings: [{ file: "src/auth/session.py", line: 12, description: "Token written to the log" }],
  };
  it.each([
    [
      "a place in the source reference wins",
      { severity: "critical", impact: "Leaks tokens", sourceRef: "src/auth/session.py:9" },
      { file: "src/auth/session.py", line: 9 },
    ],
    [
      "a long-form finding whose file name the impact names",
      { severity: "critical", impact: "The Session.py handler leaks tokens", sourceRef: null },
      { file: "src/auth/session.py", line: 12 },
    ],
    [
      "a long-form finding whose description the impact quotes; line 0 is no line",
      {
        severity: "recommended",
        impact: "Uploads give up early: retrycount is never reset after upload",
        sourceRef: null,
      },
      { file: "src/upload/queue.ts", line: null },
    ],
    ["nothing named", { severity: "optional", impact: "Nicer words", sourceRef: null }, null],
  ] as const)("%s", (_, finding, expected) => {
    expect(findingReference(finding, submission)).toEqual(expected);
  });
  it("without a submission only the texts count", () => {
    expect(findingReference({ severity: "critical", impact: "Session.rs leaks", sourceRef: null }, null)).toEqual({
      file: "Session.rs",
      line: null,
    });
    expect(findingReference({ severity: "critical", impact: "leaks tokens", sourceRef: null }, null)).toBeNull();
  });
});

describe("the approval gate", () => {
  it.each<[string, ReviewSubmission | null, boolean]>([
    ["a clean approval", clean, false],
    ["no submission", null, false],
    ["a request-changes verdict", { ...clean, verdict: "request_changes" }, true],
    ["a failed check", { ...clean, automatedChecks: [{ name: "Lint", result: "fail" }] }, true],
    [
      "a criterion not passed",
      { ...clean, acceptanceCriteria: [{ acId: "AC-1", text: "x", status: "fail", evidence: "e" }] },
      true,
    ],
    ["a critical headline finding", { ...clean, headlineFindings: [{ severity: "critical", impact: "Breaks" }] }, true],
    ["a required change", { ...clean, requiredChanges: [{ text: "Fix it" }] }, true],
  ])("%s", (_, submission, expected) => {
    expect(needsConfirmation(submission)).toBe(expected);
  });
});

describe("the claims to confirm", () => {
  it("one failed check is followed by spot checks of passed criteria, those with evidence first", () => {
    const claims = reviewClaims({
      ...clean,
      automatedChecks: [{ name: "Test suite", result: "fail", detail: "src/greet.test.ts:4 fails" }],
    });
    expect(claims).toEqual([
      {
        id: "claim-0",
        text: "Failed check Test suite — src/greet.test.ts:4 fails",
        evidence: { file: "src/greet.test.ts", line: 4 },
      },
      {
        id: "claim-1",
        text: "Criterion AC-2 passed — Greets twice (evidence: src/greet.ts:12 loops twice)",
        evidence: { file: "src/greet.ts", line: 12 },
      },
      { id: "claim-2", text: "Criterion AC-1 passed — Greets by name", evidence: null },
    ]);
  });

  it("keeps the order checks, criteria, critical findings, required changes, and at most six", () => {
    const claims = reviewClaims({
      verdict: "request_changes",
      automatedChecks: [
        { name: "Lint", result: "fail" },
        { name: "Types", result: "pass" },
      ],
      acceptanceCriteria: [{ acId: "AC-3", text: "Saves", status: "fail", evidence: "store.ts:7" }],
      headlineFindings: [
        { severity: "critical", impact: "Loses drafts", sourceRef: "src/drafts.ts" },
        { severity: "optional", impact: "Polish" },
      ],
      requiredChanges: Array.from({ length: 8 }, (_, index) => ({ text: `Change ${index} in src/c${index}.ts` })),
    });
    expect(claims.map((claim) => claim.text)).toEqual([
      "Failed check Lint",
      "Unmet criterion AC-3 — Saves",
      "Critical finding — Loses drafts",
      "Required change — Change 0 in src/c0.ts",
      "Required change — Change 1 in src/c1.ts",
      "Required change — Change 2 in src/c2.ts",
    ]);
    expect(claims.map((claim) => claim.id)).toEqual(["claim-0", "claim-1", "claim-2", "claim-3", "claim-4", "claim-5"]);
    expect(claims[1].evidence).toEqual({ file: "store.ts", line: 7 });
    expect(claims[2].evidence).toEqual({ file: "src/drafts.ts", line: null });
  });

  it("eight required changes alone give six claims", () => {
    const claims = reviewClaims({
      verdict: "request_changes",
      requiredChanges: Array.from({ length: 8 }, (_, index) => ({ text: `Change ${index}` })),
    });
    expect(claims).toHaveLength(6);
  });
});

describe("the status cards", () => {
  it.each([
    ["all passed", ["pass", "pass"], "2/2", "all passed", false],
    ["one failing", ["pass", "fail", "fail"], "1/3", "2 failing", true],
    ["some unreported", ["pass", "unreported"], "1/2", "reported", true],
  ] as const)("checks: %s", (_, results, count, note, failing) => {
    const card = checksCard(results.map((status, index) => ({ name: `c${index}`, status, detail: null })));
    expect([`${card.numerator}/${card.denominator}`, card.note, card.failing]).toEqual([count, note, failing]);
  });

  it("a criteria heading with counts and no items still gives its card", () => {
    const review = reviewFromMarkdown(
      "## Verdict\n\n**Verdict:** REQUEST CHANGES\n\n### Acceptance Criteria (3/4 passed)\n\nSee below.\n",
    );
    const card = criteriaCard(review, null)!;
    expect([card.numerator, card.denominator, card.note, card.failing]).toEqual([3, 4, "1 unmet", true]);
    expect(review.verdictKind).toBe("request_changes");
  });

  it("the submission's criteria give the rows with id, met or unmet, and evidence when given", () => {
    const submission: ReviewSubmission = {
      ...clean,
      acceptanceCriteria: [
        ...clean.acceptanceCriteria!,
        { acId: "AC-3", text: "Saves", status: "fail", evidence: " " },
      ],
    };
    const card = criteriaCard(reviewModel(submission, ""), submission)!;
    expect(card.rows.map((row) => [row.name, row.details])).toEqual([
      ["AC-1 Greets by name", ["met"]],
      ["AC-2 Greets twice", ["met", "src/greet.ts:12 loops twice"]],
      ["AC-3 Saves", ["unmet"]],
    ]);
    expect([card.numerator, card.denominator, card.note]).toEqual([2, 3, "1 unmet"]);
  });
});

describe("the first feedback when requesting changes", () => {
  const withSummary = (summary: string) => `## Summary\n\n${summary}\n`;
  it.each([
    [
      "the verdict words and a colon go",
      withSummary("Request changes: the empty export breaks."),
      true,
      "the empty export breaks.",
    ],
    ["any case, blanks and a dash", withSummary("REQUEST   CHANGES — fix src/a.ts"), true, "fix src/a.ts"],
    ["nothing after the words keeps the whole summary", withSummary("Request changes"), true, "Request changes"],
    ["a summary of another kind gives nothing", withSummary("Looks great."), true, ""],
    ["no feedback once the task left review", withSummary("Request changes: x"), false, ""],
  ])("%s", (_, markdown, inReview, expected) => {
    expect(initialFeedback(markdown, inReview)).toBe(expected);
  });
});

describe("a folded section's summary line", () => {
  it.each([
    ["joins the first paragraph's lines", "one\ntwo\n\nthree", "one two"],
    ["skips headings before it and stops at one after it", "#### Top\n\nfirst line\n#### Next\nmore", "first line"],
    ["empty content", "", ""],
  ])("%s", (_, content, expected) => {
    expect(sectionSummaryLine(content)).toBe(expected);
  });
});

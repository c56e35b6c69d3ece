// Bucketing, ordering and labelling of findings, and the lines a code peek shows.
import { describe, expect, it } from "vitest";
import type { Finding, FindingStatus } from "../../models/reviewModel";
import { fileLines, flaggedRange, peekWindow } from "./codePeekModel";
import { BUCKETS, bySeverityThenSeen, drawerGroups, inBucket, linkText, settlingDecision } from "./findingsModel";

const finding = (id: string, fields: Partial<Finding> = {}): Finding => ({
  id,
  reviewId: "run-1",
  lens: "security",
  severity: "medium",
  confidence: "high",
  locator: { file: "src/a.ts", line: 1, excerpt: "x" },
  assertion: id,
  rationale: "",
  status: "open",
  lastSeenAt: "2026-03-01T00:00:00Z",
  history: [],
  ...fields,
});

describe("buckets", () => {
  it.each<[FindingStatus, string]>([
    ["open", "open"],
    ["task_created", "in-progress"],
    ["shipped", "addressed"],
    ["verified", "addressed"],
    ["dismissed", "dismissed"],
    ["wont_fix", "wont-fix"],
  ])("puts %s in %s alone", (status, bucket) => {
    expect(
      BUCKETS.filter((candidate) => inBucket(finding("f", { status }), candidate)).map((candidate) => candidate.key),
    ).toEqual([bucket]);
  });

  it("orders by severity, then the most recently seen, with unreadable times last", () => {
    const findings = [
      finding("low-new", { severity: "low", lastSeenAt: "2026-03-05T00:00:00Z" }),
      finding("high-old", { severity: "high", lastSeenAt: "2026-03-01T00:00:00Z" }),
      finding("high-unknown", { severity: "high", lastSeenAt: "garbled" }),
      finding("high-new", { severity: "high", lastSeenAt: "2026-03-04T00:00:00Z" }),
      finding("critical", { severity: "critical", lastSeenAt: "2026-01-01T00:00:00Z" }),
    ];
    expect(findings.sort(bySeverityThenSeen).map((f) => f.id)).toEqual([
      "critical",
      "high-new",
      "high-old",
      "high-unknown",
      "low-new",
    ]);
  });

  it("groups a cell's findings for its drawer, most recently seen first, whatever the severity", () => {
    const groups = drawerGroups([
      finding("open-old", { severity: "critical", lastSeenAt: "2026-03-01T00:00:00Z" }),
      finding("open-new", { severity: "low", lastSeenAt: "2026-03-03T00:00:00Z" }),
      finding("linked", { status: "task_created" }),
      finding("shipped", { status: "shipped", lastSeenAt: "2026-03-02T00:00:00Z" }),
      finding("dismissed", { status: "dismissed", lastSeenAt: "2026-03-04T00:00:00Z" }),
    ]);
    expect({
      open: groups.open.map((f) => f.id),
      inProgress: groups.inProgress.map((f) => f.id),
      closed: groups.closed.map((f) => f.id),
    }).toEqual({
      open: ["open-new", "open-old"],
      inProgress: ["linked"],
      closed: ["dismissed", "shipped"],
    });
  });
});

describe("labels and decisions", () => {
  it.each([
    [{ taskId: "t-1", backlogItemId: "b-1" }, "Task · t-1"],
    [{ taskId: null, backlogItemId: "b-1" }, "Backlog · b-1"],
    [{}, "Linked to a task"],
  ])("links %j as %j", (fields, text) => {
    expect(linkText(fields)).toBe(text);
  });

  it("takes the newest entry that led to the settled status", () => {
    const settled = finding("f", {
      status: "dismissed",
      history: [
        { at: "2026-03-01T00:00:00Z", from: "open", to: "dismissed", reason: "first call", actor: "builder" },
        { at: "2026-03-02T00:00:00Z", from: "dismissed", to: "open", reason: "reopened", actor: "builder" },
        { at: "2026-03-03T00:00:00Z", from: "open", to: "dismissed", reason: "second call", actor: "builder" },
        { at: "2026-03-03T00:00:00Z", from: "dismissed", to: "wont_fix", reason: "another status", actor: "builder" },
      ],
    });
    expect(settlingDecision(settled)?.reason).toBe("second call");
  });

  it("has no decision for an open finding or a settled one without history", () => {
    expect(
      settlingDecision(
        finding("f", { history: [{ at: "2026-03-01T00:00:00Z", from: "dismissed", to: "open", actor: "x" }] }),
      ),
    ).toBeNull();
    expect(settlingDecision(finding("f", { status: "wont_fix" }))).toBeNull();
  });
});

describe("code peek lines", () => {
  it("splits at line feeds and drops one trailing empty line", () => {
    expect(fileLines("a\nb\n")).toEqual(["a", "b"]);
    expect(fileLines("a\nb\n\n")).toEqual(["a", "b", ""]);
    expect(fileLines("")).toEqual([]);
  });

  it.each([
    ["one line", 10, null, 100, { start: 10, end: 10, beyondEnd: false }],
    ["a range", 10, 14, 100, { start: 10, end: 14, beyondEnd: false }],
    ["an end before its start", 10, 4, 100, { start: 10, end: 10, beyondEnd: false }],
    ["a range past the end", 98, 120, 100, { start: 98, end: 100, beyondEnd: false }],
    ["a line past the end", 150, 155, 100, { start: 100, end: 100, beyondEnd: true }],
    ["any line of an empty file", 1, null, 0, { start: 0, end: 0, beyondEnd: true }],
  ])("flags %s", (_, line, endLine, count, range) => {
    expect(flaggedRange(line, endLine, count)).toEqual(range);
  });

  it.each([
    [
      "the middle of a long file",
      { start: 50, end: 52, beyondEnd: false },
      200,
      0,
      0,
      { first: 30, last: 72, hiddenAbove: 29, hiddenBelow: 128 },
    ],
    [
      "one expansion each way",
      { start: 50, end: 52, beyondEnd: false },
      200,
      20,
      20,
      { first: 10, last: 92, hiddenAbove: 9, hiddenBelow: 108 },
    ],
    [
      "expansions clipped to the file",
      { start: 50, end: 52, beyondEnd: false },
      80,
      40,
      20,
      { first: 1, last: 80, hiddenAbove: 0, hiddenBelow: 0 },
    ],
    [
      "the end of a shrunk file",
      { start: 100, end: 100, beyondEnd: true },
      100,
      0,
      0,
      { first: 80, last: 100, hiddenAbove: 79, hiddenBelow: 0 },
    ],
  ])("shows %s", (_, range, count, above, below, shown) => {
    expect(peekWindow(range, count, above, below)).toEqual(shown);
  });
});

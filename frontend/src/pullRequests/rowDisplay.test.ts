// The texts, order and sidebar state that the queue derives from its rows.
import { describe, expect, it } from "vitest";
import type { PullRequestRow } from "../models/prRowStatus";
import {
  actionNote,
  checksText,
  commentsText,
  formatAge,
  gitState,
  queueSummary,
  referenceText,
  sendBackWording,
  sidebarRowState,
  sortRows,
  statusBadge,
  statusDot,
} from "./rowDisplay";
import { prRowStatus } from "../models/prRowStatus";

const open = (fields: Partial<PullRequestRow>): PullRequestRow => ({
  taskId: "t",
  prState: "OPEN",
  mergeable: "MERGEABLE",
  mergeStateStatus: "CLEAN",
  checks: { total: 0, passing: 0, failing: 0, pending: 0 },
  ...fields,
});

const NOW = Date.parse("2026-03-10T12:00:00Z");
const SECOND = 1000;
const MINUTE = 60 * SECOND;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

describe("row order", () => {
  it("puts merges first, then fix-now, reasons, send-backs, pending and rows not found, stable within a rank", () => {
    const rows = [
      open({ taskId: "missing", prState: "UNKNOWN" }),
      open({ taskId: "checking", mergeable: "UNKNOWN" }),
      open({ taskId: "closed", prState: "CLOSED" }),
      open({ taskId: "blocked", mergeStateStatus: "BLOCKED" }),
      open({ taskId: "behind", mergeStateStatus: "BEHIND" }),
      open({ taskId: "ready-1" }),
      open({ taskId: "draft", mergeStateStatus: "DRAFT" }),
      open({ taskId: "ready-2", mergeStateStatus: "HAS_HOOKS" }),
      open({ taskId: "conflicts", mergeStateStatus: "DIRTY" }),
    ];
    expect(sortRows(rows).map((row) => row.taskId)).toEqual([
      "ready-1",
      "ready-2",
      "behind",
      "conflicts",
      "blocked",
      "draft",
      "closed",
      "checking",
      "missing",
    ]);
    expect(rows[0].taskId).toBe("missing");
  });
});

describe("row texts", () => {
  it.each([
    [{ prNumber: 12, headRefName: "feature/t-1" }, "#12 · feature/t-1"],
    [{ prNumber: 12, headRefName: null }, "#12"],
    [{ prNumber: null, headRefName: "feature/t-1" }, "feature/t-1"],
    [{ prNumber: null, headRefName: null }, "branch not known"],
    [{ prNumber: 0, headRefName: "" }, "#0"],
  ])("reference of %j is %s", (fields, text) => {
    expect(referenceText(open(fields))).toBe(text);
  });

  it.each([
    [{ prState: "CLOSED", mergeStateStatus: "DIRTY" }, "Closed on GitHub", "muted"],
    [{ prState: "UNKNOWN" }, "Unknown", "muted"],
    [{ mergeable: "UNKNOWN", mergeStateStatus: "BEHIND" }, "—", "muted"],
    [{ mergeStateStatus: null }, "—", "muted"],
    [{ mergeStateStatus: "BEHIND" }, "Behind base", "warning"],
    [{ mergeStateStatus: "DIRTY" }, "Conflicts", "warning"],
    [{ mergeStateStatus: "BLOCKED" }, "Up to date", "good"],
    [{ mergeStateStatus: "CLEAN" }, "Up to date", "good"],
  ])("git state of %j is %s (%s)", (fields, text, tone) => {
    expect(gitState(open(fields))).toEqual({ text, tone });
  });

  it.each([
    [{ prState: "CLOSED", checks: { total: 3, passing: 1, failing: 2, pending: 0 } }, "—"],
    [{ prState: "UNKNOWN" }, "—"],
    [{ checks: { total: 3, passing: 0, failing: 2, pending: 1 } }, "2 failing"],
    [{ checks: { total: 3, passing: 2, failing: 0, pending: 1 } }, "Running"],
    [{ checks: { total: 0, passing: 0, failing: 0, pending: 0 } }, "No checks"],
    [{ checks: null }, "No checks"],
    [{ checks: { total: 4, passing: 4, failing: 0, pending: 0 } }, "4 passed"],
  ])("checks of %j read %s", (fields, text) => {
    expect(checksText(open(fields))).toBe(text);
  });

  it.each([
    [0, "0s ago"],
    [-5 * MINUTE, "0s ago"],
    [29.4 * SECOND, "29s ago"],
    [59.4 * SECOND, "59s ago"],
    [59.6 * SECOND, "1m ago"],
    [90 * SECOND, "2m ago"],
    [59 * MINUTE, "59m ago"],
    [59.6 * MINUTE, "1h ago"],
    [5.4 * HOUR, "5h ago"],
    [23.6 * HOUR, "1d ago"],
    [3 * DAY, "3d ago"],
  ])("an age of %d ms reads %s", (elapsed, text) => {
    expect(formatAge(NOW - elapsed, NOW)).toBe(text);
  });

  it.each([
    [{ count: 0, lastAuthor: "ana", lastAt: "2026-03-10T11:55:00Z" }, null],
    [null, null],
    [{ count: 1, lastAuthor: null, lastAt: null }, "1 comment"],
    [{ count: 3, lastAuthor: "ana", lastAt: null }, "3 comments"],
    [{ count: 3, lastAuthor: null, lastAt: "2026-03-10T11:55:00Z" }, "3 comments"],
    [{ count: 2, lastAuthor: "ana", lastAt: "2026-03-10T11:55:00Z" }, "2 comments · last by ana 5m ago"],
    [{ count: 1, lastAuthor: "ana", lastAt: "yesterday-ish" }, "1 comment · last by ana"],
  ])("comments %j read %s", (comments, text) => {
    expect(commentsText(open({ comments }), NOW)).toBe(text);
  });

  it("words the badge, the notes and the send-back dialog by what happened on GitHub", () => {
    const closed = open({ prState: "CLOSED" });
    const changes = open({ reviewDecision: "CHANGES_REQUESTED" });
    expect(statusBadge(prRowStatus(closed))).toEqual({ text: "Closed unmerged", kind: "closed" });
    expect(statusBadge(prRowStatus(changes))).toEqual({ text: "Changes requested", kind: "changes" });
    expect(statusBadge(prRowStatus(open({})))).toBeNull();
    expect([actionNote(closed, "sendBack"), actionNote(changes, "sendBack")]).toEqual([
      "PR closed unmerged",
      "changes requested",
    ]);
    expect([
      actionNote(open({ mergeStateStatus: "DIRTY" }), "fixNow"),
      actionNote(open({ mergeStateStatus: "BEHIND" }), "fixNow"),
    ]).toEqual(["resolves conflicts", "catches up to base"]);
    expect(sendBackWording(closed)).toEqual({
      stage: "Closed unmerged",
      feedback: "Pull request closed without merging on GitHub",
    });
    expect(sendBackWording(changes)).toEqual({
      stage: "Changes requested",
      feedback: "Changes requested on the pull request",
    });
  });

  it.each([
    [{}, "ready"],
    [{ mergeStateStatus: "BEHIND" }, "behind"],
    [{ mergeStateStatus: "DIRTY" }, "conflict"],
    [{ reviewDecision: "CHANGES_REQUESTED" }, "changes"],
    [{ prState: "CLOSED" }, "closed"],
    [{ mergeable: "UNKNOWN" }, "pending"],
    [{ mergeStateStatus: "BLOCKED" }, "blocked"],
    [{ mergeStateStatus: "DRAFT" }, "blocked"],
    [{ mergeStateStatus: "UNSTABLE" }, "unstable"],
    [{ prState: "UNKNOWN" }, "unknown"],
    [{ checks: { total: 2, passing: 1, failing: 0, pending: 1 } }, "pending"],
  ])("the dot of %j is %s", (fields, dot) => {
    expect(statusDot(prRowStatus(open(fields)).label)).toBe(dot);
  });
});

describe("queue summary", () => {
  it.each([
    [[open({}), open({ mergeStateStatus: "HAS_HOOKS" })], "2 awaiting merge", "All ready"],
    [
      [open({}), open({ mergeStateStatus: "DIRTY" }), open({ prState: "CLOSED" })],
      "3 awaiting merge",
      "1 ready to merge",
    ],
    [[open({ mergeStateStatus: "BEHIND" })], "1 awaiting merge", null],
  ])("%# reads %s with pill %s", (rows, awaiting, pill) => {
    expect(queueSummary(rows)).toEqual({ awaiting, pill });
  });
});

describe("sidebar row state", () => {
  const rows = [open({ taskId: "a" }), open({ taskId: "b", prState: "CLOSED" })];
  it.each([
    ["a", { rows, setupNeeded: false, lastSuccessAt: 1 }, "Ready to merge", "accent"],
    ["b", { rows, setupNeeded: true, lastSuccessAt: null }, "Closed without merging", "attention"],
    ["c", { rows: [], setupNeeded: true, lastSuccessAt: null }, "Set up GitHub CLI", "wait"],
    ["c", { rows: [], setupNeeded: true, lastSuccessAt: 1 }, "Checking status…", "wait"],
    ["c", { rows, setupNeeded: false, lastSuccessAt: null }, "Checking status…", "wait"],
  ])("task %s with %j reads %s (%s)", (taskId, queue, label, tier) => {
    expect(sidebarRowState(taskId, queue)).toEqual({ label, tier });
  });
});

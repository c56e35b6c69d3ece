// The release pane's readings of a task: figures and their words, the recap, related backlog
// items, milestones, the send-back text and which controls show.
import { describe, expect, it } from "vitest";
import type { BacklogItem } from "../../stores/backlogStore";
import { mergeBlock } from "../../tasks/taskState";
import type { TaskEvent, TaskRecord } from "../../tasks/types";
import {
  completionFigures,
  completionSubline,
  formatCount,
  formatDuration,
  formatLines,
  relativeTime,
} from "./completionFigures";
import { recap, relatedBacklogItems, taskTags } from "./recap";
import { releaseControls, type ReleaseControlsInput } from "./releaseControls";
import { branchCleanup, mergeMilestone, pullRequestMilestone, sendBackFeedback } from "./releaseEvents";

const task = (fields: Partial<TaskRecord> = {}): TaskRecord => ({
  id: "t1",
  title: "Saved drafts",
  status: "active",
  stage: "release",
  events: [],
  ...fields,
});
const MIN = 60_000;
const HOUR = 60 * MIN;

describe("completion figures", () => {
  it.each([
    [59_999, "59s"],
    [5 * MIN, "5m"],
    [65 * MIN, "1h 05m"],
    [3 * HOUR, "3h"],
    [26 * HOUR, "1d 2h"],
    [48 * HOUR, "2d"],
    [-1, "—"],
    [null, "—"],
  ])("shows %s ms as %s", (ms, text) => expect(formatDuration(ms)).toBe(text));

  it("measures from creation to completion, falling back to the completion event, and never backwards", () => {
    expect(
      completionFigures(task({ createdAt: "2026-05-01T10:00:00Z", completedAt: "2026-05-01T11:05:00Z" })).timeMs,
    ).toBe(65 * MIN);
    const byEvent = task({
      createdAt: "2026-05-01T10:00:00Z",
      events: [{ type: "task_completed", timestamp: "2026-05-02T12:00:00Z" }],
    });
    expect(formatDuration(completionFigures(byEvent).timeMs)).toBe("1d 2h");
    expect(
      completionFigures(task({ createdAt: "2026-05-02T10:00:00Z", completedAt: "2026-05-01T10:00:00Z" })).timeMs,
    ).toBeNull();
    expect(completionFigures(task({ completedAt: "2026-05-01T10:00:00Z" })).timeMs).toBeNull();
  });

  it.each([
    ["approvals counted", [{ type: "phase_approved" }, { type: "phase_approved" }], 5, 2],
    ["the plan's phases without approvals", [{ type: "decision" }], 3, 3],
    ["none at all", [], 0, null],
  ])("phases: %s", (_case, events, totalPhases, phases) =>
    expect(completionFigures(task({ events: events as TaskEvent[], totalPhases })).phases).toBe(phases),
  );

  it("counts revision rounds of every kind, none for an empty log, and takes the latest diff figures in either spelling", () => {
    const events: TaskEvent[] = [
      { type: "phase_completed", files_changed: 2, lines_added: 10, lines_removed: 1 },
      { type: "changes_requested" },
      { type: "phase_changes_requested" },
      { type: "stage_looped_back" },
      { type: "worktree_merged", filesChanged: 12, linesAdded: 1234, linesRemoved: Number.NaN },
    ];
    expect(completionFigures(task({ events }))).toMatchObject({
      revisions: 3,
      files: 12,
      linesAdded: 1234,
      linesRemoved: null,
    });
    expect(completionFigures(task({ events: [] })).revisions).toBeNull();
    expect([formatCount(1234), formatLines(1234, "+"), formatLines(4, "-"), formatLines(null, "+")]).toEqual([
      "1,234",
      "+1,234",
      "-4",
      "—",
    ]);
  });

  it("joins the subline's known parts only", () => {
    const done = task({
      workflow: { stages: [], template: "Standard" } as TaskRecord["workflow"],
      createdAt: "2026-05-01T10:00:00Z",
      completedAt: "2026-05-01T11:05:00Z",
      totalPhases: 1,
      events: [{ type: "changes_requested" }, { type: "changes_requested" }],
    });
    expect(completionSubline(done, completionFigures(done))).toBe(
      "Standard workflow · shipped in 1h 05m · 1 phase · 2 revisions",
    );
    expect(completionSubline(task(), completionFigures(task()))).toBe("");
  });

  it.each([
    [30_000, "just now"],
    [MIN, "1 minute ago"],
    [59 * MIN, "59 minutes ago"],
    [HOUR, "1 hour ago"],
    [23 * HOUR, "23 hours ago"],
    [24 * HOUR, "1 day ago"],
    [72 * HOUR, "3 days ago"],
  ])("says %s ms ago as %s", (ago, text) => {
    const now = Date.parse("2026-05-10T00:00:00Z");
    expect(relativeTime(new Date(now - ago).toISOString(), now)).toBe(text);
  });

  it("says nothing for an unparsable time", () => expect(relativeTime("yesterday")).toBe(""));
});

describe("recap", () => {
  const body = [
    "# Saved drafts",
    "## What We're Building",
    "- a bullet first",
    "",
    "Drafts survive a reload.",
    "",
    "More text.",
    "## Expected Outcome",
    "- Drafts come back after a crash",
    "* Nothing typed is lost",
    "## Acceptance Criteria",
    "- [x] Draft saved every second",
    "- [ ] Works offline",
    "- [X] Restored on open",
  ].join("\n");

  it("reads what was built, what changed for users, the accepted criteria and the decisions", () => {
    const events: TaskEvent[] = [
      { type: "decision", decision: "Keep drafts in local storage", rationale: "No server round trip" },
      { type: "decision", decision: "  " },
      { type: "decision", decision: "Save every second", rationale: " " },
    ];
    expect(recap(task({ body, events }), "  ")).toEqual({
      built: "Drafts survive a reload.",
      userChanges: ["Drafts come back after a crash", "Nothing typed is lost"],
      accepted: ["Draft saved every second", "Restored on open"],
      decisions: [
        { decision: "Keep drafts in local storage", rationale: "No server round trip" },
        { decision: "Save every second", rationale: null },
      ],
      releaseNotes: null,
    });
  });
});

describe("related backlog items", () => {
  const item = (id: string, fields: Partial<BacklogItem>): BacklogItem => ({
    id,
    title: id,
    rawText: id,
    createdAt: "2026-05-01T00:00:00Z",
    ...fields,
  });
  const body = "Intro\n- Epic: Offline\n* module: Editor\nLabels: storage, , UX ";

  it("reads the epic, module and labels lines of the body", () => {
    expect(taskTags(body)).toEqual({ epic: "Offline", module: "Editor", labels: ["storage", "UX"] });
  });

  it("ranks by epic, module and shared labels, newest first among equals, keeps three and skips promoted items", () => {
    const items = [
      item("module-only", { module: "editor" }),
      item("epic-and-label", { epic: " offline ", labels: ["ux"] }),
      item("label-older", { labels: ["Storage"], createdAt: "2026-04-01T00:00:00Z" }),
      item("label-newer", { labels: ["storage"], createdAt: "2026-05-02T00:00:00Z" }),
      item("promoted", { epic: "Offline", module: "Editor", promotedTaskId: "t9" }),
      item("unrelated", { epic: "Billing" }),
    ];
    expect(relatedBacklogItems(task({ body }), items).map((i) => i.id)).toEqual([
      "epic-and-label",
      "module-only",
      "label-newer",
    ]);
  });
});

describe("release events", () => {
  const seven = ["a.ts", "b.ts", "c.ts", "d.ts", "e.ts", "f.ts", "g.ts"];

  it("writes the send-back text from the block: reason, detail, every affected file", () => {
    const conflict = mergeBlock(
      task({ events: [{ type: "worktree_merge_conflict", message: "  CONFLICT (content)  ", paths: seven }] }),
    );
    expect(sendBackFeedback(conflict)).toBe(
      [
        "Release blocked by a merge conflict against the base branch.",
        "",
        "Details:",
        "CONFLICT (content)",
        "",
        "Affected files:",
        ...seven.map((p) => `- ${p}`),
        "",
        "Please resolve the issue and retry.",
      ].join("\n"),
    );
    const failed = mergeBlock(task({ events: [{ type: "worktree_merge_failed", error: " " }] }));
    expect(sendBackFeedback(failed)).toBe(
      "Release blocked because the merge failed.\n\nPlease resolve the issue and retry.",
    );
    expect(sendBackFeedback(mergeBlock(task()))).toBe("");
  });

  it.each([
    [
      "a close without URL takes the opened one",
      [
        { type: "pull_request_opened", url: "https://github.com/o/r/pull/7", timestamp: "t1" },
        { type: "pull_request_closed", timestamp: "t2" },
      ],
      { state: "closed", url: "https://github.com/o/r/pull/7", host: "github.com", at: "t2" },
    ],
    [
      "a merge with its own URL",
      [
        { type: "pull_request_opened", url: "https://a.test/1", timestamp: "t1" },
        { type: "pull_request_merged", pr_url: "https://b.test/2", timestamp: "t2" },
      ],
      { state: "merged", url: "https://b.test/2", host: "b.test", at: "t2" },
    ],
    [
      "an insecure address is never offered",
      [{ type: "pull_request_opened", url: "http://github.com/o/r/pull/7", timestamp: "t1" }],
      null,
    ],
    [
      "a script address is never offered",
      [{ type: "pull_request_opened", url: "javascript:alert(1)", timestamp: "t1" }],
      null,
    ],
    ["no time, no milestone", [{ type: "pull_request_opened", url: "https://github.com/o/r/pull/7" }], null],
  ])("pull request: %s", (_case, events, milestone) =>
    expect(pullRequestMilestone(events as TaskEvent[])).toEqual(milestone),
  );

  it("reads the merge and the latest remote branch cleanup", () => {
    const events: TaskEvent[] = [
      { type: "worktree_merged", base_branch: "main", timestamp: "2026-05-01T10:00:00Z" },
      { type: "remote_branch_deleted", branch: "feature/t1" },
      { type: "remote_branch_delete_failed", branch: "feature/t1", reason: "permission denied" },
    ];
    expect(mergeMilestone(events)).toEqual({ branch: "main", at: "2026-05-01T10:00:00Z" });
    expect(mergeMilestone([{ type: "worktree_merged", timestamp: "x" }])).toBeNull();
    expect(branchCleanup(events)).toEqual({ removed: false, branch: "feature/t1", reason: "permission denied" });
    expect(branchCleanup(events.slice(0, 2))).toEqual({ removed: true, branch: "feature/t1" });
  });
});

describe("release controls", () => {
  const base: ReleaseControlsInput = { run: "pending", taskStatus: "active", awaitingApproval: false, blocked: false };
  it.each([
    [
      "a fresh release",
      base,
      { start: "Start Release", sendBack: false, abort: false, completeTask: false, finished: false },
    ],
    [
      "a running agent",
      { ...base, run: "running" as const },
      { start: null, sendBack: true, abort: true, completeTask: false },
    ],
    [
      "a finished run",
      { ...base, run: "completed" as const },
      { start: "Restart Release", sendBack: true, completeTask: true },
    ],
    [
      "a failed run",
      { ...base, run: "failed" as const },
      { completeTask: true, failureCard: true, fold: { label: "Release agent failed", tone: "error" } },
    ],
    ["an approval asked before any run", { ...base, awaitingApproval: true }, { completeTask: true }],
    [
      "a blocked release",
      { ...base, run: "completed" as const, blocked: true },
      { completeTask: false, sendBack: true },
    ],
    [
      "an aborted run",
      { ...base, run: "aborted" as const },
      { endedBanner: true, completeTask: false, fold: { label: "Releasing stopped", tone: "stopped" } },
    ],
    [
      "a completed task",
      { ...base, run: "completed" as const, taskStatus: "completed", awaitingApproval: true },
      { start: null, sendBack: false, completedBadge: true, completeTask: false, finished: true },
    ],
    [
      "a task awaiting its merge",
      { ...base, run: "completed" as const, taskStatus: "awaiting_merge" },
      { completeTask: false, finished: true, completedBadge: false },
    ],
  ])("%s", (_case, input, expected) => expect(releaseControls(input)).toMatchObject(expected));
});

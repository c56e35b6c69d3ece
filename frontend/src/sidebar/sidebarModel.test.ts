// The sidebar's lists: which section each task and build lands in, their order, search, peers and subtitles.
import { describe, expect, it } from "vitest";
import type { BuildRecord } from "../stores/buildStore";
import type { PeerPresence } from "../stores/presenceStore";
import {
  buildSubtitle,
  draftCount,
  formatAge,
  groupSidebar,
  idNumber,
  normalizeSearch,
  taskSubtitle,
  type SidebarInput,
} from "./sidebarModel";
import { taskSummary } from "./testTasks";

const task = taskSummary;

const build = (buildId: string, status: string, createdAt: string, title = `Build ${buildId}`): BuildRecord => ({
  buildId,
  tabId: `tab-${buildId}`,
  lastSessionId: null,
  claudeSessionId: null,
  title,
  createdAt,
  status,
  worktreeId: null,
  filesModified: [],
  userRenamed: false,
  pendingResume: false,
});

const peer = (name: string, ...tasks: [string, string][]): PeerPresence => ({
  sessionId: `s-${name}`,
  builder: { displayName: name },
  activeTasks: tasks.map(([taskId, stage]) => ({ taskId, stage })),
});

const group = (input: Partial<SidebarInput>) =>
  groupSidebar({ tasks: [], running: new Set(), builds: [], peers: [], search: "", ...input });

const sectionOf = (sections: ReturnType<typeof group>, id: string) =>
  Object.entries(sections.tasks).find(([, list]) => list.some((t) => t.id === id))?.[0] ?? null;

describe("sidebar sections", () => {
  it.each([
    [
      "awaiting merge with its release agent running",
      task("t-1", { status: "awaiting_merge", stage: "release" }),
      true,
      "running",
    ],
    ["awaiting merge, no agent", task("t-1", { status: "awaiting_merge", stage: "release" }), false, "pull-requests"],
    [
      "awaiting approval while its agent still runs",
      task("t-1", { currentStageStatus: "awaiting_approval" }),
      true,
      "needs-you",
    ],
    ["changes requested", task("t-1", { currentStageStatus: "changes_requested" }), false, "needs-you"],
    ["an agent runs", task("t-1"), true, "running"],
    ["nothing happening", task("t-1"), false, "idle"],
    [
      "its stage cut short by the quit",
      task("t-1", { currentStageStatus: "in_progress", stageRunEnd: "ended_with_app" }),
      false,
      "needs-you",
    ],
    ["its run failed", task("t-1", { currentStageStatus: "in_progress", stageRunEnd: "failed" }), false, "needs-you"],
    [
      "its failed run started again, before the list says so",
      task("t-1", { currentStageStatus: "in_progress", stageRunEnd: "failed" }),
      true,
      "running",
    ],
    [
      "a failed run of a task awaiting merge",
      task("t-1", { status: "awaiting_merge", stage: "release", stageRunEnd: "failed" }),
      false,
      "pull-requests",
    ],
    ["completed", task("t-1", { status: "completed" }), false, "archive"],
    ["cancelled, even with a stale run", task("t-1", { status: "cancelled" }), true, "archive"],
    ["a finished foreign task", task("t-1", { status: "completed", ownership: "foreign" }), false, "archive"],
    ["an unfinished foreign task", task("t-1", { ownership: "foreign" }), false, null],
  ])("%s", (_case, summary, running, section) => {
    expect(sectionOf(group({ tasks: [summary], running: new Set(running ? [summary.id] : []) }), summary.id)).toBe(
      section,
    );
  });

  it("lists an unfinished foreign task only under active elsewhere, and peers' tasks apart from foreign ones", () => {
    const sections = group({
      tasks: [
        task("kv-3", { ownership: "foreign" }),
        task("kv-12", { ownership: "foreign" }),
        task("kv-5"),
        task("kv-6"),
      ],
      peers: [peer("Ada", ["kv-5", "design"], ["kv-3", "scope"], ["kv-99", "review"])],
    });
    expect(sections.foreign.map((t) => t.id)).toEqual(["kv-12", "kv-3"]);
    expect(sections.peerTasks.map((row) => row.taskId)).toEqual(["kv-5", "kv-99"]);
    expect(sectionOf(sections, "kv-5")).toBeNull();
    expect(sectionOf(sections, "kv-6")).toBe("idle");
  });

  it("orders by the trailing id number, highest first, and an id without one last", () => {
    const sections = group({ tasks: [task("kv-9"), task("draft"), task("kv-10"), task("a-b-2"), task("kv-x")] });
    expect(sections.tasks.idle.map((t) => t.id)).toEqual(["kv-10", "kv-9", "a-b-2", "draft", "kv-x"]);
  });

  it("orders the archive by last update and builds by creation, latest first", () => {
    const archived = [
      task("kv-1", { status: "completed", updatedAt: "2026-01-02T00:00:00Z" }),
      task("kv-2", { status: "archived", updatedAt: "not a time" }),
      task("kv-3", { status: "cancelled", updatedAt: "2026-03-01T00:00:00Z" }),
    ];
    const builds = [
      build("b1", "running", "2026-01-01T00:00:00Z"),
      build("b2", "running", "2026-02-01T00:00:00Z"),
      build("b3", "needs-you", "2026-01-01T00:00:00Z"),
    ];
    const sections = group({ tasks: archived, builds });
    expect(sections.tasks.archive.map((t) => t.id)).toEqual(["kv-3", "kv-1", "kv-2"]);
    expect(sections.builds.running.map((b) => b.buildId)).toEqual(["b2", "b1"]);
    expect(sections.builds["needs-you"].map((b) => b.buildId)).toEqual(["b3"]);
  });

  it.each([
    ["  PARSER ", ["kv-1"], ["b1"]],
    ["", ["kv-2", "kv-1"], ["b1", "b2"]],
    ["zzz", [], []],
  ])("search %j keeps tasks %j and builds %j", (text, taskIds, buildIds) => {
    const sections = group({
      tasks: [task("kv-1", { title: "Fix the Parser" }), task("kv-2", { title: "Docs" })],
      builds: [
        build("b1", "idle", "2026-01-01T00:00:00Z", "parser bench"),
        build("b2", "idle", "2026-01-01T00:00:00Z", "lint"),
      ],
      search: normalizeSearch(text),
    });
    expect(sections.tasks.idle.map((t) => t.id)).toEqual(taskIds);
    expect(sections.builds.idle.map((b) => b.buildId)).toEqual(buildIds);
  });

  it("counts only backlog items not yet promoted as drafts", () => {
    expect(draftCount([{ id: "a" }, { id: "b", promotedTaskId: "kv-1" }, { id: "c", promotedTaskId: null }])).toBe(2);
  });

  it("reads the trailing number of an id", () => {
    expect([idNumber("kv-10"), idNumber("kv-9"), idNumber("42"), idNumber("kv-"), idNumber("kv-1a")]).toEqual([
      10, 9, 0, 0, 0,
    ]);
  });
});

describe("row subtitles", () => {
  const now = Date.parse("2026-05-10T12:00:00Z");

  it.each([
    ["2026-05-10T11:59:50Z", "1m"],
    ["2026-05-10T11:01:00Z", "59m"],
    ["2026-05-10T11:00:00Z", "1h"],
    ["2026-05-09T12:00:01Z", "23h"],
    ["2026-05-09T12:00:00Z", "1d"],
    ["2026-04-10T12:00:00Z", "30d"],
    ["yesterday", ""],
    [null, ""],
  ])("an age since %s is %j", (since, age) => {
    expect(formatAge(since, now)).toBe(age);
  });

  it.each([
    [
      "needs you, awaiting approval",
      task("t", { stage: "design", currentStageStatus: "awaiting_approval", needsYouSince: "2026-05-10T11:30:00Z" }),
      "needs-you",
      "task · design · 30m",
    ],
    [
      "needs you, changes on release mean merge",
      task("t", { stage: "release", currentStageStatus: "changes_requested", updatedAt: "2026-05-10T10:00:00Z" }),
      "needs-you",
      "task · release · merge · 2h",
    ],
    [
      "needs you, changes elsewhere",
      task("t", { stage: "review", currentStageStatus: "changes_requested" }),
      "needs-you",
      "task · review · changes",
    ],
    [
      "needs you, the stage cut short by the quit",
      task("t", {
        stage: "release",
        currentStageStatus: "in_progress",
        stageRunEnd: "ended_with_app",
        updatedAt: "2026-05-10T10:00:00Z",
      }),
      "needs-you",
      "task · release · stopped when korvane closed · 2h",
    ],
    [
      "needs you, the run failed",
      task("t", { stage: "scope", currentStageStatus: "in_progress", stageRunEnd: "failed" }),
      "needs-you",
      "task · scope · agent failed",
    ],
    [
      "running",
      task("t", { stage: "architecture", runningSince: "2026-05-10T11:55:00Z", updatedAt: "2026-05-01T00:00:00Z" }),
      "running",
      "task · architecting · 5m",
    ],
    ["idle", task("t", { stage: "scope", updatedAt: "2026-05-07T12:00:00Z" }), "idle", "task · scope · 3d"],
    [
      "archive, completed",
      task("t", { stage: "release", status: "completed", updatedAt: "2026-05-07T12:00:00Z" }),
      "archive",
      "task · completed · 3d",
    ],
    [
      "archive, cancelled",
      task("t", { stage: "design", status: "cancelled", updatedAt: "2026-05-07T12:00:00Z" }),
      "archive",
      "task · cancelled · 3d",
    ],
    ["archive, archived", task("t", { stage: "release", status: "archived" }), "archive", "task · archived"],
  ] as const)("%s", (_case, summary, section, subtitle) => {
    expect(taskSubtitle(summary, section, now)).toBe(subtitle);
  });

  it("names a build's status with a blank for the hyphen and ages it from its live session", () => {
    const needing = build("b", "needs-you", "2026-05-10T09:00:00Z");
    expect(buildSubtitle(needing, undefined, now)).toBe("build · needs you · 3h");
    expect(buildSubtitle(needing, "2026-05-10T11:58:00Z", now)).toBe("build · needs you · 2m");
  });
});

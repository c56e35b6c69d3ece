// The pure readings of tasks: stage order, next action, sidebar group, merge block, revisions.
import { describe, expect, it, vi } from "vitest";
import { nextAction, type NextActionInput } from "./nextAction";
import { shareAt, splitBounds } from "./splitLayout";
import { nextStage, stageLabel, stageState, workflowStages } from "./stages";
import {
  approvalState,
  mergeBlock,
  sidebarGroup,
  stageChangeSummary,
  stageContentRevision,
  tabStatusOf,
} from "./taskState";
import type { TaskEvent, TaskRecord } from "./types";

describe("stage order", () => {
  it.each([
    ["scope", ["scope", "implementation", "review", "release"], "implementation"],
    ["scope", null, "design"],
    ["scope", [], "design"],
    ["release", null, null],
    ["review", ["release", "review", "scope"], "release"],
    ["bogus", null, null],
  ])("after %s in %j comes %s", (stage, stages, next) => {
    expect(nextStage(stage, stages)).toBe(next);
  });

  it("keeps pipeline order whatever order the workflow lists", () => {
    expect(workflowStages(["release", "scope", "nonsense"])).toEqual(["scope", "release"]);
  });

  it.each([
    ["scope", "done"],
    ["architecture", "active"],
    ["review", "pending"],
  ])("%s against the current architecture is %s", (stage, state) => {
    expect(stageState(stage, "architecture", workflowStages(null))).toBe(state);
  });

  it("shows an unknown stage as a dash and logs each value once", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(stageLabel("shipping")).toBe("—");
    expect(stageLabel("shipping")).toBe("—");
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith('[pipeline] Unknown stage value: "shipping"');
  });
});

describe("nextAction", () => {
  const base: NextActionInput = { stage: "scope", currentStageStatus: null, phase: 0, totalPhases: 0 };
  it.each<[string, Partial<NextActionInput>, string, string, string, string]>([
    [
      "implementation phase 2 of 3 awaiting",
      { stage: "implementation", currentStageStatus: "awaiting_approval", phase: 2, totalPhases: 3 },
      "awaiting_approval",
      "Your approval is needed",
      "Approve Phase 3",
      "Phase 3 is complete — approve to continue.",
    ],
    [
      "all phases done awaiting",
      { stage: "implementation", currentStageStatus: "awaiting_approval", phase: 3, totalPhases: 3 },
      "awaiting_approval",
      "Your approval is needed",
      "Advance to Review",
      "All 3 phases are complete — approve to advance to Review.",
    ],
    [
      "the last workflow stage awaiting",
      { stage: "release", currentStageStatus: "awaiting_approval" },
      "awaiting_approval",
      "Your approval is needed",
      "Approve & Complete",
      "Release is complete — approve to complete.",
    ],
    [
      "scope awaiting without design",
      { currentStageStatus: "awaiting_approval", workflowStages: ["scope", "implementation"] },
      "awaiting_approval",
      "Your approval is needed",
      "Advance to Implementation",
      "Scope is complete — approve to advance to Implementation.",
    ],
    [
      "changes on a phase",
      { stage: "implementation", currentStageStatus: "changes_requested", phase: 1, totalPhases: 4 },
      "changes_requested",
      "Changes requested",
      "Continue Phase 2",
      "Feedback was left on Phase 2. Resume to address the reviewer's notes.",
    ],
    [
      "changes on design",
      { stage: "design", currentStageStatus: "changes_requested" },
      "changes_requested",
      "Changes requested",
      "Resume Design",
      "Changes were requested on Design. Resume to address the feedback.",
    ],
    [
      "approved with a next stage",
      { stage: "architecture", currentStageStatus: "approved" },
      "ready_to_advance",
      "Ready to advance",
      "Advance to Implementation",
      "Architecture is approved — advance to Implementation.",
    ],
    [
      "approved last stage",
      { stage: "release", currentStageStatus: "approved" },
      "not_started",
      "Ready to start",
      "Start Release",
      "Release has not started yet.",
    ],
    [
      "a prior run",
      { stage: "review", hasPriorRun: true },
      "ready_to_resume",
      "Ready to resume",
      "Resume Review",
      "Review has a prior run. Resume where you left off.",
    ],
    [
      "phases in progress",
      { stage: "implementation", phase: 1, totalPhases: 3 },
      "ready_to_resume",
      "Ready to resume",
      "Continue Phase 2",
      "Phase 2 of 3 is in progress. Resume where you left off.",
    ],
    ["not started", {}, "not_started", "Ready to start", "Start Scope", "Scope has not started yet."],
    [
      "a terminal task",
      { isTerminal: true, currentStageStatus: "awaiting_approval" },
      "completed",
      "Completed",
      "",
      "This task is complete.",
    ],
    ["read only", { readOnly: true, stage: "design" }, "completed", "Completed", "", "Viewing the Design stage."],
    [
      "awaiting merge",
      { isAwaitingMerge: true, stage: "release" },
      "awaiting_merge",
      "Awaiting merge",
      "",
      "The pull request is open and waiting to merge on GitHub.",
    ],
  ])("%s", (_, input, waitingOn, pill, label, description) => {
    const result = nextAction({ ...base, ...input });
    expect([result.waitingOn, result.pill.label, result.action.label, result.description]).toEqual([
      waitingOn,
      pill,
      label,
      description,
    ]);
  });

  it("lends attention only to approval, and leaves an unknown stage pending with a plain Start", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(nextAction({ ...base, currentStageStatus: "awaiting_approval" }).action).toMatchObject({
      kind: "advance",
      tone: "accent",
      attention: true,
    });
    expect(nextAction({ ...base, currentStageStatus: "changes_requested" }).action).toMatchObject({
      tone: "ghost",
      attention: false,
    });
    const unknown = nextAction({ ...base, stage: "qa" });
    expect(unknown.stageLabel).toBe("—");
    expect(unknown.action.label).toBe("Start");
    expect(unknown.pipeline.every((p) => p.state === "pending")).toBe(true);
  });
});

describe("sidebar group and tab status", () => {
  it.each([
    ["completed", null, false, "archive"],
    ["cancelled", "awaiting_approval", true, "archive"],
    ["awaiting_merge", null, true, "running"],
    ["awaiting_merge", null, false, "pull-requests"],
    ["active", "awaiting_approval", true, "needs-you"],
    ["active", "changes_requested", false, "needs-you"],
    ["active", "in_progress", true, "running"],
    ["active", null, false, "idle"],
  ])("status %s, stage %s, running %s → %s", (status, currentStageStatus, running, group) => {
    expect(sidebarGroup({ status, currentStageStatus }, running)).toBe(group);
  });

  it.each([
    ["awaiting_approval", true, "awaiting-review"],
    ["changes_requested", false, "changes-requested"],
    [null, true, "running"],
    ["in_progress", false, "idle"],
  ])("a tab with %s, running %s, is %s", (stageStatus, running, tab) => {
    expect(tabStatusOf(stageStatus, running)).toBe(tab);
  });
});

const task = (events: TaskEvent[], fields: Partial<TaskRecord> = {}): TaskRecord => ({
  id: "t",
  title: "T",
  status: "active",
  stage: "implementation",
  events,
  ...fields,
});

describe("mergeBlock", () => {
  it.each([
    ["no events", [], { blocked: false }],
    [
      "a conflict",
      [{ type: "worktree_merge_conflict", message: "conflict in a.ts", paths: ["a.ts", 3, "b.ts"] }],
      { blocked: true, reason: "conflict", detail: "conflict in a.ts", paths: ["a.ts", "b.ts"] },
    ],
    [
      "a conflict acknowledged later",
      [{ type: "worktree_merge_conflict", message: "x" }, { type: "worktree_merge_conflict_acknowledged" }],
      { blocked: false },
    ],
    [
      "a failure after a merge",
      [{ type: "worktree_merged" }, { type: "worktree_merge_failed", error: "index.lock exists" }],
      { blocked: true, reason: "merge_failed", detail: "index.lock exists" },
    ],
    [
      "a merge after a failure",
      [{ type: "worktree_merge_failed", error: "x" }, { type: "phase_approved" }, { type: "worktree_merged" }],
      { blocked: false },
    ],
  ])("%s", (_, events, expected) => {
    expect(mergeBlock(task(events as TaskEvent[]))).toMatchObject(expected);
  });

  it("never blocks a completed task", () => {
    expect(mergeBlock(task([{ type: "worktree_merge_conflict" }], { status: "completed" })).blocked).toBe(false);
    expect(mergeBlock(null).blocked).toBe(false);
  });
});

describe("approval state and content revisions", () => {
  it("reads the current stage's status and the last event", () => {
    const record = task([{ type: "stage_started" }, { type: "stage_work_complete" }], {
      stages: { implementation: { status: "awaiting_approval" } },
    });
    expect(approvalState(record)).toEqual({
      awaitingApproval: true,
      pendingRevision: false,
      lastEventType: "stage_work_complete",
    });
    expect(approvalState(task([])).lastEventType).toBeNull();
  });

  const events: TaskEvent[] = [
    { type: "scope_update", revision: 2, change_summary: "first" },
    { type: "stage_content_updated", stage: "design", revision: 4, change_summary: "mock" },
    { type: "stage_content_updated", stage: "review", revision: 1 },
    { type: "scope_update", revision: 3 },
  ];
  it.each([
    ["scope", 3, null],
    ["design", 4, "mock"],
    ["review", 1, null],
    ["release", 0, null],
  ])("%s is at revision %i with summary %s", (stage, revision, summary) => {
    expect(stageContentRevision(events, stage)).toBe(revision);
    expect(stageChangeSummary(events, stage)).toBe(summary);
  });
});

describe("stage view split", () => {
  it.each([
    ["zero width", 0, 30, 80],
    ["a wide container", 1000, 30, 62],
    ["a narrow container, bounds swapped", 600, 36.67, 40],
  ])("%s (%i px) bounds the terminal share to %d..%d", (_, width, lower, upper) => {
    const bounds = splitBounds(width);
    expect(bounds.lower).toBeCloseTo(lower, 2);
    expect(bounds.upper).toBeCloseTo(upper, 2);
  });

  it("clamps the pointer's share into the bounds", () => {
    expect(shareAt(100, 0, 1000)).toBe(30);
    expect(shareAt(500, 0, 1000)).toBe(50);
    expect(shareAt(950, 0, 1000)).toBe(62);
  });
});

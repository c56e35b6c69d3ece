// The live implementation pane's readings of a task and its run: which layout shows, the header's
// advance, and which banners are up.
import { describe, expect, it } from "vitest";
import type { TaskEvent, TaskRecord } from "../../tasks/types";
import { liveImplementation, REVISION_TOOLTIP, type LiveImplementationInput } from "./liveImplementationModel";

function task(fields: Partial<TaskRecord> = {}, stageStatus = "in_progress", phaseStatus?: string): TaskRecord {
  return {
    id: "t1",
    title: "Greet by name",
    status: "active",
    stage: "implementation",
    phase: 0,
    totalPhases: 2,
    workflow: { stages: ["scope", "implementation", "review", "release"] },
    stages: { implementation: { status: stageStatus, ...(phaseStatus ? { phaseStatus } : {}) } as { status: string } },
    events: [],
    ...fields,
  };
}
const read = (input: Partial<LiveImplementationInput> = {}) =>
  liveImplementation({ task: task(), view: "terminal", runStatus: "running", autonomous: false, ...input });

describe("layout", () => {
  it.each([
    ["the terminal kept", task(), "terminal", "terminal"],
    ["the overview kept", task(), "overview", "overview"],
    ["the overview while the stage awaits approval", task({ phase: 2 }, "awaiting_approval"), "overview", "terminal"],
    [
      "the overview while a phase awaits approval, with no session",
      task({}, "in_progress", "awaiting_approval"),
      "overview",
      "terminal",
    ],
    [
      "the overview while a phase has changes requested",
      task({}, "in_progress", "changes_requested"),
      "overview",
      "terminal",
    ],
    ["the overview while a phase runs", task({}, "in_progress", "in_progress"), "overview", "overview"],
  ] as const)("%s shows the %s", (_case, shownTask, view, layout) =>
    expect(read({ task: shownTask, view }).layout).toBe(layout),
  );
});

describe("header", () => {
  it("names the phase worked and offers the advance only once the work is done", () => {
    expect(read({ task: task({ phase: 1 }) })).toMatchObject({
      phaseLabel: "Implementation \u00b7 Phase 2 of 2",
      advance: null,
    });
    expect(read({ task: task({ phase: 2 }, "awaiting_approval") }).advance).toEqual({
      label: "Advance to Review",
      blockedBy: null,
    });
    // Work not done: the stage's approval alone does not offer the advance.
    expect(read({ task: task({ phase: 1 }, "awaiting_approval") }).advance).toBeNull();
  });

  it.each([
    [
      "a revision runs",
      task({ phase: 2 }, "changes_requested"),
      { label: "Advance to Review", blockedBy: REVISION_TOOLTIP },
    ],
    [
      "a plan without phases awaits review",
      task({ totalPhases: undefined }, "awaiting_approval"),
      { label: "Advance to Review", blockedBy: null },
    ],
    [
      "the workflow goes on to release",
      task({ phase: 2, workflow: { stages: ["implementation", "release"] } }, "awaiting_approval"),
      { label: "Advance to Release", blockedBy: null },
    ],
  ])("when %s", (_case, shownTask, advance) => expect(read({ task: shownTask }).advance).toEqual(advance));
});

describe("banners", () => {
  it.each([
    ["a failed run", { runStatus: "failed" }, { showFailure: true, showSessionEnded: false }],
    [
      "a failed run of a cancelled task",
      { runStatus: "failed", task: task({ status: "cancelled" }) },
      { showFailure: false },
    ],
    ["an ended session mid-phase", { runStatus: "completed" }, { showSessionEnded: true }],
    ["an aborted session mid-phase", { runStatus: "aborted" }, { showSessionEnded: true }],
    [
      "an ended session with the phase awaiting approval",
      { runStatus: "completed", task: task({}, "in_progress", "awaiting_approval") },
      { showSessionEnded: false, phaseAwaits: true },
    ],
    [
      "an ended session with the stage settled",
      { runStatus: "completed", task: task({ phase: 2 }, "awaiting_approval") },
      { showSessionEnded: false, settled: true },
    ],
    [
      "a finished task",
      { runStatus: "completed", task: task({ status: "completed" }) },
      { showSessionEnded: false, finished: true },
    ],
    ["a running manual run", { runStatus: "running" }, { showLongRunWarning: false, agentRunning: true }],
    ["a running autonomous run", { runStatus: "running", autonomous: true }, { showLongRunWarning: true }],
    [
      "an idle autonomous run",
      { runStatus: "idle", autonomous: true },
      { showLongRunWarning: false, agentRunning: false },
    ],
  ] as const)("%s", (_case, input, expected) => expect(read(input)).toMatchObject(expected));

  it("shows a blocked phase commit until a finished task, and the latest active loop-back", () => {
    const failedCommit: TaskEvent = {
      type: "phase_commit_failed",
      phase: 0,
      phase_title: "Greeting text",
      error: "hook refused",
      paths: ["a.txt"],
      timestamp: "2026-01-01T10:00:00Z",
    };
    expect(read({ task: task({ events: [failedCommit] }) }).commitBlock).toEqual({
      phase: 0,
      phaseTitle: "Greeting text",
      error: "hook refused",
      paths: ["a.txt"],
    });
    expect(read({ task: task({ events: [failedCommit], status: "cancelled" }) }).commitBlock).toBeNull();

    const loopedBack: TaskEvent = { type: "stage_looped_back", timestamp: "2026-01-01T11:00:00Z" };
    const history = [
      { fromStage: "review", reason: "first" },
      { fromStage: "review", reason: "second" },
    ];
    expect(read({ task: task({ events: [loopedBack], loopBackHistory: history }) }).loopBack).toMatchObject({
      reason: "second",
    });
    expect(read({ task: task({ events: [], loopBackHistory: history }) }).loopBack).toBeNull();
  });
});

// The auto-approver over a swapped backend table, fed its events through the real bridge.
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useTaskStore } from "../stores/taskStore";
import { FakeShell } from "../test/fakeShell";
import type { TaskRecord } from "../tasks/types";
import { RecordingDeps } from "./fakeAutonomyDeps";
import { PRESETS } from "./gatePolicy";
import {
  handlePhaseAwaitingApproval,
  handleStageWorkComplete,
  PHASE_AWAITING_APPROVAL_EVENT,
  STAGE_WORK_COMPLETE_EVENT,
  useAutoApprover,
} from "./useAutoApprover";

let shell: FakeShell;
let serial = 0;

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(async () => {
  cleanup();
  await shell.drain();
  useTaskStore.getState().reset();
  FakeShell.uninstall();
  vi.restoreAllMocks();
});

const FULL_SCOPE = "# Scope\n\n## Requirements\n\n- a\n";

/** A fresh id per test: the keys in flight and the halted phases live as long as the window. */
function task(stage: string, fields: Partial<TaskRecord> = {}): TaskRecord {
  serial += 1;
  return {
    id: `t${serial}`,
    title: "",
    status: "active",
    stage,
    body: FULL_SCOPE,
    gatePolicies: PRESETS.autopilot,
    ...fields,
  };
}

async function mount(deps: RecordingDeps) {
  function Root() {
    useAutoApprover(deps.table);
    return null;
  }
  render(<Root />);
  await shell.quiet();
}

async function emit(event: string, payload: unknown) {
  await act(() => shell.listening(event));
  act(() => shell.emit(event, payload));
  await shell.quiet();
}

describe("the auto-approver on events", () => {
  it("hands an auto stage off once, even when the agent reports twice at once", async () => {
    const deps = new RecordingDeps(task("design", { title: "Login" }));
    useTaskStore.setState({
      tasks: { [deps.task.id]: { id: deps.task.id, title: "Login", stage: "design", status: "active", type: "task" } },
    });
    await mount(deps);
    act(() => {
      shell.emit(STAGE_WORK_COMPLETE_EVENT, { taskId: deps.task.id, stage: "design" });
      shell.emit(STAGE_WORK_COMPLETE_EVENT, { taskId: deps.task.id, stage: "design" });
    });
    await waitFor(() => {
      expect(deps.named("handoff")).toEqual([["handoff", deps.task.id, "design", "architecture"]]);
      expect(deps.toasts).toEqual([["Login: Design approved automatically — task moved to Architecture", "info"]]);
      expect(deps.named("refreshTasks")).toHaveLength(1);
    });
  });

  it("ignores a stage outside the pipeline", async () => {
    const deps = new RecordingDeps(task("design"));
    await mount(deps);
    await emit(STAGE_WORK_COMPLETE_EVENT, { taskId: deps.task.id, stage: "chat" });
    expect(deps.calls).toEqual([]);
  });

  it("approves a ready phase when implementation is auto, and never again once that failed", async () => {
    const deps = new RecordingDeps(task("implementation"));
    await mount(deps);
    await emit(PHASE_AWAITING_APPROVAL_EVENT, { taskId: deps.task.id, phase: 2 });
    expect(deps.named("approvePhase")).toEqual([["approvePhase", deps.task.id, 2]]);
    expect(deps.toasts).toEqual([["Phase 3 approved automatically", "info"]]);

    deps.failures.approvePhase = new Error("busy");
    await emit(PHASE_AWAITING_APPROVAL_EVENT, { taskId: deps.task.id, phase: 3 });
    await emit(PHASE_AWAITING_APPROVAL_EVENT, { taskId: deps.task.id, phase: 3 });
    expect(deps.named("approvePhase")).toHaveLength(2);
    expect(deps.toasts).toHaveLength(1);
    expect(console.error).toHaveBeenCalledWith(
      "[useAutoApprover] phase auto-approval failed — halting auto-advance",
      "busy",
    );
  });

  it("leaves a phase alone when implementation stops", async () => {
    const deps = new RecordingDeps(task("implementation", { gatePolicies: PRESETS.drive }));
    await mount(deps);
    await emit(PHASE_AWAITING_APPROVAL_EVENT, { taskId: deps.task.id, phase: 0 });
    expect(deps.named("approvePhase")).toEqual([]);
    expect(deps.toasts).toEqual([]);
  });
});

describe("stage work complete", () => {
  it("holds a stopped stage silently", async () => {
    const deps = new RecordingDeps(task("design", { gatePolicies: { design: "stop" } }));
    await handleStageWorkComplete(deps.table, deps.task.id, "design");
    expect(deps.calls.map((c) => c[0])).toEqual(["readTask"]);
    expect(deps.toasts).toEqual([]);
  });

  it("tells the builder when a stopped architecture waits on decisions", async () => {
    const deps = new RecordingDeps(
      task("architecture", { gatePolicies: PRESETS.drive, architectureIntel: { pass: "decisions" } }),
    );
    await handleStageWorkComplete(deps.table, deps.task.id, "architecture");
    expect(deps.toasts).toEqual([["Held for your review: the architect needs decisions only you can make", "warning"]]);
    expect(deps.named("recordArchitectureDecisions")).toEqual([]);
  });

  it("escalates a review whose criterion failed", async () => {
    const reviewPayload = { verdict: "approve", acceptanceCriteria: [{ acId: "AC-2", status: "fail" }] };
    const deps = new RecordingDeps(task("review", { reviewPayload }));
    await handleStageWorkComplete(deps.table, deps.task.id, "review");
    expect(deps.toasts).toEqual([["Held for your review: Acceptance criterion failed: AC-2", "warning"]]);
    expect(deps.named("handoff")).toEqual([]);
  });

  it("restarts a first-pass scope for its second pass instead of handing off", async () => {
    const deps = new RecordingDeps(task("scope", { body: "# Scope\n\n## What we build\n\nx\n" }));
    deps.sessions = [{ sessionId: "s-old", taskId: deps.task.id, stage: "scope", status: "running" }];
    await handleStageWorkComplete(deps.table, deps.task.id, "scope");
    expect(deps.calls.map((c) => c[0])).toEqual([
      "readTask",
      "listSessions",
      "abortStage",
      "startAgent",
      "refreshTasks",
    ]);
    expect(deps.named("abortStage")).toEqual([["abortStage", "s-old"]]);
    expect(deps.named("startAgent")).toEqual([["startAgent", deps.task.id, "scope", "approve_initial"]]);
    expect(deps.toasts).toEqual([["Initial scope accepted automatically — drafting the full scope", "info"]]);
  });

  it("accepts an auto architecture's decisions with no answers and starts the full plan", async () => {
    const deps = new RecordingDeps(task("architecture", { architectureIntel: { pass: "decisions" } }));
    deps.failures.abortStage = new Error("gone");
    deps.sessions = [{ sessionId: "s-old", taskId: deps.task.id, stage: "architecture", status: "running" }];
    await handleStageWorkComplete(deps.table, deps.task.id, "architecture");
    expect(deps.named("recordArchitectureDecisions")).toEqual([["recordArchitectureDecisions", deps.task.id, {}]]);
    expect(deps.named("startAgent")).toEqual([["startAgent", deps.task.id, "architecture", "approve_initial"]]);
    expect(deps.toasts).toEqual([["Architecture decisions accepted automatically — drafting the full plan", "info"]]);
  });

  it("warns when the second pass cannot start", async () => {
    const deps = new RecordingDeps(task("scope", { body: "" }));
    deps.failures.startAgent = new Error("Concurrency limit reached: 5/5");
    await handleStageWorkComplete(deps.table, deps.task.id, "scope");
    expect(deps.toasts).toEqual([["Scope could not continue automatically — continue it manually", "warning"]]);
  });

  it.each([
    [null, "Release approved automatically — task completed", "info"],
    [
      "ERR_RELEASE_BLOCKED: conflict in a.ts",
      "Release held: the merge did not complete cleanly — resolve it, then complete the task",
      "warning",
    ],
    ["network down", "Release held: completing the task automatically failed — complete it manually", "warning"],
  ])("completes an auto release (failure %s)", async (failure, message, variant) => {
    const deps = new RecordingDeps(task("release"));
    if (failure) deps.failures.completeTask = failure;
    await handleStageWorkComplete(deps.table, deps.task.id, "release");
    expect(deps.named("completeTask")).toEqual([["completeTask", deps.task.id]]);
    expect(deps.named("markCompleted")).toEqual(failure ? [] : [["markCompleted", deps.task.id, "completed"]]);
    expect(deps.toasts).toEqual([[message, variant]]);
  });

  it("says a release that opened a pull request waits for its merge, and does not mark the task completed", async () => {
    const deps = new RecordingDeps(task("release"));
    const opened = { type: "pull_request_opened", url: "https://example.test/pr/1", timestamp: "2026-01-01T00:00:00Z" };
    deps.table.completeTask = async () => ({ ...deps.task, status: "awaiting_merge", events: [opened] });
    await handleStageWorkComplete(deps.table, deps.task.id, "release");
    expect(deps.toasts).toEqual([
      ["Release approved automatically — pull request opened, waiting for its merge", "info"],
    ]);
    expect(deps.named("markCompleted")).toEqual([]);
    expect(deps.named("takeTask")).toEqual([["takeTask", deps.task.id, "awaiting_merge"]]);
  });

  // The pull request of an earlier round was merged, the task sent round again, and this round's
  // pull request is open: the log's newest pull-request event is the merge, the task still waits.
  it("goes by the status the completion left, not by which pull-request event is newest", async () => {
    const deps = new RecordingDeps(task("release"));
    const events = [
      { type: "pull_request_opened", url: "https://example.test/pr/1", timestamp: "2026-01-01T00:00:00Z" },
      { type: "pull_request_merged", pr_url: "https://example.test/pr/1", timestamp: "2026-01-02T00:00:00Z" },
      { type: "stage_looped_back", timestamp: "2026-01-03T00:00:00Z" },
      { type: "task_awaiting_merge", timestamp: "2026-01-04T00:00:00Z" },
    ];
    deps.table.completeTask = async () => ({ ...deps.task, status: "awaiting_merge", events });
    await handleStageWorkComplete(deps.table, deps.task.id, "release");
    expect(deps.toasts).toEqual([
      ["Release approved automatically — pull request opened, waiting for its merge", "info"],
    ]);
    expect(deps.named("markCompleted")).toEqual([]);
  });

  it("says a merge origin refused is here only, not that the task completed", async () => {
    const deps = new RecordingDeps(task("release"));
    const events = [
      { type: "worktree_merged", base_branch: "main", timestamp: "2026-01-01T00:00:00Z" },
      { type: "base_publish_failed", base_branch: "main", reason: "quota", timestamp: "2026-01-01T00:00:00Z" },
    ];
    deps.table.completeTask = async () => ({ ...deps.task, status: "completed", events });
    await handleStageWorkComplete(deps.table, deps.task.id, "release");
    expect(deps.toasts).toEqual([
      ["Release approved automatically — merged into main here, not published: origin refused the push", "warning"],
    ]);
  });

  it.each([
    ["ERR_SYNC_CONFLICT: routed back", "Sync conflict — routed back to implementer"],
    ["ERR_STAGE_HANDOFF_FAILED: cap", "Implementation approved, but Review could not start — start it manually"],
    ["disk full", "Automatic Implementation approval failed — review the stage manually"],
  ])("a hand-off failing with %s warns and still refreshes", async (failure, message) => {
    const deps = new RecordingDeps(task("implementation"));
    deps.failures.handoff = failure;
    await handleStageWorkComplete(deps.table, deps.task.id, "implementation");
    expect(deps.toasts).toEqual([[message, "warning"]]);
    expect(deps.named("refreshTasks")).toHaveLength(1);
  });

  it("does nothing for the last stage of a shortened workflow", async () => {
    const deps = new RecordingDeps(
      task("review", {
        workflow: { stages: ["scope", "implementation", "review"] },
        reviewPayload: { verdict: "approve" },
      }),
    );
    await handleStageWorkComplete(deps.table, deps.task.id, "review");
    expect(deps.calls.map((c) => c[0])).toEqual(["readTask"]);
    expect(deps.toasts).toEqual([]);
  });

  it("follows the workflow to the next stage it names", async () => {
    const deps = new RecordingDeps(task("scope", { workflow: { stages: ["scope", "implementation", "release"] } }));
    await handleStageWorkComplete(deps.table, deps.task.id, "scope");
    expect(deps.named("handoff")).toEqual([["handoff", deps.task.id, "scope", "implementation"]]);
  });

  it("warns when the task cannot be read", async () => {
    const deps = new RecordingDeps(task("design"));
    deps.failures.readTask = new Error("Task not found");
    await handleStageWorkComplete(deps.table, deps.task.id, "design");
    expect(deps.toasts).toEqual([["Automatic Design approval failed — review the stage manually", "warning"]]);
    // The key was released: a later report is handled again.
    delete deps.failures.readTask;
    await handleStageWorkComplete(deps.table, deps.task.id, "design");
    expect(deps.named("handoff")).toHaveLength(1);
  });

  it("handles a stage and a phase of one task side by side", async () => {
    const deps = new RecordingDeps(task("implementation"));
    await Promise.all([
      handleStageWorkComplete(deps.table, deps.task.id, "implementation"),
      handlePhaseAwaitingApproval(deps.table, deps.task.id, 0),
    ]);
    expect(deps.named("handoff")).toHaveLength(1);
    expect(deps.named("approvePhase")).toHaveLength(1);
  });
});

describe("across a project switch", () => {
  // Task ids repeat across projects: what waited across a switch must not reach the next one's task.
  const switchProject = () => {
    useTaskStore.getState().holdForSwitch();
    useTaskStore.getState().openForProject();
  };

  it.each([
    ["hands off no stage", "design", "readTask", "handoff"],
    ["approves no phase", "implementation", "readTask", "approvePhase"],
    ["completes no release", "release", "listSessions", "completeTask"],
    ["starts no second pass of a scope", "scope", "listSessions", "startAgent"],
  ] as const)("%s when the project changed while it waited", async (_name, stage, waitedOn, acting) => {
    const body = stage === "scope" ? "# Scope\n\n## What we build\n\nx\n" : FULL_SCOPE;
    const deps = new RecordingDeps(task(stage, { body }));
    deps.sessions = [{ sessionId: "s-old", taskId: deps.task.id, stage, status: "running" }];
    const waited = deps.table[waitedOn] as (...args: unknown[]) => Promise<unknown>;
    Object.assign(deps.table, {
      [waitedOn]: async (...args: unknown[]) => {
        const answer = await waited(...args);
        switchProject();
        return answer;
      },
    });
    if (stage === "implementation") await handlePhaseAwaitingApproval(deps.table, deps.task.id, 0);
    else await handleStageWorkComplete(deps.table, deps.task.id, stage);
    expect(deps.named(waitedOn)).toHaveLength(1);
    expect(deps.named(acting)).toEqual([]);
    expect(deps.toasts).toEqual([]);
  });

  it("reads nothing while a switch is under way", async () => {
    const deps = new RecordingDeps(task("design"));
    useTaskStore.getState().holdForSwitch();
    await handleStageWorkComplete(deps.table, deps.task.id, "design");
    await handlePhaseAwaitingApproval(deps.table, deps.task.id, 0);
    useTaskStore.getState().openForProject();
    expect(deps.calls).toEqual([]);
  });

  it("holds back no phase of the next project for a halt in the last one", async () => {
    const deps = new RecordingDeps(task("implementation"));
    deps.failures.approvePhase = new Error("busy");
    await handlePhaseAwaitingApproval(deps.table, deps.task.id, 0);
    await handlePhaseAwaitingApproval(deps.table, deps.task.id, 0);
    expect(deps.named("approvePhase")).toHaveLength(1);

    switchProject();
    delete deps.failures.approvePhase;
    await handlePhaseAwaitingApproval(deps.table, deps.task.id, 0);
    expect(deps.named("approvePhase")).toHaveLength(2);
    expect(deps.toasts).toEqual([["Phase 1 approved automatically", "info"]]);
  });
});

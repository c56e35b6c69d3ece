// The strand recovery over a swapped backend table and the real task store.
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { usePeerStore } from "../stores/presenceStore";
import { useTaskStore } from "../stores/taskStore";
import type { TaskEvent, TaskSummary } from "../tasks/types";
import { RecordingDeps } from "./fakeAutonomyDeps";
import { PRESETS } from "./gatePolicy";
import {
  hasRecentStart,
  MAX_RELAUNCHES,
  RELAUNCHES_AT_ONCE,
  recoverStrandedTasks,
  useStrandRecovery,
} from "./useStrandRecovery";

let serial = 0;
const NOW = Date.parse("2026-03-01T12:00:00Z");
const ago = (ms: number) => new Date(NOW - ms).toISOString();

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  useTaskStore.getState().reset();
  useTaskStore.getState().openForProject();
  usePeerStore.getState().setPeers([]);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** A fresh id per test: the remembered keys and relaunch counts live as long as the window. */
function stranded(fields: Partial<TaskSummary> = {}, events: TaskEvent[] = []) {
  serial += 1;
  const summary: TaskSummary = {
    id: `s${serial}`,
    title: "Search",
    stage: "design",
    status: "active",
    type: "task",
    currentStageStatus: null,
    ...fields,
  };
  const deps = new RecordingDeps({
    id: summary.id,
    title: summary.title,
    status: "active",
    stage: summary.stage,
    gatePolicies: PRESETS.autopilot,
    events,
  });
  return { summary, deps };
}

const running = (summary: TaskSummary) => ({
  sessionId: `p-${summary.id}`,
  taskId: summary.id,
  stage: summary.stage,
  status: "running",
});

describe("hasRecentStart", () => {
  it.each([
    ["no events", [], false],
    ["a start 10 s ago", [{ type: "stage_agent_started", timestamp: ago(10_000) }], true],
    ["a start 40 s ago", [{ type: "stage_agent_started", timestamp: ago(40_000) }], false],
    ["a phase approval 29 s ago", [{ type: "phase_approved", timestamp: ago(29_000) }], true],
    ["other events are not starts", [{ type: "stage_content_updated", timestamp: ago(1_000) }], false],
    [
      "the newest start decides",
      [
        { type: "stage_approved", timestamp: ago(5_000) },
        { type: "stage_agent_started", timestamp: ago(60_000) },
      ],
      false,
    ],
    [
      "an unreadable time is skipped",
      [
        { type: "stage_approved", timestamp: ago(5_000) },
        { type: "stage_agent_started", timestamp: "soon" },
      ],
      true,
    ],
  ] as const)("%s", (_name, events, recent) => {
    expect(hasRecentStart(events as unknown as TaskEvent[], NOW)).toBe(recent);
  });
});

describe("the strand recovery", () => {
  it("relaunches an auto stage without a session once the task list has loaded, then waits for it", async () => {
    const { summary, deps } = stranded({}, [{ type: "stage_agent_started", timestamp: ago(40_000) }]);
    renderHook(() => useStrandRecovery(deps.table));
    await act(async () => useTaskStore.setState({ tasks: { [summary.id]: summary } }));
    expect(deps.calls).toEqual([]);

    await act(async () => useTaskStore.setState({ hasLoadedOnce: true }));
    await act(async () => {});
    expect(deps.named("startAgent")).toEqual([["startAgent", summary.id, "design"]]);
    expect(deps.named("refreshTasks")).toHaveLength(1);

    // The key is remembered: another change of the list does not start it twice.
    await act(async () => useTaskStore.setState({ tasks: { [summary.id]: { ...summary } } }));
    await act(async () => {});
    expect(deps.named("startAgent")).toHaveLength(1);
  });

  it("does not relaunch a task started less than 30 seconds ago, and relaunches it once that is older", async () => {
    const { summary, deps } = stranded({}, [{ type: "stage_agent_started", timestamp: ago(10_000) }]);
    await recoverStrandedTasks(deps.table, [summary]);
    expect(deps.named("startAgent")).toEqual([]);
    vi.setSystemTime(NOW + 25_000);
    await recoverStrandedTasks(deps.table, [summary]);
    expect(deps.named("startAgent")).toEqual([["startAgent", summary.id, "design"]]);
  });

  it.each([
    ["a stopped gate", { gatePolicies: PRESETS.drive }, {}],
    ["a stage waiting for approval", {}, { currentStageStatus: "awaiting_approval" }],
    ["a completed task", {}, { status: "completed" }],
    ["an unknown stage", {}, { stage: "chat" }],
  ] as const)("leaves %s alone", async (_name, record, fields) => {
    const { summary, deps } = stranded(fields);
    Object.assign(deps.task, record);
    await recoverStrandedTasks(deps.table, [summary]);
    expect(deps.named("startAgent")).toEqual([]);
  });

  it("leaves a task with a running session alone, and stops when the sessions cannot be listed", async () => {
    const { summary, deps } = stranded();
    deps.sessions = [running(summary)];
    await recoverStrandedTasks(deps.table, [summary]);
    deps.sessions = [];
    deps.failures.listSessions = new Error("down");
    await recoverStrandedTasks(deps.table, [summary]);
    expect(deps.calls.map((c) => c[0])).toEqual(["listSessions", "listSessions"]);
  });

  it("leaves a task at work in another window or with another builder alone until it is no longer", async () => {
    const { summary, deps } = stranded();
    usePeerStore
      .getState()
      .setPeers([{ sessionId: "other-window", builder: {}, activeTasks: [{ taskId: summary.id, stage: "design" }] }]);
    await recoverStrandedTasks(deps.table, [summary]);
    expect(deps.named("startAgent")).toEqual([]);
    usePeerStore.getState().setPeers([]);
    await recoverStrandedTasks(deps.table, [summary]);
    expect(deps.named("startAgent")).toEqual([["startAgent", summary.id, "design"]]);
  });

  it("counts no relaunch and says nothing where another window's agent refused the start", async () => {
    // The other window's presence has not come yet: only the start's refusal tells.
    const { summary, deps } = stranded();
    useTaskStore.setState({ tasks: { [summary.id]: summary } });
    deps.failures.startAgent = new Error(
      `This task is currently active in another desktop: ${summary.id} has its agent running in another korvane window on this machine`,
    );
    for (let round = 0; round < MAX_RELAUNCHES + 2; round++) await recoverStrandedTasks(deps.table, [summary]);
    expect(deps.named("startAgent")).toHaveLength(MAX_RELAUNCHES + 2);
    expect(deps.toasts).toEqual([]);
    expect(console.error).not.toHaveBeenCalled();
    // That window's agent has ended: this window's own agent, dying again and again, is
    // relaunched as often as ever before the warning.
    delete deps.failures.startAgent;
    for (let round = 0; round < MAX_RELAUNCHES + 1; round++) {
      deps.sessions = [];
      await recoverStrandedTasks(deps.table, [summary]);
      deps.sessions = [running(summary)];
      await recoverStrandedTasks(deps.table, [summary]);
    }
    expect(deps.named("startAgent")).toHaveLength(2 * MAX_RELAUNCHES + 2);
    expect(deps.toasts).toEqual([
      ["Search: Design agent keeps stopping — relaunched 3 times, start it manually", "warning"],
    ]);
  });

  it("forgets a failed relaunch so a later pass tries again", async () => {
    const { summary, deps } = stranded();
    deps.failures.startAgent = new Error("Concurrency limit reached: 5/5");
    await recoverStrandedTasks(deps.table, [summary]);
    expect(console.error).toHaveBeenCalledWith("[useStrandRecovery] strand relaunch failed", deps.failures.startAgent);
    delete deps.failures.startAgent;
    await recoverStrandedTasks(deps.table, [summary]);
    expect(deps.named("startAgent")).toHaveLength(2);
  });

  it.each([
    ["its read fails", true, false],
    ["its read answers", false, false],
    ["the sessions are listed", true, true],
  ])(
    "drops the relaunch of a task that left the list while %s, without an error or a start",
    async (_name, fails, early) => {
      // A project switch clears the list before the back end opens the next project, whose
      // tasks may carry the same ids.
      const { summary, deps } = stranded();
      useTaskStore.setState({ tasks: { [summary.id]: summary } });
      const listSessions = deps.table.listSessions;
      deps.table.listSessions = async () => {
        if (early) useTaskStore.getState().reset();
        return listSessions();
      };
      deps.table.readTask = async () => {
        useTaskStore.getState().reset();
        if (fails) throw new Error(`Task not found: directory missing for ${summary.id}`);
        return deps.task;
      };
      await recoverStrandedTasks(deps.table, [summary]);
      expect(console.error).not.toHaveBeenCalled();
      expect(deps.named("startAgent")).toEqual([]);
    },
  );

  it("drops without an error the relaunch of a listed task whose folder is already gone, and tries again later", async () => {
    // The folder goes before the list is told: the list still holds the task while it is read.
    const { summary, deps } = stranded();
    useTaskStore.setState({ tasks: { [summary.id]: summary } });
    deps.failures.readTask = new Error(`Task not found: directory missing for ${summary.id}`);
    await recoverStrandedTasks(deps.table, [summary]);
    expect(console.error).not.toHaveBeenCalled();
    expect(deps.named("startAgent")).toEqual([]);
    // The folder is back (a pull brought it): the next pass relaunches it.
    delete deps.failures.readTask;
    await recoverStrandedTasks(deps.table, [summary]);
    expect(deps.named("startAgent")).toEqual([["startAgent", summary.id, "design"]]);
  });

  /** The window switches to the next project, whose list holds a task of the same id. */
  function switchToProjectListing(summary: TaskSummary): void {
    const store = useTaskStore.getState();
    store.reset();
    store.holdForSwitch();
    store.openForProject();
    useTaskStore.setState({ tasks: { [summary.id]: { ...summary } }, hasLoadedOnce: true });
  }

  it.each([
    ["while its sessions are listed", "listSessions"],
    ["while its task is read", "readTask"],
  ] as const)(
    "starts nothing in the next project for a pass begun before a switch %s, though the ids repeat",
    async (_name, during) => {
      const { summary, deps } = stranded();
      useTaskStore.setState({ tasks: { [summary.id]: summary }, hasLoadedOnce: true });
      const answer = deps.table[during] as () => Promise<unknown>;
      (deps.table as unknown as Record<string, () => Promise<unknown>>)[during] = async () => {
        switchToProjectListing(summary);
        return answer();
      };
      await recoverStrandedTasks(deps.table, [summary]);
      // Nothing after the call the switch came during.
      expect(deps.calls.map((call) => call[0])).toEqual(
        during === "listSessions" ? [during] : ["listSessions", during],
      );
      expect(console.error).not.toHaveBeenCalled();
    },
  );

  it("begins no pass while a switch is under way over the list it keeps for a failed switch", async () => {
    const { summary, deps } = stranded();
    useTaskStore.setState({ tasks: { [summary.id]: summary }, hasLoadedOnce: true });
    useTaskStore.getState().holdForSwitch();
    await recoverStrandedTasks(deps.table, [summary]);
    expect(deps.calls).toEqual([]);
  });

  it("holds nothing back in the next project for the relaunches of a task of the same id it left", async () => {
    const { summary, deps } = stranded();
    useTaskStore.setState({ tasks: { [summary.id]: summary }, hasLoadedOnce: true });
    for (let round = 0; round <= MAX_RELAUNCHES; round++) {
      await recoverStrandedTasks(deps.table, [summary]);
      deps.sessions = [running(summary)];
      await recoverStrandedTasks(deps.table, [summary]);
      deps.sessions = [];
    }
    expect(deps.named("startAgent")).toHaveLength(MAX_RELAUNCHES);
    switchToProjectListing(summary);
    await recoverStrandedTasks(deps.table, [summary]);
    expect(deps.named("startAgent")).toHaveLength(MAX_RELAUNCHES + 1);
  });

  it(`relaunches an agent that keeps dying ${MAX_RELAUNCHES} times, then warns once and stops`, async () => {
    const { summary, deps } = stranded();
    useTaskStore.setState({ tasks: { [summary.id]: summary } });
    for (let round = 0; round < MAX_RELAUNCHES + 2; round++) {
      deps.sessions = [];
      await recoverStrandedTasks(deps.table, [summary]);
      // The relaunched agent shows up running, then dies again.
      deps.sessions = [running(summary)];
      await recoverStrandedTasks(deps.table, [summary]);
    }
    expect(deps.named("startAgent")).toHaveLength(MAX_RELAUNCHES);
    expect(deps.toasts).toEqual([
      ["Search: Design agent keeps stopping — relaunched 3 times, start it manually", "warning"],
    ]);
  });

  it("relaunches several stranded tasks in one pass", async () => {
    const a = stranded({ stage: "implementation", phase: 1, totalPhases: 3 });
    const b = stranded({ stage: "review", currentStageStatus: "changes_requested" });
    const tasks: Record<string, typeof a> = { [a.summary.id]: a, [b.summary.id]: b };
    a.deps.table.readTask = async (id) => tasks[id].deps.task;
    await recoverStrandedTasks(a.deps.table, [a.summary, b.summary]);
    expect(a.deps.named("startAgent")).toEqual([
      ["startAgent", a.summary.id, "implementation"],
      ["startAgent", b.summary.id, "review"],
    ]);
  });

  it("relaunches every task of a long list, a few at a time, past a read that fails", async () => {
    const many = Array.from({ length: RELAUNCHES_AT_ONCE * 3 + 1 }, () => stranded());
    const { deps } = many[0]!;
    const failing = many[2]!.summary.id;
    let reading = 0;
    let mostAtOnce = 0;
    deps.table.readTask = async (id) => {
      mostAtOnce = Math.max(mostAtOnce, ++reading);
      await new Promise((resolve) => setTimeout(resolve, 1));
      reading -= 1;
      if (id === failing) throw new Error("gone");
      return { ...deps.task, id };
    };
    await recoverStrandedTasks(
      deps.table,
      many.map((one) => one.summary),
    );
    expect(mostAtOnce).toBe(RELAUNCHES_AT_ONCE);
    expect(deps.named("startAgent").map((call) => call[1])).toEqual(
      many.map((one) => one.summary.id).filter((id) => id !== failing),
    );
  });
});

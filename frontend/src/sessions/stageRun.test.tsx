// The stage run controller over the real hub stores and bridge.
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useAutonomyStore } from "../stores/autonomyStore";
import { useStageRunStore } from "../stores/stageRunStore";
import { useTaskStore } from "../stores/taskStore";
import { useToastStore } from "../stores/toastStore";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { resetAgentReplay } from "./agentReplay";
import { findRunningSessionForStage, findRunningStageSession, startStageAgentWithToast } from "./stageAgents";
import { useSessionHub } from "./useSessionHub";
import { useStageRun } from "./useStageRun";
import type { PtySessionInfo } from "./useSessionHub";

let shell: FakeShell;
let listing: PtySessionInfo[];

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  listing = [];
  shell
    .on("list_pty_sessions", () => listing)
    .on("list_tasks", () => [])
    .on("abort_stage", () => null)
    .on("pty_resize", () => null)
    .on("start_stage_agent", () => ({ sessionId: "new-1" }))
    .on("update_stage", () => null)
    .on("handoff_to_next_stage", () => null);
});
afterEach(async () => {
  cleanup();
  await shell.drain();
  resetAgentReplay();
  useStageRunStore.getState().reset();
  useTaskStore.getState().reset();
  useAutonomyStore.getState().reset();
  useToastStore.setState({ toasts: [] });
  FakeShell.uninstall();
});

const session = (sessionId: string, stage: string, status = "running", taskId = "t1"): PtySessionInfo => ({
  sessionId,
  taskId,
  stage,
  status,
});

describe("finding running sessions", () => {
  const sessions = [
    session("r", "run"),
    session("x", "design", "exited"),
    session("a", "design"),
    session("b", "design"),
    session("c", "review"),
    session("o", "design", "running", "t2"),
  ];
  it.each([
    [null, "a"],
    ["a", "b"],
    ["zz", "a"],
  ])("excluding %s picks %s", (exclude, picked) => {
    expect(findRunningSessionForStage(sessions, "t1", "design", exclude)?.sessionId).toBe(picked);
  });

  it("skips run terminals and ended sessions", () => {
    expect(findRunningStageSession(sessions, "t1")?.sessionId).toBe("a");
    expect(findRunningStageSession([session("r", "run")], "t1")).toBeUndefined();
  });
});

describe("useStageRun", () => {
  it("picks up a running stage session at mount, and starting anew aborts it first", async () => {
    listing = [session("old", "review")];
    const { result } = renderHook(() => useStageRun("t1", "review", ["Verdict", "Findings"]));
    await waitFor(() => expect(result.current.pty.sessionId).toBe("old"));
    expect(useStageRunStore.getState().getReviewProgress("t1")).toEqual({ reviewed: 0, total: 2 });
    await act(() => result.current.start());
    expect(shell.sent("abort_stage").map((p) => p.args)).toEqual([{ sessionId: "old" }]);
    expect(shell.sent("start_stage_agent")[0].args).toEqual({
      taskId: "t1",
      stage: "review",
      mode: null,
      resumeSessionId: null,
    });
    expect(result.current.pty.sessionId).toBe("new-1");
    expect(useStageRunStore.getState().activeStages.t1).toMatchObject({ stage: "review", status: "running" });
  });

  it("follows a crashed agent's retry to its new session and ends failed with the last one", async () => {
    const { result } = renderHook(() => {
      useSessionHub();
      return useStageRun("t1", "implementation");
    });
    await shell.listening("pty:retrying");
    await shell.listening("pty:exit");
    await act(() => result.current.start());
    expect(result.current.pty.sessionId).toBe("new-1");
    const retried = async (retryCount: number, previousSessionId: string) => {
      const sessionId = `retry-${retryCount}`;
      act(() => {
        shell.emit("pty:retrying", {
          sessionId,
          taskId: "t1",
          retryCount,
          previousSessionId,
          exitCode: 137,
          maxRetries: 2,
          stage: "implementation",
        });
      });
      await waitFor(() =>
        expect([result.current.pty.sessionId, result.current.pty.status]).toEqual([sessionId, "running"]),
      );
    };
    await retried(1, "new-1");
    await retried(2, "retry-1");
    act(() => {
      shell.emit("pty:exit", {
        sessionId: "retry-2",
        exitCode: 137,
        taskId: "t1",
        stage: "implementation",
        reason: "crashed",
      });
    });
    await waitFor(() => expect([result.current.pty.status, result.current.pty.lastExitCode]).toEqual(["failed", 137]));
  });

  it("leaves an earlier stage's agent that still runs out of a later stage's pane", async () => {
    listing = [session("scope-still-alive", "scope")];
    const { result } = renderHook(() => useStageRun("t1", "implementation"));
    await act(() => shell.settleBeforeAbsence());
    expect([result.current.pty.sessionId, result.current.pty.status]).toEqual([null, "pending"]);
  });

  it.each([
    ["the quit's stop recorded", [{ type: "agent_exited", session_id: "s-quit", reason: "aborted", exit_code: 0 }]],
    ["the app ended before any end was recorded", []],
  ])("opened after a restart over an agent live at the quit (%s), shows what it printed", async (_case, ends) => {
    const printed = "\u001b[?1049h\u001b[Hagent: reading the release notes\r\nagent: tagging v1.2\r\n";
    const started = {
      type: "stage_agent_started",
      stage: "release",
      session_id: "s-quit",
      timestamp: "2026-12-31T09:00:00Z",
    };
    shell
      .on("read_task", () => ({ id: "t1", stages: { release: { status: "in_progress" } }, events: [started, ...ends] }))
      .on("list_task_claude_sessions", () => [
        { ownerKind: "stage", ownerId: "t1", stage: "release", ptySessionId: "s-quit", spawnedAt: started.timestamp },
      ])
      .on("replay_agent_terminal", (a) => (a.sessionId === "s-quit" ? btoa(printed) : ""));
    const { result } = renderHook(() => useStageRun("t1", "release"));
    await waitFor(() => expect(useStageRunStore.getState().getPtyBuffer("t1")?.data).toBe(printed));
    // Shown as the quit left it, bound to nothing: Resume or Restart starts anew.
    expect([result.current.pty.status, result.current.pty.sessionId]).toEqual(["aborted", null]);
  });

  it("shows a failed start as its error and lets the builder try again", async () => {
    shell.on(
      "start_stage_agent",
      () =>
        new CommandFailure(
          "Concurrency limit reached: 8/8 sessions active. Wait for a session to complete or abort one first.",
        ),
    );
    const { result } = renderHook(() => useStageRun("t1", "scope"));
    await shell.quiet();
    await act(async () => {
      await Promise.all([result.current.start(), result.current.start()]);
    });
    expect(shell.sent("start_stage_agent")).toHaveLength(1);
    expect(result.current.startError).toMatch(/^Concurrency limit reached/);
    expect(result.current.starting).toBe(false);
  });

  it("approves by handing off to the next stage after the pane's own step, then refreshes", async () => {
    const order: string[] = [];
    const { result } = renderHook(() => useStageRun("t1", "review"));
    await act(() => result.current.approve("release", { onApprove: () => void order.push("sections") }));
    expect(order).toEqual(["sections"]);
    expect(shell.sent("handoff_to_next_stage")[0].args).toEqual({
      taskId: "t1",
      fromStage: "review",
      nextStage: "release",
    });
    expect(shell.sent("list_tasks")).toHaveLength(1);
  });

  it("lets a failed stage update reach the caller and skips the refresh", async () => {
    shell.on("update_stage", () => new CommandFailure("ERR_SYNC_CONFLICT: routed back"));
    const { result } = renderHook(() => useStageRun("t1", "design"));
    await shell.quiet();
    await act(async () => {
      await expect(result.current.advance("architecture")).rejects.toBe("ERR_SYNC_CONFLICT: routed back");
    });
    expect(shell.sent("start_stage_agent")).toHaveLength(0);
    expect(shell.sent("list_tasks")).toHaveLength(0);
    expect(result.current.advancing).toBe(false);
  });
});

describe("gate decisions of an open pane", () => {
  const summary = (stage: string, currentStageStatus: string, needsYouSince: string | null) =>
    ({ id: "t1", title: "T", status: "active", stage, currentStageStatus, needsYouSince }) as never;
  const outcomes = () => useAutonomyStore.getState().gateRecords.map((record) => [record.stage, record.outcome]);

  it.each([
    [
      "sent back from awaiting approval",
      "design",
      "awaiting_approval",
      "changes_requested",
      [["design", "changes_requested"]],
    ],
    ["sent back while not awaiting approval", "design", "running", "changes_requested", []],
    ["another stage sent back", "review", "awaiting_approval", "changes_requested", []],
  ])("records a decision when %s", async (_case, stage, before, after, expected) => {
    const since = "2026-05-01T11:59:55Z";
    useTaskStore.setState({ tasks: { t1: summary(stage, before, since) } });
    renderHook(() => useStageRun("t1", "design"));
    await shell.quiet();
    // The list may drop the waiting time together with the status change; the earlier one still counts.
    act(() => useTaskStore.setState({ tasks: { t1: summary(stage, after, null) } }));
    expect(outcomes()).toEqual(expected);
  });
});

describe("startStageAgentWithToast", () => {
  it("warns when the agent cannot start", async () => {
    shell.on("start_stage_agent", () => new CommandFailure("Task not found: t9"));
    await startStageAgentWithToast("t9", "design");
    expect(useToastStore.getState().toasts.map((t) => [t.message, t.variant])).toEqual([
      ["Could not start design agent: Task not found: t9", "warning"],
    ]);
  });
});

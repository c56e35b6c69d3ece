// The stage run controller of a stage pane: start, abort, advance and approve,
// with the pane's terminal binding and the run's elapsed time.
import type { Terminal } from "@xterm/xterm";
import { useCallback, useEffect, useRef, useState } from "react";
import { recordGateTiming } from "./gateTiming";
import { abortStage, handoffToNextStage, startStageAgent, updateStage } from "../commands/api/stages";
import { displayError } from "../commands/errors";
import { recordBreadcrumb, reportError } from "../reporting/crash";
import { useStageRunStore } from "../stores/stageRunStore";
import { useTaskStore } from "../stores/taskStore";
import { usePtySession, type PtySession } from "./usePtySession";
import { seedAgentReplay } from "./agentReplay";
import { readFinishedRun } from "./finishedRun";
import { findRunningSessionForStage, findRunningStageSession, startStageAgentWithToast } from "./stageAgents";
import { listSessions } from "./useSessionHub";

export const ELAPSED_TICK_MS = 10_000;
const ENDED = new Set(["completed", "failed", "aborted"]);

/** How an agent is started: a fresh run by default, or a mode such as "continue" with the conversation to resume. */
export interface StartOptions {
  mode?: string | null;
  resumeSessionId?: string | null;
}

export interface ApproveOptions {
  onApprove?: () => void | Promise<void>;
}

export interface StageRun {
  terminal: Terminal | null;
  setTerminal: (terminal: Terminal | null) => void;
  pty: PtySession;
  startError: string | null;
  setStartError: (message: string | null) => void;
  elapsedMs: number;
  cancelDialogOpen: boolean;
  setCancelDialogOpen: (open: boolean) => void;
  requestChangesDialogOpen: boolean;
  setRequestChangesDialogOpen: (open: boolean) => void;
  starting: boolean;
  aborting: boolean;
  advancing: boolean;
  approving: boolean;
  start: (options?: StartOptions) => Promise<void>;
  abort: () => Promise<void>;
  advance: (nextStage: string) => Promise<void>;
  approve: (nextStage: string, options?: ApproveOptions) => Promise<void>;
}

const refreshTasks = () => useTaskStore.getState().refresh();

/** Runs an action unless it already runs, with its busy flag set meanwhile. */
export function useGuarded(): [boolean, <T>(action: () => Promise<T>) => Promise<T | undefined>] {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const run = useCallback(async <T>(action: () => Promise<T>) => {
    if (running.current) return undefined;
    running.current = true;
    setBusy(true);
    try {
      return await action();
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, []);
  return [busy, run];
}

export function useStageRun(taskId: string, stage: string, sections?: readonly string[]): StageRun {
  const [terminal, setTerminal] = useState<Terminal | null>(null);
  const pty = usePtySession(taskId, terminal);
  const [startError, setStartError] = useState<string | null>(null);
  const [elapsedMs, setElapsedMs] = useState(0);
  const [cancelDialogOpen, setCancelDialogOpen] = useState(false);
  const [requestChangesDialogOpen, setRequestChangesDialogOpen] = useState(false);
  const [starting, guardStart] = useGuarded();
  const [aborting, guardAbort] = useGuarded();
  const [advancing, guardAdvance] = useGuarded();
  const [approving, guardApprove] = useGuarded();
  const startedAt = useStageRunStore((s) => s.activeStages[taskId]?.startedAt);
  const latestPty = useRef(pty);
  latestPty.current = pty;

  useEffect(() => {
    if (pty.status !== "running" || !startedAt) return;
    const tick = () => setElapsedMs(Math.max(0, Date.now() - Date.parse(startedAt)));
    tick();
    const timer = setInterval(tick, ELAPSED_TICK_MS);
    return () => clearInterval(timer);
  }, [pty.status, startedAt]);

  const sectionKey = sections?.join("\u0000") ?? "";
  useEffect(() => {
    if (sections && sections.length > 0) useStageRunStore.getState().initSections(taskId, sections);
    // The headings' text is the dependency, not the array's identity.
  }, [taskId, sectionKey]);

  useEffect(() => {
    if (ENDED.has(pty.status)) void refreshTasks();
  }, [pty.status]);

  // Sending a stage back is a gate decision as much as approving it: timed from when the task
  // started waiting, which the list may already have cleared by the time the new status arrives.
  useEffect(() => {
    let waiting = useTaskStore.getState().tasks[taskId];
    return useTaskStore.subscribe((state) => {
      const summary = state.tasks[taskId];
      const before = waiting;
      if (summary === before) return;
      waiting = summary;
      if (summary?.stage !== stage || before?.stage !== stage) return;
      if (before.currentStageStatus === "awaiting_approval" && summary.currentStageStatus === "changes_requested")
        recordGateTiming(taskId, stage, before.needsYouSince ?? summary.needsYouSince, "changes_requested");
    });
  }, [taskId, stage]);

  // A pane opened while its agent already runs picks the session up from a fresh listing; an earlier
  // stage's agent still alive is not this pane's and would show the stage running when it is not.
  // Without one, a run that ended before the pane opened (a reload, a restart) shows as ended, as it
  // did live, with what its session kept.
  const lookedUp = useRef(false);
  useEffect(() => {
    if (lookedUp.current || pty.status !== "pending") return;
    lookedUp.current = true;
    listSessions().then(
      async (sessions) => {
        const running = findRunningSessionForStage(sessions, taskId, stage);
        if (running) {
          await seedAgentReplay(running.sessionId);
          if (latestPty.current.status === "pending") latestPty.current.register(running.sessionId, stage);
          return;
        }
        const ended = await readFinishedRun(taskId, stage);
        if (!ended || latestPty.current.status !== "pending") return;
        await seedAgentReplay(ended.sessionId);
        if (latestPty.current.status === "pending")
          latestPty.current.showEnded(ended.sessionId, ended.status, ended.exitCode);
      },
      () => {},
    );
  }, [pty.status, taskId, stage]);

  const start = useCallback(
    async (options?: StartOptions) => {
      await guardStart(async () => {
        setStartError(null);
        recordBreadcrumb("stage", "stage start requested", { taskId, stage });
        try {
          const current = latestPty.current.sessionId;
          if (current) await abortStage(current).catch(() => {});
          else {
            const running = findRunningStageSession(await listSessions().catch(() => []), taskId);
            if (running) await abortStage(running.sessionId).catch(() => {});
          }
          const result = (await startStageAgent({
            taskId,
            stage,
            mode: options?.mode,
            resumeSessionId: options?.resumeSessionId,
          })) as { sessionId?: string } | null;
          if (result?.sessionId) latestPty.current.register(result.sessionId, stage);
        } catch (error) {
          setStartError(displayError(error));
          reportError({ category: "stage.start", extra: { taskId, stage } }, error);
        }
      });
    },
    [guardStart, taskId, stage],
  );

  const abort = useCallback(async () => {
    await guardAbort(async () => {
      recordBreadcrumb("stage", "stage aborted", { taskId, stage });
      await latestPty.current.abort();
    });
  }, [guardAbort, taskId, stage]);

  const advance = useCallback(
    async (nextStage: string) => {
      await guardAdvance(async () => {
        recordBreadcrumb("stage", "stage advanced", { from: stage, to: nextStage });
        const current = latestPty.current.sessionId;
        if (current) await abortStage(current).catch(() => {});
        await updateStage(taskId, nextStage);
        await startStageAgentWithToast(taskId, nextStage);
        await refreshTasks();
      });
    },
    [guardAdvance, taskId, stage],
  );

  const approve = useCallback(
    async (nextStage: string, options?: ApproveOptions) => {
      await guardApprove(async () => {
        await options?.onApprove?.();
        await handoffToNextStage(taskId, stage, nextStage);
        recordGateTiming(taskId, stage, useTaskStore.getState().tasks[taskId]?.needsYouSince, "approved");
        recordBreadcrumb("stage", "stage approved", { stage, next: nextStage });
        await refreshTasks();
      });
    },
    [guardApprove, taskId, stage],
  );

  return {
    terminal,
    setTerminal,
    pty,
    startError,
    setStartError,
    elapsedMs,
    cancelDialogOpen,
    setCancelDialogOpen,
    requestChangesDialogOpen,
    setRequestChangesDialogOpen,
    starting,
    aborting,
    advancing,
    approving,
    start,
    abort,
    advance,
    approve,
  };
}

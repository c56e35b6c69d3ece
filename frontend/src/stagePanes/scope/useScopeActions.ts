// What the scope pane's buttons do with the scope agent and the task: start or resume it,
// approve the initial scope (a second, full-scope pass), approve the full scope, move on.
import { useRef, useState } from "react";
import {
  abortStage,
  approveScope,
  getLatestClaudeSession,
  requestChanges,
  updateStage,
} from "../../commands/api/stages";
import { isSyncConflict } from "../../commands/errors";
import { reportError } from "../../reporting/crash";
import {
  findRunningSessionForStage,
  findRunningStageSession,
  startStageAgentWithToast,
} from "../../sessions/stageAgents";
import { listSessions } from "../../sessions/useSessionHub";
import type { StageRun } from "../../sessions/useStageRun";
import { useTaskStore } from "../../stores/taskStore";
import { toastStageFailure } from "../../taskPage/stageFailure";

export interface ScopeActionsInput {
  taskId: string;
  run: StageRun;
  hasOutput: boolean;
  nextStage: string;
  refetch: () => void;
  /** Drops the classification an earlier run announced. */
  clearClassification: () => void;
}

export interface ScopeActions {
  busy: boolean;
  startOrResume: () => Promise<void>;
  approveInitial: () => Promise<void>;
  approveFull: () => Promise<void>;
  /** Moves the task to a stage (the approved next stage when none is named) and starts its agent. */
  startStage: (stage: string | null) => Promise<void>;
  sendFeedback: (feedback: string) => Promise<void>;
  hasLiveAgent: () => Promise<boolean>;
}

const refreshTasks = () => useTaskStore.getState().refresh();

export function useScopeActions({
  taskId,
  run,
  hasOutput,
  nextStage,
  refetch,
  clearClassification,
}: ScopeActionsInput): ScopeActions {
  const [busy, setBusy] = useState(false);
  const underWay = useRef(false);

  /** Runs one action at a time; a second press while one runs is ignored. */
  const guarded = async (action: () => Promise<void>) => {
    if (underWay.current) return;
    underWay.current = true;
    setBusy(true);
    try {
      await action();
    } finally {
      underWay.current = false;
      setBusy(false);
    }
  };

  // A failure after an approval is the builder's to know: a sync conflict in the usual words, anything else as it came.
  const failed = (what: string, error: unknown) => {
    toastStageFailure(error);
    if (!isSyncConflict(error)) reportError({ category: `scope.${what}`, extra: { taskId } }, error);
  };

  const stopPaneSession = async () => {
    if (run.pty.sessionId) await abortStage(run.pty.sessionId).catch(() => {});
  };

  const startOrResume = () =>
    guarded(async () => {
      run.setStartError(null);
      clearClassification();
      if (hasOutput) {
        const latest = (await getLatestClaudeSession("stage", taskId, "scope").catch(() => null)) as {
          claudeSessionUuid?: string;
        } | null;
        await run.start({ mode: "continue", resumeSessionId: latest?.claudeSessionUuid ?? null });
      } else {
        await run.start({ mode: "start" });
      }
      refetch();
    });

  const approveInitial = () =>
    guarded(async () => {
      await run.start({ mode: "approve_initial" });
      refetch();
    });

  const moveOn = async (what: string, action: () => Promise<void>) => {
    try {
      await action();
    } catch (error) {
      failed(what, error);
    } finally {
      await refreshTasks();
      refetch();
    }
  };

  const approveFull = () =>
    guarded(() =>
      moveOn("approve", async () => {
        await approveScope(taskId);
        await stopPaneSession();
        await updateStage(taskId, nextStage);
        await startStageAgentWithToast(taskId, nextStage);
      }),
    );

  const startStage = (stage: string | null) =>
    guarded(() =>
      moveOn("advance", async () => {
        const target = stage ?? nextStage;
        await stopPaneSession();
        await updateStage(taskId, target);
        await startStageAgentWithToast(taskId, target);
      }),
    );

  const hasLiveAgent = async () => {
    if (run.pty.status === "running" && run.pty.sessionId) return true;
    const sessions = await listSessions().catch(() => []);
    return findRunningSessionForStage(sessions, taskId, "scope") !== undefined;
  };

  const sendFeedback = async (feedback: string) => {
    await requestChanges(taskId, feedback);
    refetch();
    const live = run.pty.sessionId !== null && run.pty.status === "running";
    if (live || findRunningStageSession(await listSessions().catch(() => []), taskId)) return;
    void startOrResume();
  };

  return {
    busy: busy || run.starting,
    startOrResume,
    approveInitial,
    approveFull,
    startStage,
    sendFeedback,
    hasLiveAgent,
  };
}

// What the builder can do in the architecture stage: submit the decisions (which starts the second
// pass), resume or restart the architect, approve the plan, send it back or start implementation.
import { useRef } from "react";
import {
  abortStage,
  recordArchitectureDecisions,
  requestChanges,
  resetArchitectureIntel,
  startStageAgent,
} from "../../commands/api/stages";
import { displayError, isSyncConflict } from "../../commands/errors";
import { reportError } from "../../reporting/crash";
import { findRunningStageSession } from "../../sessions/stageAgents";
import type { StageRun } from "../../sessions/useStageRun";
import { listSessions } from "../../sessions/useSessionHub";
import { useStageRunStore } from "../../stores/stageRunStore";
import { useTaskStore } from "../../stores/taskStore";
import { toastStageFailure } from "../../taskPage/stageFailure";
import { useSingleSubmit } from "../../taskActions/useSingleSubmit";
import type { Answers } from "./architectureIntel";
import { clearDrafts, readDrafts } from "./decisionDrafts";

export const STAGE = "architecture";
export const NEXT_STAGE = "implementation";

const LIVE = new Set(["running", "retrying"]);

export interface ArchitectureActions {
  submitting: boolean;
  resuming: boolean;
  restarting: boolean;
  submitDecisions: () => Promise<void>;
  resume: () => Promise<void>;
  restart: () => Promise<void>;
  approve: (sectionHeadings: readonly string[]) => Promise<void>;
  startImplementation: () => Promise<void>;
  abort: () => Promise<void>;
  sendFeedback: (feedback: string) => Promise<void>;
}

interface Inputs {
  taskId: string;
  run: StageRun;
  liveContent: string;
  refetch: () => void;
}

export function useArchitectureActions({ taskId, run, liveContent, refetch }: Inputs): ArchitectureActions {
  const [submitting, guardSubmit] = useSingleSubmit();
  const [resuming, guardResume] = useSingleSubmit();
  const [restarting, guardRestart] = useSingleSubmit();
  const latest = useRef({ run, liveContent, refetch });
  latest.current = { run, liveContent, refetch };

  // A sync conflict is told the same way everywhere and the task is read again; any other failure of
  // a start goes to the start-error card, where the builder can retry.
  const failed = (what: string, error: unknown, toCard: boolean) => {
    reportError({ category: `architecture.${what}`, extra: { taskId } }, error);
    if (isSyncConflict(error) || !toCard) toastStageFailure(error);
    else latest.current.run.setStartError(displayError(error));
    latest.current.refetch();
  };

  const stopRunningAgent = async () => {
    const { pty } = latest.current.run;
    if (pty.sessionId && LIVE.has(pty.status)) {
      await abortStage(pty.sessionId).catch(() => {});
      return;
    }
    const running = findRunningStageSession(await listSessions().catch(() => []), taskId);
    if (running) await abortStage(running.sessionId).catch(() => {});
  };

  const startAgent = async (mode: string) => {
    const result = (await startStageAgent({ taskId, stage: STAGE, mode })) as { sessionId?: string } | null;
    return result?.sessionId ?? null;
  };

  const register = (sessionId: string | null) => {
    if (sessionId) latest.current.run.pty.register(sessionId, STAGE);
  };

  const submitDecisions = () =>
    guardSubmit(async () => {
      latest.current.run.setStartError(null);
      const answers: Answers = readDrafts(taskId);
      try {
        await recordArchitectureDecisions(taskId, answers);
        await stopRunningAgent();
        const sessionId = await startAgent("approve_initial");
        clearDrafts(taskId);
        latest.current.refetch();
        register(sessionId);
      } catch (error) {
        failed("submit", error, true);
      }
    });

  const resume = () =>
    guardResume(async () => {
      latest.current.run.setStartError(null);
      try {
        const mode = latest.current.liveContent.trim() === "" ? "start" : "continue";
        await stopRunningAgent();
        const sessionId = await startAgent(mode);
        latest.current.refetch();
        register(sessionId);
      } catch (error) {
        failed("resume", error, true);
      }
    });

  const restart = () =>
    guardRestart(async () => {
      latest.current.run.setStartError(null);
      try {
        await resetArchitectureIntel(taskId);
      } catch (error) {
        // The old intel is still there, and so are the answers given to it.
        failed("reset", error, true);
        return;
      }
      clearDrafts(taskId);
      latest.current.refetch();
      await latest.current.run.start();
    });

  const approve = async (sectionHeadings: readonly string[]) => {
    const hub = useStageRunStore.getState();
    for (const heading of sectionHeadings) hub.setSectionApproval(taskId, heading, "approved");
    try {
      await latest.current.run.approve(NEXT_STAGE);
    } catch (error) {
      failed("approve", error, false);
    }
  };

  const startImplementation = async () => {
    try {
      await latest.current.run.advance(NEXT_STAGE);
    } catch (error) {
      failed("advance", error, false);
    }
  };

  const abort = async () => {
    try {
      await latest.current.run.abort();
    } catch (error) {
      failed("abort", error, false);
    }
  };

  const sendFeedback = async (feedback: string) => {
    try {
      await requestChanges(taskId, feedback);
    } catch (error) {
      // A conflict is not the builder's text's fault: told as everywhere, and the dialog closes.
      if (!isSyncConflict(error)) throw error;
      failed("request_changes", error, false);
      return;
    }
    await useTaskStore.getState().refresh();
    latest.current.refetch();
  };

  return {
    submitting,
    resuming,
    restarting,
    submitDecisions,
    resume,
    restart,
    approve,
    startImplementation,
    abort,
    sendFeedback,
  };
}

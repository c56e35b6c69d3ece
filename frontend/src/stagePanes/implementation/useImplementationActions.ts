// The builder's actions in the live implementation pane: advancing the stage, approving a phase,
// sending feedback on a phase or the stage, and retrying a blocked phase commit. A failure is
// reported, and a conflicting sync rereads the task.
import {
  abortStage,
  approvePhase,
  approveStage,
  requestChanges,
  requestPhaseChanges,
  updateStage,
} from "../../commands/api/stages";
import { displayError, isSyncConflict, isWorktreeDriftRecovered } from "../../commands/errors";
import { reportError } from "../../reporting/crash";
import { findRunningStageSession, startStageAgentWithToast } from "../../sessions/stageAgents";
import { listSessions } from "../../sessions/useSessionHub";
import { useGuarded, type StageRun } from "../../sessions/useStageRun";
import { useTaskStore } from "../../stores/taskStore";
import { toastStageFailure } from "../../taskPage/stageFailure";
import { STAGE, type ImplementationView } from "./implementationModel";
import type { LiveImplementation } from "./liveImplementationModel";
import { useManualTestChecksStore } from "./manualTestChecksStore";
import { useFeedbackDraft, type FeedbackDraft } from "./PhaseApprovalBar";
import { useAgentStarts, type AgentStarts } from "./useAgentStarts";

export interface ImplementationActions extends AgentStarts {
  reread: () => void;
  advancing: boolean;
  advance: () => Promise<void>;
  approveCurrentPhase: () => Promise<void>;
  sendPhaseFeedback: (feedback: string) => Promise<void>;
  retrying: boolean;
  retryCommit: () => Promise<void>;
  /** The stage's Request Changes dialog, kept as a draft across views. */
  dialogDraft: FeedbackDraft;
  setDialogDraft: (draft: FeedbackDraft | null) => void;
  submitStageFeedback: (feedback: string) => Promise<void>;
}

/** A refused feedback or approval is told as the stage failure only when the task's sync conflicted. */
const toastConflict = (error: unknown) => {
  if (isSyncConflict(error)) toastStageFailure(error);
};

export function useImplementationActions(
  taskId: string,
  run: StageRun,
  shown: LiveImplementation,
  setView: (view: ImplementationView) => void,
  refetch: (options: { silent: boolean }) => void,
): ImplementationActions {
  const { counts, nextStage, commitBlock } = shown;
  const [advancing, guardedAdvance] = useGuarded();
  const [retrying, guardedRetry] = useGuarded();
  const [dialogDraft, setDialogDraft] = useFeedbackDraft(taskId, "dialog");

  const reread = () => {
    refetch({ silent: true });
    void useTaskStore.getState().refresh();
  };
  const failed = (what: string, error: unknown) => {
    reportError({ category: `implementation.${what}`, extra: { taskId } }, error);
    if (isSyncConflict(error)) reread();
  };
  const starts = useAgentStarts(taskId, run, setView, failed);

  const advance = async () => {
    await guardedAdvance(async () => {
      try {
        const current = run.pty.sessionId;
        if (current) await abortStage(current).catch(() => {});
        await approveStage(taskId, STAGE);
        await updateStage(taskId, nextStage);
        await startStageAgentWithToast(taskId, nextStage);
      } catch (error) {
        // The backend reconciles a drifted worktree itself and reports back; the builder need not act.
        if (!isWorktreeDriftRecovered(error)) {
          toastStageFailure(error);
          failed("advance", error);
        }
      } finally {
        reread();
      }
    });
  };

  /** After feedback the agent picks the work up again, unless one of the task's sessions still runs. */
  const afterFeedback = async () => {
    reread();
    const sessions = await listSessions().catch(() => []);
    if (!findRunningStageSession(sessions, taskId)) await starts.continueAgent("continue");
  };

  /** Runs a builder's call; its failure is reported and thrown on to the control that made it. */
  const reported = async (what: string, call: () => Promise<unknown>) => {
    try {
      await call();
    } catch (error) {
      toastConflict(error);
      failed(what, error);
      throw error;
    }
  };

  const approveCurrentPhase = () => {
    const index = counts.current - 1;
    return reported("approve_phase", () =>
      approvePhase(taskId, index, useManualTestChecksStore.getState().snapshotForPersistence(taskId, index)),
    );
  };
  const sendPhaseFeedback = async (feedback: string) => {
    await reported("request_phase_changes", () => requestPhaseChanges(taskId, counts.current - 1, feedback));
    await afterFeedback();
  };
  const submitStageFeedback = async (feedback: string) => {
    await reported("request_changes", () => requestChanges(taskId, feedback));
    setDialogDraft(null);
    await afterFeedback();
  };

  const retryCommit = async () => {
    if (!commitBlock) return;
    await guardedRetry(async () => {
      try {
        await approvePhase(taskId, commitBlock.phase ?? counts.current - 1, null);
      } catch (error) {
        run.setStartError(displayError(error));
        failed("retry_phase_commit", error);
      } finally {
        reread();
      }
    });
  };

  return {
    ...starts,
    reread,
    advancing,
    advance,
    approveCurrentPhase,
    sendPhaseFeedback,
    retrying,
    retryCommit,
    dialogDraft,
    setDialogDraft,
    submitStageFeedback,
  };
}

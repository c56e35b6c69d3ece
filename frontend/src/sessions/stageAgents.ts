// Starting stage agents and finding a task's running stage session in a listing.
import { startStageAgent } from "../commands/api/stages";
import { displayError } from "../commands/errors";
import { addToast } from "../stores/toastStore";
import type { PtySessionInfo } from "./useSessionHub";

/** Starts a stage's agent for a follow-on step; a failure is a warning toast, never thrown. */
export async function startStageAgentWithToast(taskId: string, stage: string): Promise<void> {
  try {
    await startStageAgent({ taskId, stage });
  } catch (error) {
    addToast(`Could not start ${stage} agent: ${displayError(error)}`, "warning");
  }
}

const isRunningStageSession = (session: PtySessionInfo, taskId: string) =>
  session.taskId === taskId && session.status === "running" && session.stage !== "run";

export function findRunningStageSession(
  sessions: readonly PtySessionInfo[],
  taskId: string,
): PtySessionInfo | undefined {
  return sessions.find((session) => isRunningStageSession(session, taskId));
}

export function findRunningSessionForStage(
  sessions: readonly PtySessionInfo[],
  taskId: string,
  stage: string,
  excludeSessionId?: string | null,
): PtySessionInfo | undefined {
  const candidates = sessions.filter((session) => isRunningStageSession(session, taskId) && session.stage === stage);
  return candidates.find((session) => session.sessionId !== excludeSessionId) ?? candidates[0];
}

// How a stage's last agent run ended, read from what outlives the page: the session
// ledger names the stage's newest session and the task's event log records its end,
// so a reload or a restart tells a finished run as the live exit event told it.
import { listTaskClaudeSessions } from "../commands/api/stages";
import { readTask } from "../commands/api/tasks";
import type { StageRunStatus } from "../stores/stageRunStore";
import type { TaskEvent, TaskRecord } from "../tasks/types";
import { EXIT_STATUS } from "./useSessionHub";

export interface FinishedRun {
  sessionId: string;
  status: StageRunStatus;
  exitCode: number | null;
}

/** The ledger's row of a session, as far as the end is read from it. */
export interface LedgerSession {
  ownerKind?: unknown;
  stage?: unknown;
  ptySessionId?: unknown;
  spawnedAt?: unknown;
}

/** The stage's newest session among a task's ledger rows (in file order, the newest last). */
export function latestStageSession(rows: unknown, stage: string): LedgerSession | null {
  if (!Array.isArray(rows)) return null;
  const ofStage = (rows as LedgerSession[]).filter(
    (row) => row !== null && typeof row === "object" && row.ownerKind === "stage" && row.stage === stage,
  );
  return ofStage[ofStage.length - 1] ?? null;
}

// The events that made an end count as completed before the end's word was recorded with it.
const COMPLETION_EVENTS = new Set([
  "scope_approved",
  "phase_complete",
  "task_completed",
  "revision_completed",
  "stage_work_complete",
]);

const completedSince = (events: readonly TaskEvent[], spawnedAt: string) =>
  events.some(
    (event) => COMPLETION_EVENTS.has(event.type) && typeof event.timestamp === "string" && event.timestamp >= spawnedAt,
  );

/**
 * The end of the stage's newest session; null when the stage has not run (no session in
 * the ledger, or the stage was never started or was reset since).
 */
export function finishedRunOf(
  task: Pick<TaskRecord, "events" | "stages">,
  stage: string,
  session: LedgerSession | null,
): FinishedRun | null {
  if (!session || typeof session.ptySessionId !== "string" || session.ptySessionId === "") return null;
  const stageStatus = task.stages?.[stage]?.status;
  if (stageStatus === undefined || stageStatus === "not_started" || stageStatus === "skipped") return null;
  const sessionId = session.ptySessionId;
  const spawnedAt = typeof session.spawnedAt === "string" ? session.spawnedAt : "";
  const events = task.events ?? [];
  const exit = [...events].reverse().find((event) => event.type === "agent_exited" && event.session_id === sessionId);
  const exitCode = typeof exit?.exit_code === "number" ? exit.exit_code : null;
  const recorded = typeof exit?.reason === "string" ? EXIT_STATUS[exit.reason] : undefined;
  if (recorded) return { sessionId, status: recorded, exitCode };
  if (completedSince(events, spawnedAt)) return { sessionId, status: "completed", exitCode };
  // No end recorded: the app ended while the agent ran, and took it with it.
  if (!exit) return { sessionId, status: "aborted", exitCode };
  // An end recorded before the end's word was kept with it.
  const failed = exit.timed_out === true || (exitCode !== null && exitCode !== 0);
  return { sessionId, status: failed ? "failed" : "completed", exitCode };
}

/** The stage's finished run as the back end's records tell it; null when it has none or they cannot be read. */
export async function readFinishedRun(taskId: string, stage: string): Promise<FinishedRun | null> {
  try {
    const [task, rows] = await Promise.all([readTask(taskId) as Promise<TaskRecord>, listTaskClaudeSessions(taskId)]);
    return finishedRunOf(task, stage, latestStageSession(rows, stage));
  } catch {
    return null;
  }
}

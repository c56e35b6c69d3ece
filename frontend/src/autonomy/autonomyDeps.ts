// The backend and store calls the auto-approver and the strand recovery make, as one table
// so that each can be swapped.
import {
  abortStage,
  approvePhase,
  handoffToNextStage,
  recordArchitectureDecisions,
  startStageAgent,
} from "../commands/api/stages";
import { completeTask, readTask } from "../commands/api/tasks";
import { findRunningStageSession } from "../sessions/stageAgents";
import { listSessions, type PtySessionInfo } from "../sessions/useSessionHub";
import { toTaskSummary, useTaskStore } from "../stores/taskStore";
import { addToast, type ToastVariant } from "../stores/toastStore";
import type { TaskRecord } from "../tasks/types";

export interface AutonomyDeps {
  readTask: (taskId: string) => Promise<TaskRecord>;
  handoff: (taskId: string, fromStage: string, nextStage: string) => Promise<unknown>;
  approvePhase: (taskId: string, phase: number) => Promise<unknown>;
  startAgent: (taskId: string, stage: string, mode?: string) => Promise<unknown>;
  abortStage: (sessionId: string) => Promise<unknown>;
  recordArchitectureDecisions: (taskId: string, answers: Record<string, unknown>) => Promise<unknown>;
  completeTask: (taskId: string) => Promise<TaskRecord>;
  listSessions: () => Promise<PtySessionInfo[]>;
  markCompleted: (task: TaskRecord) => void;
  /** Takes a task the backend answered into the list as it stands, with no celebration. */
  takeTask: (task: TaskRecord) => void;
  toast: (message: string, variant: ToastVariant) => void;
  refreshTasks: () => Promise<void>;
}

export const defaultAutonomyDeps: AutonomyDeps = {
  readTask: async (taskId) => (await readTask(taskId)) as TaskRecord,
  handoff: handoffToNextStage,
  approvePhase: (taskId, phase) => approvePhase(taskId, phase),
  startAgent: (taskId, stage, mode) => startStageAgent({ taskId, stage, mode: mode ?? null }),
  abortStage,
  recordArchitectureDecisions,
  completeTask: async (taskId) => (await completeTask(taskId)) as TaskRecord,
  listSessions,
  markCompleted: (task) => {
    const store = useTaskStore.getState();
    store.setTask(toTaskSummary(task));
    store.setJustCompleted(task.id);
  },
  takeTask: (task) => useTaskStore.getState().setTask(toTaskSummary(task)),
  toast: (message, variant) => addToast(message, variant),
  refreshTasks: () => useTaskStore.getState().refresh(),
};

export const withDefaults = (deps?: Partial<AutonomyDeps>): AutonomyDeps => ({ ...defaultAutonomyDeps, ...deps });

/** Aborts the task's running stage session, if any; every failure is ignored. */
export async function abortRunningStageSession(deps: AutonomyDeps, taskId: string): Promise<void> {
  try {
    const running = findRunningStageSession(await deps.listSessions(), taskId);
    if (running) await deps.abortStage(running.sessionId);
  } catch {
    // The start that follows replaces the session anyway.
  }
}

/** Prefixes a toast with the task's title when the task store knows one. */
export function titled(taskId: string, message: string): string {
  const title = useTaskStore.getState().tasks[taskId]?.title;
  return title ? `${title}: ${message}` : message;
}

// The first-run lock of the memory and speed areas: both open once the project
// has completed a few tasks.
import type { TaskSummary } from "../tasks/types";

export const UNLOCK_TASK_COUNT = 3;

export const countCompletedTasks = (tasks: Record<string, TaskSummary>): number =>
  Object.values(tasks).filter((task) => task.status === "completed").length;

/** The fill of an unlock progress bar, a whole percentage between 0 and 100. */
export const unlockProgressPercent = (completed: number): number =>
  Math.min(100, Math.max(0, Math.round((completed / UNLOCK_TASK_COUNT) * 100)));

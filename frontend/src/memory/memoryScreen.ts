// Which screen the memory view shows: the lock card (locked, or unlocked with
// nothing stored yet) or the full view.
import { UNLOCK_TASK_COUNT } from "./unlock";

export interface MemoryScreenInput {
  completedTasks: number;
  tasksLoading: boolean;
  taskCount: number;
  memoryLoading: boolean;
  entryCount: number;
}

export type MemoryScreen = "locked" | "empty" | "full";

export function memoryScreen({
  completedTasks,
  tasksLoading,
  taskCount,
  memoryLoading,
  entryCount,
}: MemoryScreenInput): MemoryScreen {
  const tasksPending = tasksLoading && taskCount === 0;
  // Until the first task list arrives the lock would only flash by.
  if (tasksPending) return "full";
  if (completedTasks < UNLOCK_TASK_COUNT) return "locked";
  const memoryPending = memoryLoading && entryCount === 0;
  if (!memoryPending && entryCount === 0) return "empty";
  return "full";
}

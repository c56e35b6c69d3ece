// One summary per task of the open project, refreshed as a whole from the backend.
import { create } from "zustand";
import { listTasks, reopenTask as reopenTaskCommand } from "../commands/api/tasks";
import { reportError } from "../reporting/crash";
import type { TaskRecord, TaskSummary } from "../tasks/types";

export const JUST_COMPLETED_MS = 1_500;

interface TaskStoreState {
  tasks: Record<string, TaskSummary>;
  loading: boolean;
  hasLoadedOnce: boolean;
  justCompletedTaskId: string | null;
  refresh: () => Promise<void>;
  reopenTask: (id: string, instructions?: string | null) => Promise<void>;
  setTask: (summary: TaskSummary) => void;
  removeTask: (id: string) => void;
  setJustCompleted: (id: string) => void;
  clearJustCompleted: () => void;
  reset: () => void;
}

const SUMMARY_FIELDS_FROM_RECORD = [
  "id",
  "title",
  "stage",
  "status",
  "createdAt",
  "updatedAt",
  "phase",
  "totalPhases",
  "priority",
  "mode",
  "revertedToBacklog",
  "cancelledAt",
  "revertedBacklogItemId",
  "sourceId",
  "ownership",
  "ownerBuilder",
  "sizePoints",
  "sizeBucket",
] as const;

/** The summary a full record gives before the next refresh brings the derived fields. */
export function toTaskSummary(task: TaskRecord): TaskSummary {
  const summary: Record<string, unknown> = {};
  for (const field of SUMMARY_FIELDS_FROM_RECORD) if (task[field] !== undefined) summary[field] = task[field];
  summary.type = typeof task.type === "string" ? task.type : "task";
  return summary as unknown as TaskSummary;
}

function byId(list: unknown): Record<string, TaskSummary> {
  const tasks: Record<string, TaskSummary> = {};
  if (!Array.isArray(list)) return tasks;
  for (const raw of list as TaskSummary[]) {
    if (!raw || typeof raw.id !== "string") continue;
    const summary: TaskSummary = { ...raw, type: raw.type ?? "task" };
    if (summary.createdBy === null) delete summary.createdBy;
    if (summary.assignee === null) delete summary.assignee;
    tasks[raw.id] = summary;
  }
  return tasks;
}

let completionTimer: ReturnType<typeof setTimeout> | null = null;

export const useTaskStore = create<TaskStoreState>()((set, get) => ({
  tasks: {},
  loading: false,
  hasLoadedOnce: false,
  justCompletedTaskId: null,
  refresh: async () => {
    set({ loading: true });
    try {
      const list = await listTasks();
      set({ tasks: byId(list), hasLoadedOnce: true });
    } catch (error) {
      reportError({ category: "tasks.refresh" }, error);
    } finally {
      set({ loading: false });
    }
  },
  reopenTask: async (id, instructions) => {
    const task = (await reopenTaskCommand(id, instructions)) as TaskRecord;
    get().setTask(toTaskSummary(task));
  },
  setTask: (summary) => set({ tasks: { ...get().tasks, [summary.id]: summary } }),
  removeTask: (id) => {
    if (!(id in get().tasks)) return;
    const tasks = { ...get().tasks };
    delete tasks[id];
    set({ tasks });
  },
  setJustCompleted: (id) => {
    set({ justCompletedTaskId: id });
    if (completionTimer !== null) clearTimeout(completionTimer);
    completionTimer = setTimeout(() => {
      completionTimer = null;
      if (get().justCompletedTaskId === id) set({ justCompletedTaskId: null });
    }, JUST_COMPLETED_MS);
  },
  clearJustCompleted: () => set({ justCompletedTaskId: null }),
  reset: () => set({ tasks: {}, loading: false, hasLoadedOnce: false, justCompletedTaskId: null }),
}));

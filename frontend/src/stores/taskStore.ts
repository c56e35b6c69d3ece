// One summary per task of the open project, refreshed as a whole from the backend.
import { create } from "zustand";
import { listTasks, reopenTask as reopenTaskCommand } from "../commands/api/tasks";
import { reportError } from "../reporting/crash";
import { unpublishedMergeMark } from "../tasks/publication";
import type { TaskRecord, TaskSummary } from "../tasks/types";

export const JUST_COMPLETED_MS = 1_500;

interface TaskStoreState {
  tasks: Record<string, TaskSummary>;
  loading: boolean;
  hasLoadedOnce: boolean;
  justCompletedTaskId: string | null;
  /**
   * Moves at every switch of project: a list asked for before it may be the last project's, and
   * task ids repeat across projects, so whatever waited on the back end across it is dropped.
   */
  projectEpoch: number;
  /**
   * From a switch's start until the next project is open: the back end may still answer for the
   * project left behind, so no list is taken in.
   */
  switching: boolean;
  refresh: () => Promise<void>;
  reopenTask: (id: string, instructions?: string | null) => Promise<void>;
  setTask: (summary: TaskSummary) => void;
  removeTask: (id: string) => void;
  setJustCompleted: (id: string) => void;
  clearJustCompleted: () => void;
  reset: () => void;
  /** A switch begins; the list stays as it is until the next project's comes. */
  holdForSwitch: () => void;
  /** The back end has opened the project the window now shows. */
  openForProject: () => void;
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
  // The list derives it from the same events; until the next listing the record's events tell.
  const unpublished = unpublishedMergeMark(task);
  if (unpublished) summary.unpublishedMerge = unpublished;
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
  projectEpoch: 0,
  switching: false,
  refresh: async () => {
    const { projectEpoch, switching } = get();
    if (switching) return;
    const sameProject = () => get().projectEpoch === projectEpoch;
    set({ loading: true });
    try {
      const list = await listTasks();
      if (sameProject()) set({ tasks: byId(list), hasLoadedOnce: true });
    } catch (error) {
      if (sameProject()) reportError({ category: "tasks.refresh" }, error);
    } finally {
      if (sameProject()) set({ loading: false });
    }
  },
  reopenTask: async (id, instructions) => {
    const { projectEpoch } = get();
    const task = (await reopenTaskCommand(id, instructions)) as TaskRecord;
    if (get().projectEpoch === projectEpoch) get().setTask(toTaskSummary(task));
  },
  setTask: (summary) => {
    if (get().switching) return;
    set({ tasks: { ...get().tasks, [summary.id]: summary } });
  },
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
  reset: () =>
    set({
      tasks: {},
      loading: false,
      hasLoadedOnce: false,
      justCompletedTaskId: null,
      projectEpoch: get().projectEpoch + 1,
    }),
  holdForSwitch: () => set({ switching: true, loading: false, projectEpoch: get().projectEpoch + 1 }),
  openForProject: () => set({ switching: false }),
}));

// Per-task view state of a task tab: which stage the builder is looking at, and what each pane keeps open.
import { create } from "zustand";

interface TaskViewState {
  /** The stage shown instead of the task's current one, per task. */
  viewingStages: Record<string, string>;
  setViewingStage: (taskId: string, stage: string | null) => void;
  /** Forgets every view setting of a task (its tab closed). */
  clearTask: (taskId: string) => void;
}

export const useTaskViewStore = create<TaskViewState>()((set, get) => ({
  viewingStages: {},
  setViewingStage: (taskId, stage) => {
    const next = { ...get().viewingStages };
    if (stage === null) delete next[taskId];
    else next[taskId] = stage;
    set({ viewingStages: next });
  },
  clearTask: (taskId) => {
    if (!(taskId in get().viewingStages)) return;
    const next = { ...get().viewingStages };
    delete next[taskId];
    set({ viewingStages: next });
  },
}));

// The starter tasks an agent suggests for a fresh project.
import { create } from "zustand";

export interface TaskSuggestion {
  title: string;
  brief: string;
  type: string;
}

export type SuggestionsStatus = "idle" | "running" | "completed" | "failed";

interface TaskSuggestionsState {
  status: SuggestionsStatus;
  proposals: TaskSuggestion[];
  error: string | null;
  setRunning: () => void;
  setCompleted: (proposals: TaskSuggestion[]) => void;
  setFailed: (message: string) => void;
  reset: () => void;
}

export const useTaskSuggestionsStore = create<TaskSuggestionsState>()((set) => ({
  status: "idle",
  proposals: [],
  error: null,
  setRunning: () => set({ status: "running", proposals: [], error: null }),
  setCompleted: (proposals) => set({ status: "completed", proposals, error: null }),
  setFailed: (error) => set({ status: "failed", proposals: [], error }),
  reset: () => set({ status: "idle", proposals: [], error: null }),
}));

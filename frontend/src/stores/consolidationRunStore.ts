// Whether a memory consolidation agent is running, and for which task.
import { create } from "zustand";

interface ConsolidationRunState {
  isRunning: boolean;
  taskId: string | null;
  sessionId: string | null;
  setRunning: (taskId: string | null, sessionId: string | null) => void;
  setFinished: () => void;
  reset: () => void;
}

export const useConsolidationRunStore = create<ConsolidationRunState>()((set) => ({
  isRunning: false,
  taskId: null,
  sessionId: null,
  setRunning: (taskId, sessionId) => set({ isRunning: true, taskId, sessionId }),
  setFinished: () => set({ isRunning: false, taskId: null, sessionId: null }),
  reset: () => set({ isRunning: false, taskId: null, sessionId: null }),
}));

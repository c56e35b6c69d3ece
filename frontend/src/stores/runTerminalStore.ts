// Each task's run terminal: its session, whether it is still alive, and its command.
import { create } from "zustand";

export interface RunTerminal {
  sessionId: string;
  alive: boolean;
  command: string;
}

interface RunTerminalState {
  terminals: Record<string, RunTerminal>;
  attach: (taskId: string, sessionId: string, command: string) => void;
  markExited: (taskId: string) => void;
  reset: () => void;
}

export const useRunTerminalStore = create<RunTerminalState>()((set, get) => ({
  terminals: {},
  attach: (taskId, sessionId, command) => set({ terminals: { ...get().terminals, [taskId]: { sessionId, alive: true, command } } }),
  markExited: (taskId) => {
    const terminal = get().terminals[taskId];
    if (!terminal || !terminal.alive) return;
    set({ terminals: { ...get().terminals, [taskId]: { ...terminal, alive: false } } });
  },
  reset: () => set({ terminals: {} }),
}));

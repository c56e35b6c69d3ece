// Each task's run terminal: its session, whether it is still alive, and its command; and the
// run-command dialog while it asks for a task's command.
import { create } from "zustand";

export interface RunTerminal {
  sessionId: string;
  alive: boolean;
  command: string;
  /**
   * Started by this page: the session hub has all its output, in order, from its first byte, as
   * the page was listening before it asked for the start.
   */
  startedHere: boolean;
}

export interface RunCommandRequest {
  taskId: string;
  suggestion: string;
  /** The suggestion is the configured command, new to this machine: it runs only once confirmed. */
  confirming: boolean;
}

interface RunTerminalState {
  terminals: Record<string, RunTerminal>;
  dialog: RunCommandRequest | null;
  attach: (taskId: string, sessionId: string, command: string, startedHere?: boolean) => void;
  markExited: (taskId: string) => void;
  getSession: (taskId: string) => RunTerminal | undefined;
  clearForTask: (taskId: string) => void;
  openDialog: (taskId: string, suggestion: string, confirming?: boolean) => void;
  closeDialog: () => void;
  reset: () => void;
}

export const useRunTerminalStore = create<RunTerminalState>()((set, get) => ({
  terminals: {},
  dialog: null,
  attach: (taskId, sessionId, command, startedHere = false) =>
    set({ terminals: { ...get().terminals, [taskId]: { sessionId, alive: true, command, startedHere } } }),
  markExited: (taskId) => {
    const terminal = get().terminals[taskId];
    if (!terminal || !terminal.alive) return;
    set({ terminals: { ...get().terminals, [taskId]: { ...terminal, alive: false } } });
  },
  getSession: (taskId) => get().terminals[taskId],
  clearForTask: (taskId) => {
    const { terminals, dialog } = get();
    const rest = { ...terminals };
    delete rest[taskId];
    set({ terminals: rest, dialog: dialog?.taskId === taskId ? null : dialog });
  },
  openDialog: (taskId, suggestion, confirming = false) => set({ dialog: { taskId, suggestion, confirming } }),
  closeDialog: () => set({ dialog: null }),
  reset: () => set({ terminals: {}, dialog: null }),
}));

// The tab sessions: at most 50 run at once, the rest wait in a queue.
import { create } from "zustand";
import { SESSION_CAP } from "../models/replayBuffers";

export interface TabSession {
  id: string;
  type: string;
  status: "running" | "queued";
  tabId: string;
  taskId?: string;
  startedAt: string;
  filesModified: string[];
}

interface SessionState {
  sessions: Record<string, TabSession>;
  concurrencyQueue: string[];
  activeTabSessionId: string | null;
  createSession: (type: string, tabId: string, taskId?: string) => string;
  removeSession: (id: string) => void;
  setActiveTabSession: (id: string | null) => void;
  promoteNextQueued: () => void;
  reset: () => void;
}

export const useSessionStore = create<SessionState>()((set, get) => ({
  sessions: {},
  concurrencyQueue: [],
  activeTabSessionId: null,
  createSession: (type, tabId, taskId) => {
    const id = crypto.randomUUID();
    const running = Object.values(get().sessions).filter((s) => s.status === "running").length;
    const status = running >= SESSION_CAP ? "queued" : "running";
    const session: TabSession = {
      id,
      type,
      status,
      tabId,
      ...(taskId ? { taskId } : {}),
      startedAt: new Date().toISOString(),
      filesModified: [],
    };
    set({
      sessions: { ...get().sessions, [id]: session },
      concurrencyQueue: status === "queued" ? [...get().concurrencyQueue, id] : get().concurrencyQueue,
    });
    return id;
  },
  removeSession: (id) => {
    const session = get().sessions[id];
    if (!session) return;
    const sessions = { ...get().sessions };
    delete sessions[id];
    set({ sessions, concurrencyQueue: get().concurrencyQueue.filter((queued) => queued !== id) });
    if (session.status === "running") get().promoteNextQueued();
  },
  setActiveTabSession: (id) => set({ activeTabSessionId: id }),
  promoteNextQueued: () => {
    const [head, ...rest] = get().concurrencyQueue;
    if (head === undefined) return;
    const session = get().sessions[head];
    set({
      concurrencyQueue: rest,
      ...(session ? { sessions: { ...get().sessions, [head]: { ...session, status: "running" as const } } } : {}),
    });
  },
  reset: () => set({ sessions: {}, concurrencyQueue: [], activeTabSessionId: null }),
}));

// The open pull requests of the project's tasks, polled from the backend.
import { useEffect } from "react";
import { create } from "zustand";
import { listPullRequestQueue } from "../commands/api/sync";
import { errorText } from "../commands/errors";
import type { PullRequestRow } from "../pullRequests/prRowStatus";

export const PR_POLL_INTERVAL_MS = 60_000;

const SETUP_HINTS = ["`gh` not found", "gh auth login", "not logged in", "not logged into", "authentication"];

export const needsGithubSetup = (message: string): boolean => {
  const lower = message.toLowerCase();
  return SETUP_HINTS.some((hint) => lower.includes(hint));
};

interface PullRequestQueueState {
  rows: PullRequestRow[];
  lastSuccessAt: number | null;
  loading: boolean;
  polling: boolean;
  error: string | null;
  setupNeeded: boolean;
  poll: () => Promise<void>;
  refresh: () => Promise<void>;
  reset: () => void;
}

const INITIAL = { rows: [], lastSuccessAt: null, loading: false, polling: false, error: null, setupNeeded: false };

export const usePullRequestQueueStore = create<PullRequestQueueState>()((set, get) => ({
  ...INITIAL,
  poll: async () => {
    set({ polling: true, loading: get().lastSuccessAt === null });
    try {
      const rows = await listPullRequestQueue();
      set({ rows: Array.isArray(rows) ? (rows as PullRequestRow[]) : [], lastSuccessAt: Date.now(), error: null, setupNeeded: false });
    } catch (error) {
      const message = errorText(error) ?? "";
      set({ error: message, setupNeeded: needsGithubSetup(message) });
    } finally {
      set({ loading: false, polling: false });
    }
  },
  refresh: () => get().poll(),
  reset: () => set({ ...INITIAL }),
}));

// Polling is shared: the first enabled user starts it, the last one to leave stops it.
let users = 0;
let timer: ReturnType<typeof setInterval> | null = null;

export function usePullRequestPolling(enabled = true): void {
  useEffect(() => {
    if (!enabled) return;
    users += 1;
    if (users === 1) {
      void usePullRequestQueueStore.getState().poll();
      timer = setInterval(() => void usePullRequestQueueStore.getState().poll(), PR_POLL_INTERVAL_MS);
    }
    return () => {
      users -= 1;
      if (users === 0 && timer !== null) {
        clearInterval(timer);
        timer = null;
      }
    };
  }, [enabled]);
}

// The open pull requests of the project's tasks, polled from the backend.
import { useEffect } from "react";
import { create } from "zustand";
import { loopBackToImplementation } from "../commands/api/stages";
import { fixNowIntegrate, listPullRequestQueue, mergePullRequest } from "../commands/api/sync";
import { displayError, errorText } from "../commands/errors";
import type { PullRequestRow } from "../models/prRowStatus";
import { useTaskStore } from "./taskStore";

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
  /** The task whose row action was started last, while that action runs. */
  busyTaskId: string | null;
  /** The last failed merge or fix-now of each row, by task id, until the row's next action. */
  rowErrors: Record<string, string>;
  merge: (taskId: string, number: number) => Promise<void>;
  fixNow: (taskId: string, baseRefName: string | null) => Promise<void>;
  /** Sends the task back to implementation with the feedback; a failure is thrown to the dialog. */
  sendBack: (taskId: string, reason: string) => Promise<void>;
  poll: () => Promise<void>;
  refresh: () => Promise<void>;
  reset: () => void;
}

const INITIAL = {
  rows: [],
  lastSuccessAt: null,
  loading: false,
  polling: false,
  error: null,
  setupNeeded: false,
  busyTaskId: null,
  rowErrors: {},
};

const withoutError = (errors: Record<string, string>, taskId: string): Record<string, string> => {
  if (!(taskId in errors)) return errors;
  const rest = { ...errors };
  delete rest[taskId];
  return rest;
};

export const usePullRequestQueueStore = create<PullRequestQueueState>()((set, get) => {
  // Moved on by every poll and by reset; a poll's answer is applied only while it is still current.
  let generation = 0;
  // Runs one row action: the row is busy and its old error gone while it runs; the
  // list is read again afterwards whether it worked or not.
  const rowAction = async (taskId: string, action: () => Promise<unknown>, keepError: boolean): Promise<void> => {
    set((state) => ({ busyTaskId: taskId, rowErrors: withoutError(state.rowErrors, taskId) }));
    let failure: unknown = null;
    try {
      await action();
    } catch (error) {
      failure = error;
      if (keepError) set((state) => ({ rowErrors: { ...state.rowErrors, [taskId]: displayError(error) } }));
    } finally {
      // Only the action that made the row busy ends its busy state.
      set((state) => (state.busyTaskId === taskId ? { busyTaskId: null } : {}));
    }
    // A merged or sent-back task leaves the sidebar's Pull requests group: the task list is read again too.
    await Promise.all([get().refresh(), useTaskStore.getState().refresh()]);
    if (failure !== null && !keepError) throw failure;
  };
  return {
    ...INITIAL,
    merge: (taskId, number) =>
      rowAction(
        taskId,
        async () => {
          await mergePullRequest(taskId, number);
          // Merged and recorded: the row leaves now, not once the host's listing (seconds away) says
          // so; a poll read before the merge is dropped, so it cannot bring the row back.
          generation += 1;
          set((state) => ({ rows: state.rows.filter((row) => row.taskId !== taskId) }));
        },
        true,
      ),
    // A row without a known base sends none: the back end then decides, or says why it cannot.
    fixNow: (taskId, baseRefName) => rowAction(taskId, () => fixNowIntegrate(taskId, baseRefName as string), true),
    sendBack: (taskId, reason) => rowAction(taskId, () => loopBackToImplementation(taskId, reason), false),
    poll: async () => {
      // Polls overlap (the timer, the awaiting-merge event, Refresh, the refresh after a row
      // action): only the newest one's answer is shown, and only its end clears the spinner,
      // so an answer read before a merge cannot land over the one read after it.
      const mine = ++generation;
      set({ polling: true, loading: get().lastSuccessAt === null });
      try {
        const rows = await listPullRequestQueue();
        if (mine !== generation) return;
        set({
          rows: Array.isArray(rows) ? (rows as PullRequestRow[]) : [],
          lastSuccessAt: Date.now(),
          error: null,
          setupNeeded: false,
        });
      } catch (error) {
        if (mine !== generation) return;
        const message = errorText(error) ?? "";
        set({ error: message, setupNeeded: needsGithubSetup(message) });
      } finally {
        if (mine === generation) set({ loading: false, polling: false });
      }
    },
    refresh: () => get().poll(),
    // A poll still out for the project left behind is dropped when it answers.
    reset: () => {
      generation += 1;
      set({ ...INITIAL });
    },
  };
});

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

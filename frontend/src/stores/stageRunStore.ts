// The session hub's store: which live session belongs to which owner, each task's
// stage run, replay buffers, and per-task review and phase progress.
import { create } from "zustand";
import { ReplayBook, type ReplayBuffer } from "../models/replayBuffers";

export type StageRunStatus = "running" | "retrying" | "completed" | "aborted" | "failed";

export interface StageExecution {
  taskId: string;
  stage: string;
  status: StageRunStatus;
  progress: number;
  startedAt: string;
  retryAttempt?: number;
}

/** A retried run's fresh agent is at work as much as the first one was. */
export const agentAtWork = (run: Pick<StageExecution, "status"> | undefined): boolean =>
  run?.status === "running" || run?.status === "retrying";

export interface SectionState {
  approval: string;
  approvedBy?: string | null;
}

export interface PhaseProgress {
  percentage: number;
  description: string;
}

interface StageRunState {
  activeStages: Record<string, StageExecution>;
  ptySessions: Record<string, string>;
  sectionStates: Record<string, Record<string, SectionState>>;
  implementationView: Record<string, string>;
  phaseProgress: Record<string, Record<number, PhaseProgress>>;
  /** Not rendered state: appends never notify subscribers. */
  replay: ReplayBook;

  setStageExecution: (taskId: string, record: StageExecution) => void;
  appendPtyOutput: (taskId: string, text: string) => void;
  clearPtyBuffer: (taskId: string) => void;
  appendSessionOutput: (sessionId: string, text: string) => void;
  prependSessionOutput: (sessionId: string, text: string) => void;
  clearSessionBuffer: (sessionId: string) => void;
  getPtyBuffer: (taskId: string) => ReplayBuffer | undefined;
  getSessionBuffer: (sessionId: string) => ReplayBuffer | undefined;
  setPtySession: (ownerId: string, sessionId: string) => void;
  removePtySession: (ownerId: string) => void;
  /** Drops a task's kept output, its session's and the task's tie to that session; gives the session it was tied to. */
  forgetTaskSessionOutput: (taskId: string) => string | undefined;
  getPtySession: (ownerId: string) => string | undefined;
  getTaskIdForSession: (sessionId: string) => string | undefined;
  initSections: (taskId: string, headings: readonly string[]) => void;
  setSectionApproval: (taskId: string, heading: string, approval: string, approvedBy?: string | null) => void;
  getReviewProgress: (taskId: string) => { reviewed: number; total: number };
  setImplementationView: (taskId: string, view: string) => void;
  getImplementationView: (taskId: string) => string | undefined;
  setPhaseProgress: (taskId: string, phase: number, percentage: number, description: string) => void;
  getPhaseProgress: (taskId: string) => Record<number, PhaseProgress>;
  reset: () => void;
}

const without = <T>(map: Record<string, T>, key: string): Record<string, T> => {
  if (!(key in map)) return map;
  const next = { ...map };
  delete next[key];
  return next;
};

export const useStageRunStore = create<StageRunState>()((set, get) => ({
  activeStages: {},
  ptySessions: {},
  sectionStates: {},
  implementationView: {},
  phaseProgress: {},
  replay: new ReplayBook(),

  setStageExecution: (taskId, record) => set({ activeStages: { ...get().activeStages, [taskId]: record } }),
  appendPtyOutput: (taskId, text) => get().replay.append("owner", taskId, text),
  clearPtyBuffer: (taskId) => get().replay.clear("owner", taskId),
  appendSessionOutput: (sessionId, text) => get().replay.append("session", sessionId, text),
  prependSessionOutput: (sessionId, text) => get().replay.prepend("session", sessionId, text),
  clearSessionBuffer: (sessionId) => get().replay.clear("session", sessionId),
  getPtyBuffer: (taskId) => get().replay.get("owner", taskId),
  getSessionBuffer: (sessionId) => get().replay.get("session", sessionId),

  setPtySession: (ownerId, sessionId) => {
    if (get().ptySessions[ownerId] === sessionId) return;
    set({ ptySessions: { ...get().ptySessions, [ownerId]: sessionId } });
  },
  removePtySession: (ownerId) => set({ ptySessions: without(get().ptySessions, ownerId) }),
  forgetTaskSessionOutput: (taskId) => {
    const sessionId = get().ptySessions[taskId];
    get().clearPtyBuffer(taskId);
    if (sessionId) get().clearSessionBuffer(sessionId);
    get().removePtySession(taskId);
    return sessionId;
  },
  getPtySession: (ownerId) => get().ptySessions[ownerId],
  getTaskIdForSession: (sessionId) => {
    for (const [owner, session] of Object.entries(get().ptySessions)) if (session === sessionId) return owner;
    return undefined;
  },

  initSections: (taskId, headings) => {
    if (get().sectionStates[taskId]) return;
    const states: Record<string, SectionState> = {};
    for (const heading of headings) states[heading] = { approval: "pending" };
    set({ sectionStates: { ...get().sectionStates, [taskId]: states } });
  },
  setSectionApproval: (taskId, heading, approval, approvedBy = null) =>
    set({
      sectionStates: {
        ...get().sectionStates,
        [taskId]: { ...get().sectionStates[taskId], [heading]: { approval, approvedBy } },
      },
    }),
  getReviewProgress: (taskId) => {
    const states = Object.values(get().sectionStates[taskId] ?? {});
    return { reviewed: states.filter((s) => s.approval === "approved").length, total: states.length };
  },
  setImplementationView: (taskId, view) => set({ implementationView: { ...get().implementationView, [taskId]: view } }),
  getImplementationView: (taskId) => get().implementationView[taskId],
  setPhaseProgress: (taskId, phase, percentage, description) =>
    set({
      phaseProgress: {
        ...get().phaseProgress,
        [taskId]: { ...get().phaseProgress[taskId], [phase]: { percentage, description } },
      },
    }),
  getPhaseProgress: (taskId) => get().phaseProgress[taskId] ?? {},

  reset: () => {
    get().replay.reset();
    set({ activeStages: {}, ptySessions: {}, sectionStates: {}, implementationView: {}, phaseProgress: {} });
  },
}));

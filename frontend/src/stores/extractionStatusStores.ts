// The status of each background set-up run: project profile, design system, operational rules.
import { create, type StoreApi, type UseBoundStore } from "zustand";

export type ExtractionRunStatus = "not_started" | "running" | "completed" | "failed";

export interface ExtractionStatus {
  status: ExtractionRunStatus;
  startedAt: string | null;
  completedAt: string | null;
  error: string | null;
  sessionId: string | null;
}

export const NOT_STARTED: ExtractionStatus = Object.freeze({
  status: "not_started",
  startedAt: null,
  completedAt: null,
  error: null,
  sessionId: null,
});

interface ExtractionState {
  status: ExtractionStatus;
  setStatus: (status: ExtractionStatus) => void;
  reset: () => void;
}

export type ExtractionStore = UseBoundStore<StoreApi<ExtractionState>>;

const extractionStore = (): ExtractionStore =>
  create<ExtractionState>()((set) => ({
    status: NOT_STARTED,
    setStatus: (status) => set({ status }),
    reset: () => set({ status: NOT_STARTED }),
  }));

export const useDesignExtractionStore = extractionStore();
export const useOpsRulesExtractionStore = extractionStore();

interface ProfileExtractionState extends ExtractionState {
  /** The set-up dialog announces this run's end, so the refresh toast stays off. */
  revealOnComplete: boolean;
  setRevealOnComplete: (reveal: boolean) => void;
}

export const useProfileExtractionStore = create<ProfileExtractionState>()((set) => ({
  status: NOT_STARTED,
  revealOnComplete: false,
  setStatus: (status) => set({ status }),
  setRevealOnComplete: (revealOnComplete) => set({ revealOnComplete }),
  reset: () => set({ status: NOT_STARTED, revealOnComplete: false }),
}));

/** A status as the back end reports it, with missing fields as null. */
export function toExtractionStatus(raw: unknown): ExtractionStatus {
  const record = (raw && typeof raw === "object" ? raw : {}) as Record<string, unknown>;
  const text = (value: unknown) => (typeof value === "string" ? value : null);
  const status = record.status;
  return {
    status: status === "running" || status === "completed" || status === "failed" ? status : "not_started",
    startedAt: text(record.startedAt),
    completedAt: text(record.completedAt),
    error: text(record.error),
    sessionId: text(record.sessionId),
  };
}

// The last sync status the backend reported.
import { create } from "zustand";

export interface SyncOutcome {
  kind: string;
  at: string | number;
  hook?: string;
  [field: string]: unknown;
}

export interface SyncMode {
  kind: string;
  reason?: { kind: string; [field: string]: unknown };
}

export interface SyncStatus {
  mode: SyncMode;
  commitsAhead: number;
  commitsBehind: number;
  queuedArtifactCommits: number;
  lastSync: SyncOutcome | null;
  lastPush: SyncOutcome | null;
  lastCheckAt: string | null;
  readiness: unknown;
  pushOverdueSince: string | null;
  pushNudgeSnoozedUntil: string | null;
  baseBranch: string | null;
  syncing: boolean;
  diverged: boolean;
  saveBlocked: SyncOutcome | null;
}

interface SyncStatusState extends SyncStatus {
  /** Whether any status has arrived for this project; until then nothing is known of its sync. */
  received: boolean;
  onboardingPending: unknown;
  applyStatus: (status: Partial<SyncStatus> | null | undefined) => void;
  setOnboardingPending: (readiness: unknown) => void;
  reset: () => void;
}

const DEFAULTS: SyncStatus & { received: boolean; onboardingPending: unknown } = {
  received: false,
  mode: { kind: "online" },
  commitsAhead: 0,
  commitsBehind: 0,
  queuedArtifactCommits: 0,
  lastSync: null,
  lastPush: null,
  lastCheckAt: null,
  readiness: null,
  pushOverdueSince: null,
  pushNudgeSnoozedUntil: null,
  baseBranch: null,
  syncing: false,
  diverged: false,
  saveBlocked: null,
  onboardingPending: null,
};

export const useSyncStatusStore = create<SyncStatusState>()((set) => ({
  ...DEFAULTS,
  applyStatus: (status) => {
    if (!status) return;
    set({
      received: true,
      mode: status.mode ?? DEFAULTS.mode,
      commitsAhead: status.commitsAhead ?? 0,
      commitsBehind: status.commitsBehind ?? 0,
      queuedArtifactCommits: status.queuedArtifactCommits ?? 0,
      lastSync: status.lastSync ?? null,
      lastPush: status.lastPush ?? null,
      lastCheckAt: status.lastCheckAt ?? null,
      readiness: status.readiness ?? null,
      pushOverdueSince: status.pushOverdueSince ?? null,
      pushNudgeSnoozedUntil: status.pushNudgeSnoozedUntil ?? null,
      baseBranch: status.baseBranch ?? null,
      syncing: status.syncing ?? false,
      diverged: status.diverged ?? false,
      saveBlocked: status.saveBlocked ?? null,
    });
  },
  setOnboardingPending: (readiness) => set({ onboardingPending: readiness }),
  reset: () => set({ ...DEFAULTS }),
}));

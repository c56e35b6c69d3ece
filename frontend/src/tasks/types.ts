// The task records as the front end reads them from the backend.

export interface TaskEvent {
  type: string;
  timestamp?: string;
  [field: string]: unknown;
}

export interface TaskRecord {
  id: string;
  title: string;
  status: string;
  stage: string;
  body?: string;
  stageContent?: Record<string, string>;
  stages?: Record<string, { status?: string } | undefined>;
  events?: TaskEvent[];
  workflow?: { stages?: string[] } | null;
  gatePolicies?: Record<string, unknown> | null;
  reviewPayload?: unknown;
  architectureIntel?: unknown;
  loopBackHistory?: unknown[];
  phase?: number;
  totalPhases?: number;
  [field: string]: unknown;
}

/** A merge that landed on this checkout's base branch only: origin refused the base's push. */
export interface UnpublishedMerge {
  baseBranch: string;
  at: string;
  reason: string;
}

/** Failed: its crash retries spent, or timed out. Ended with the app: stopped by the quit, or gone with a crash of it. */
export type StageRunEnd = "failed" | "ended_with_app";

export interface TaskSummary {
  id: string;
  title: string;
  stage: string;
  status: string;
  type: string;
  createdAt?: string;
  updatedAt?: string;
  phase?: number;
  totalPhases?: number;
  priority?: string;
  mode?: string;
  isLoopedBack?: boolean;
  revertedToBacklog?: boolean;
  cancelledAt?: string | null;
  revertedBacklogItemId?: string | null;
  sourceId?: string | null;
  currentStageStatus?: string | null;
  needsYouSince?: string | null;
  runningSince?: string | null;
  /** How the current stage's last agent ended, when it left the stage unfinished without the builder's stop. */
  stageRunEnd?: StageRunEnd | null;
  followsFrom?: string | null;
  followedUpBy?: string | null;
  createdBy?: unknown;
  assignee?: unknown;
  ownership?: string;
  ownerBuilder?: { displayName?: string; avatarUrl?: string | null } | null;
  sizePoints?: number | null;
  sizeBucket?: string | null;
  /** A completed task whose merge origin refused: it is on this checkout's base only. */
  unpublishedMerge?: UnpublishedMerge | null;
}

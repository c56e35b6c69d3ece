// The sync state the status bar shows, derived from the last status the backend reported,
// with the chip, tooltip and icon tone of each state.
import type { SyncStatus } from "../stores/syncStatusStore";

export type DisplayedSyncState =
  | "inSync"
  | "behindOnly"
  | "aheadOnly"
  | "aheadOverdue"
  | "diverged"
  | "syncing"
  | "offlineAuto"
  | "offlineUser"
  | "pushBlocked"
  | "paused"
  | "conflict"
  | "saveBlocked";

export type SyncStatusFields = Pick<
  SyncStatus,
  | "mode"
  | "commitsAhead"
  | "commitsBehind"
  | "queuedArtifactCommits"
  | "pushOverdueSince"
  | "lastSync"
  | "saveBlocked"
  | "diverged"
>;

const CREDENTIAL_REASONS = new Set(["pushDenied", "authMissing"]);

/** The first matching state wins: a paused or offline mode, then a conflict, a blocked save, divergence, the counts. */
export function displayedSyncState(status: SyncStatusFields): DisplayedSyncState {
  if (status.mode.kind === "paused") return "paused";
  if (status.mode.kind === "offline") {
    const reason = status.mode.reason?.kind;
    if (reason && CREDENTIAL_REASONS.has(reason)) return "pushBlocked";
    return reason === "userOverride" ? "offlineUser" : "offlineAuto";
  }
  if (status.lastSync?.kind === "conflict") return "conflict";
  if (status.saveBlocked) return "saveBlocked";
  const ahead = status.commitsAhead;
  const behind = status.commitsBehind;
  if (status.diverged || (ahead > 0 && behind > 0)) return "diverged";
  if (behind > 0) return "behindOnly";
  if (ahead > 0) return status.pushOverdueSince ? "aheadOverdue" : "aheadOnly";
  return "inSync";
}

/** The state the tooltip and the menu follow: "syncing" while a sync runs. */
export function menuSyncState(derived: DisplayedSyncState, syncing: boolean): DisplayedSyncState {
  return syncing ? "syncing" : derived;
}

/** "1 commit", "2 commits". */
export function commitCount(n: number): string {
  return `${n} ${n === 1 ? "commit" : "commits"}`;
}

export type ChipStyle = "behind" | "ahead" | "overdue" | "diverged" | "offline" | "blocked" | "plain";

export interface SyncChip {
  text: string;
  style: ChipStyle;
}

export type SyncCounts = Pick<SyncStatus, "commitsAhead" | "commitsBehind" | "queuedArtifactCommits">;

const queuedSuffix = (queued: number) => (queued > 0 ? ` · ${queued} queued` : "");

/** The chip beside the branch name; none for a state in sync. */
export function syncChip(state: DisplayedSyncState, counts: SyncCounts): SyncChip | null {
  const { commitsAhead: ahead, commitsBehind: behind, queuedArtifactCommits: queued } = counts;
  switch (state) {
    case "behindOnly":
      return { text: `${behind}↓`, style: "behind" };
    case "aheadOnly":
      return { text: `${ahead}↑`, style: "ahead" };
    case "aheadOverdue":
      return { text: `${ahead}↑`, style: "overdue" };
    case "diverged":
      return { text: `${ahead}↑ ${behind}↓`, style: "diverged" };
    case "paused":
      return { text: "no remote", style: "plain" };
    case "pushBlocked":
      return { text: "blocked", style: "blocked" };
    case "offlineAuto":
      return { text: `offline${queuedSuffix(queued)}`, style: "offline" };
    case "offlineUser":
      return { text: `offline mode${queuedSuffix(queued)}`, style: "offline" };
    case "conflict":
      return { text: "conflict", style: "blocked" };
    case "saveBlocked":
      return { text: "save blocked", style: "blocked" };
    case "inSync":
    case "syncing":
      return null;
  }
}

const queuedSentence = (queued: number) => (queued > 0 ? `. ${queued} commits queued.` : ".");

/** The segment's title and accessible name; counts are not singularised. */
export function syncTooltip(state: DisplayedSyncState, branch: string, counts: SyncCounts): string {
  const { commitsAhead: ahead, commitsBehind: behind, queuedArtifactCommits: queued } = counts;
  const b = `\`${branch}\``;
  switch (state) {
    case "inSync":
      return `${b} is in sync with origin.`;
    case "behindOnly":
      return `${b} is ${behind} commits behind origin. Click to sync.`;
    case "aheadOnly":
      return `${b} is ${ahead} commits ahead of origin. Click to push.`;
    case "aheadOverdue":
      return `${b} has ${ahead} unpushed commits. Click to push now.`;
    case "diverged":
      return `${b} has diverged: ${ahead} ahead, ${behind} behind. Click to sync.`;
    case "syncing":
      return `Syncing ${b} with origin.`;
    case "paused":
      return `${b} has no git remote. Click to connect.`;
    case "pushBlocked":
      return `${b} sync is paused — credentials need attention. Click to fix.`;
    case "offlineAuto":
      return `korvane is offline (tooling missing or network unreachable)${queuedSentence(queued)}`;
    case "offlineUser":
      return `Offline mode is on${queuedSentence(queued)}`;
    case "conflict":
      return `${b} last sync hit a conflict. Click to re-check or start a fix task.`;
    case "saveBlocked":
      return "korvane cannot save its bookkeeping — commit signing is failing on this machine. Click to open the sync log.";
  }
}

/** The segment's title before any sync status has arrived. */
export function unknownSyncTooltip(branch: string): string {
  return `The sync status of \`${branch}\` is not known yet.`;
}

export type SyncIconTone = "inherit" | "active" | "warning";

export function syncIconTone(state: DisplayedSyncState): SyncIconTone {
  if (state === "aheadOverdue" || state === "diverged") return "active";
  if (state === "pushBlocked" || state === "conflict" || state === "saveBlocked") return "warning";
  return "inherit";
}

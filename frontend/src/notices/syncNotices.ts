// Which background sync outcomes become a notice: one per condition while it
// holds (a sync loop that meets the same conflict every round says so once),
// only when it happened after the window started listening, and which notices
// a later healthy outcome of the same kind, or a new condition, withdraws.
import type { SyncOutcome, SyncStatus } from "../stores/syncStatusStore";
import { conflictNoticeText, syncConflict } from "./syncConflict";

const NOTICE_TEXT: Record<string, (outcome: SyncOutcome) => string> = {
  pushFailed: () => "Push failed",
  conflict: (outcome) => conflictNoticeText(syncConflict(outcome)),
  softFailure: () => "Sync failed",
  diverged: () => "Sync blocked — your branch and origin have diverged",
  hookFailed: (outcome) => `${outcome.hook ?? ""} hook failed`,
  saveBlocked: () => "Saving is paused — korvane could not save to version control on this machine",
};

export function noticeText(outcome: SyncOutcome): string | null {
  const text = NOTICE_TEXT[outcome.kind];
  return text ? text(outcome) : null;
}

export function outcomeTime(at: unknown): number {
  if (typeof at === "number") return at;
  if (typeof at === "string") {
    const parsed = Date.parse(at);
    return Number.isNaN(parsed) ? Number.NEGATIVE_INFINITY : parsed;
  }
  return Number.NEGATIVE_INFINITY;
}

const EXPLAINED_BY_OFFLINE = new Set(["authMissing", "pushDenied"]);
const FAILURES_WHILE_OFFLINE = new Set(["softFailure", "pushFailed"]);

// A failure shown after the next sync of its kind went through would report a
// fault that no longer holds (a lost ref-lock race heals on the next fetch).
const HEALTHY = new Set(["synced", "alreadyUpToDate", "pushed"]);

type Status = Pick<SyncStatus, "mode" | "lastSync" | "lastPush" | "saveBlocked">;

/** Which sync a notice is about: the pull side or the push side. */
export type SyncNoticeSource = "lastPush" | "lastSync";

export interface SyncNoticeChange {
  raise: { text: string; source: SyncNoticeSource | "saveBlocked" }[];
  /** Sources whose earlier failure notices no longer hold (healed, or replaced by a new condition). */
  heal: SyncNoticeSource[];
}

/** Remembers what was seen; `observe` answers the notices a new status raises and withdraws. */
export class SyncNoticeTracker {
  private seenAt: { lastPush: unknown; lastSync: unknown } = { lastPush: undefined, lastSync: undefined };
  /** Per source, the words of the notice raised for the condition that still holds. */
  private holding: { lastPush: string | null; lastSync: string | null } = { lastPush: null, lastSync: null };
  private saveBlockedAnnounced = false;

  constructor(private readonly mountedAt: number) {}

  observe(status: Status): SyncNoticeChange {
    const change: SyncNoticeChange = { raise: [], heal: [] };
    for (const field of ["lastPush", "lastSync"] as const) {
      const outcome = status[field];
      if (!outcome || outcome.at === this.seenAt[field]) continue;
      this.seenAt[field] = outcome.at;
      if (HEALTHY.has(outcome.kind)) {
        change.heal.push(field);
        this.holding[field] = null;
      }
      if (outcomeTime(outcome.at) <= this.mountedAt) continue;
      const offlineReason = status.mode?.kind === "offline" ? status.mode.reason?.kind : undefined;
      if (offlineReason && EXPLAINED_BY_OFFLINE.has(offlineReason) && FAILURES_WHILE_OFFLINE.has(outcome.kind))
        continue;
      const text = noticeText(outcome);
      if (!text || text === this.holding[field]) continue;
      if (this.holding[field] !== null) change.heal.push(field);
      this.holding[field] = text;
      change.raise.push({ text, source: field });
    }
    if (!status.saveBlocked) {
      this.saveBlockedAnnounced = false;
    } else if (!this.saveBlockedAnnounced) {
      this.saveBlockedAnnounced = true;
      const text = noticeText({ ...status.saveBlocked, kind: "saveBlocked" });
      if (outcomeTime(status.saveBlocked.at) > this.mountedAt && text)
        change.raise.push({ text, source: "saveBlocked" });
    }
    return change;
  }
}

// Whether a completed task's merge is the team's yet. A merge that origin refused lands on this
// checkout's base branch alone: the task is done here, but not published, and every view of it
// says so in its own words (no "Task complete", no archive tick) until a push publishes the base.
import type { TaskEvent, UnpublishedMerge } from "./types";

export type { UnpublishedMerge };

// What the back end records of a refusal git gave no reason for.
const REFUSED_WITHOUT_REASON = "the push was refused";

const text = (value: unknown): string | null => (typeof value === "string" && value.trim() !== "" ? value : null);

/** The newest merge landed on this checkout only: its push to origin was refused, with git's reason. */
export function unpublishedMergeOf(events: readonly TaskEvent[]): UnpublishedMerge | null {
  for (let i = events.length - 1; i >= 0; i--) {
    const event = events[i];
    if (event.type === "worktree_merged") return null;
    if (event.type !== "base_publish_failed") continue;
    const baseBranch = text(event.base_branch);
    const at = text(event.timestamp);
    return baseBranch && at ? { baseBranch, at, reason: text(event.reason) ?? REFUSED_WITHOUT_REASON } : null;
  }
  return null;
}

function isMark(value: unknown): value is UnpublishedMerge {
  if (typeof value !== "object" || value === null) return false;
  const mark = value as Record<string, unknown>;
  return text(mark.baseBranch) !== null && text(mark.at) !== null;
}

/**
 * A completed task's unpublished merge, as the task itself records it: the list's field (the back
 * end derives it from the same events), else the record's events.
 */
export function unpublishedMergeMark(task: {
  status?: unknown;
  unpublishedMerge?: unknown;
  events?: unknown;
}): UnpublishedMerge | null {
  if (task.status !== "completed") return null;
  if (isMark(task.unpublishedMerge))
    return { ...task.unpublishedMerge, reason: text(task.unpublishedMerge.reason) ?? REFUSED_WITHOUT_REASON };
  return Array.isArray(task.events) ? unpublishedMergeOf(task.events as TaskEvent[]) : null;
}

/** A push of the base after the refusal, with nothing of the base left unpublished, published the merge too. */
export function publishedSince(
  refusedAt: string,
  lastPush: { kind: string; at: string | number } | null,
  commitsAhead: number,
): boolean {
  if (!lastPush || lastPush.kind !== "pushed" || commitsAhead > 0) return false;
  const pushedAt = typeof lastPush.at === "number" ? lastPush.at : Date.parse(lastPush.at);
  return Number.isFinite(pushedAt) && pushedAt >= Date.parse(refusedAt);
}

/** The mark while it still holds against the sync's last push; null once the merge is published. */
export function stillUnpublished(
  mark: UnpublishedMerge | null,
  lastPush: { kind: string; at: string | number } | null,
  commitsAhead: number,
): UnpublishedMerge | null {
  return mark && !publishedSince(mark.at, lastPush, commitsAhead) ? mark : null;
}

/** The short words a badge, a pill or a list row shows for it. */
export const NOT_PUBLISHED = "Not published";

/** The sentence that says where the merge is and what publishes it. */
export const unpublishedSentence = (mark: UnpublishedMerge): string =>
  `Merged into ${mark.baseBranch} here, not published: the next push of ${mark.baseBranch} publishes it.`;

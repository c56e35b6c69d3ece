// The texts and looks of a pull-request row in the queue, derived from the row alone.
import { prRowStatus, readyToMergeCount, type PullRequestRow, type RowStatus } from "../models/prRowStatus";

export type StatusDot =
  | "ready"
  | "behind"
  | "conflict"
  | "changes"
  | "closed"
  | "pending"
  | "blocked"
  | "unstable"
  | "unknown";

const DOT_BY_LABEL: Record<string, StatusDot> = {
  "Ready to merge": "ready",
  "Behind base": "behind",
  Conflicts: "conflict",
  "Changes requested": "changes",
  "Closed without merging": "closed",
  "Checking status…": "pending",
  Blocked: "blocked",
  Draft: "blocked",
  "Checks failing": "unstable",
  "Not found": "unknown",
};

/** The dot of a row; a label without a dot of its own (checks still running) waits like a pending one. */
export const statusDot = (label: string): StatusDot => DOT_BY_LABEL[label] ?? "pending";

const ACTION_RANK = { merge: 0, fixNow: 1, none: 2, sendBack: 3, pending: 4 } as const;

function rank(status: RowStatus): number {
  if (status.action.kind === "none" && status.label === "Not found") return 5;
  return ACTION_RANK[status.action.kind];
}

/** Rows by what they offer, the actionable first; rows of one rank keep the listing's order. */
export function sortRows<T extends PullRequestRow>(rows: readonly T[]): T[] {
  return rows
    .map((row, index) => ({ row, index, rank: rank(prRowStatus(row)) }))
    .sort((a, b) => a.rank - b.rank || a.index - b.index)
    .map((entry) => entry.row);
}

/** The badge in front of the meta line, with the kind its colours follow. */
export function statusBadge(status: RowStatus): { text: string; kind: "closed" | "changes" } | null {
  if (status.label === "Closed without merging") return { text: "Closed unmerged", kind: "closed" };
  if (status.label === "Changes requested") return { text: "Changes requested", kind: "changes" };
  return null;
}

const known = (text: string | null | undefined): text is string => typeof text === "string" && text !== "";

const hasNumber = (row: PullRequestRow): row is PullRequestRow & { prNumber: number } =>
  typeof row.prNumber === "number";

/** The number and head branch of the pull request, as far as they are known. */
export function referenceText(row: PullRequestRow): string {
  const branch = known(row.headRefName) ? row.headRefName : null;
  if (hasNumber(row)) return branch ? `#${row.prNumber} · ${branch}` : `#${row.prNumber}`;
  // Nothing known of the branch says nothing of it: it may well still be on the remote.
  return branch ?? "branch not known";
}

/** How long ago, each unit rounded to the nearest and a later time read as now. */
export function formatAge(then: number, now: number): string {
  const elapsed = Math.max(0, now - then);
  const seconds = Math.round(elapsed / 1000);
  if (seconds < 60) return `${seconds}s ago`;
  const minutes = Math.round(elapsed / 60_000);
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.round(elapsed / 3_600_000);
  if (hours < 24) return `${hours}h ago`;
  return `${Math.round(elapsed / 86_400_000)}d ago`;
}

/** The comment summary of a row, or null without comments. */
export function commentsText(row: PullRequestRow, now: number): string | null {
  const count = row.comments?.count ?? 0;
  if (count <= 0) return null;
  const base = `${count} ${count === 1 ? "comment" : "comments"}`;
  const author = row.comments?.lastAuthor;
  const at = row.comments?.lastAt;
  if (!known(author) || !known(at)) return base;
  const time = Date.parse(at);
  return Number.isNaN(time) ? `${base} · last by ${author}` : `${base} · last by ${author} ${formatAge(time, now)}`;
}

export type Tone = "muted" | "warning" | "good";

export function gitState(row: PullRequestRow): { text: string; tone: Tone } {
  if (row.prState === "CLOSED") return { text: "Closed on GitHub", tone: "muted" };
  if (row.prState === "UNKNOWN") return { text: "Unknown", tone: "muted" };
  if (row.mergeable === "UNKNOWN" || !known(row.mergeStateStatus)) return { text: "—", tone: "muted" };
  if (row.mergeStateStatus === "BEHIND") return { text: "Behind base", tone: "warning" };
  if (row.mergeStateStatus === "DIRTY") return { text: "Conflicts", tone: "warning" };
  return { text: "Up to date", tone: "good" };
}

export function checksText(row: PullRequestRow): string {
  if (row.prState === "CLOSED" || row.prState === "UNKNOWN") return "—";
  const { total = 0, passing = 0, failing = 0, pending = 0 } = row.checks ?? {};
  if (failing > 0) return `${failing} failing`;
  if (pending > 0) return "Running";
  if (total === 0) return "No checks";
  return `${passing} passed`;
}

/** The short note beside a Fix-now or Send-back button. */
export function actionNote(row: PullRequestRow, kind: "fixNow" | "sendBack"): string {
  if (kind === "fixNow") return row.mergeStateStatus === "DIRTY" ? "resolves conflicts" : "catches up to base";
  return row.prState === "CLOSED" ? "PR closed unmerged" : "changes requested";
}

/** What the send-back dialog says for a row. */
export function sendBackWording(row: PullRequestRow): { stage: string; feedback: string } {
  return row.prState === "CLOSED"
    ? { stage: "Closed unmerged", feedback: "Pull request closed without merging on GitHub" }
    : { stage: "Changes requested", feedback: "Changes requested on the pull request" };
}

/** The header's summary of the queue: how many wait, and how many of them can merge. */
export function queueSummary(rows: readonly PullRequestRow[]): { awaiting: string; pill: string | null } {
  const ready = readyToMergeCount(rows);
  const pill = ready === 0 ? null : ready === rows.length ? "All ready" : `${ready} ready to merge`;
  return { awaiting: `${rows.length} awaiting merge`, pill };
}

/** The state a sidebar row shows for a task waiting on its pull request. */
export function sidebarRowState(
  taskId: string,
  queue: { rows: readonly PullRequestRow[]; setupNeeded: boolean; lastSuccessAt: number | null },
): { label: string; tier: RowStatus["tier"] } {
  const row = queue.rows.find((candidate) => candidate.taskId === taskId);
  if (row) {
    const { label, tier } = prRowStatus(row);
    return { label, tier };
  }
  if (queue.setupNeeded && queue.lastSuccessAt === null) return { label: "Set up GitHub CLI", tier: "wait" };
  return { label: "Checking status…", tier: "wait" };
}

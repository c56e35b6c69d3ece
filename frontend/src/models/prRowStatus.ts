// What a pull-request row offers the builder, from its state on GitHub.

export interface PullRequestChecks {
  total?: number;
  passing?: number;
  failing?: number;
  pending?: number;
}

export interface PullRequestComments {
  count?: number;
  lastAuthor?: string | null;
  lastAt?: string | null;
  lastBody?: string | null;
}

/** One task awaiting merge, as the queue listing gives it; every field but the task's may be missing. */
export interface PullRequestRow {
  taskId?: string;
  title?: string;
  prNumber?: number | null;
  prUrl?: string | null;
  prState?: string | null;
  headRefName?: string | null;
  baseRefName?: string | null;
  reviewDecision?: string | null;
  mergeable?: string | null;
  mergeStateStatus?: string | null;
  checks?: PullRequestChecks | null;
  comments?: PullRequestComments | null;
  [field: string]: unknown;
}

export type RowAction =
  | { kind: "merge" }
  | { kind: "fixNow" }
  | { kind: "sendBack" }
  | { kind: "pending" }
  | { kind: "none"; reason: string };

export interface RowStatus {
  action: RowAction;
  label: string;
  tier: "accent" | "attention" | "wait";
}

const pending: RowStatus = { action: { kind: "pending" }, label: "Checking status…", tier: "wait" };
const none = (reason: string, label: string): RowStatus => ({ action: { kind: "none", reason }, label, tier: "wait" });

export function prRowStatus(row: PullRequestRow): RowStatus {
  if (row.prState === "CLOSED")
    return { action: { kind: "sendBack" }, label: "Closed without merging", tier: "attention" };
  if (row.prState === "UNKNOWN") return none("This pull request could not be found on GitHub.", "Not found");
  if (row.reviewDecision === "CHANGES_REQUESTED")
    return { action: { kind: "sendBack" }, label: "Changes requested", tier: "attention" };
  if (row.mergeable === "UNKNOWN" || !row.mergeStateStatus) return pending;
  switch (row.mergeStateStatus) {
    case "CLEAN":
    case "HAS_HOOKS": {
      const failing = row.checks?.failing ?? 0;
      const waiting = row.checks?.pending ?? 0;
      if (failing === 0 && waiting === 0) return { action: { kind: "merge" }, label: "Ready to merge", tier: "accent" };
      // The label of checks not all passed is ours: the row only says to look on GitHub.
      return none("Some checks are still running — review them on GitHub.", "Checks running");
    }
    case "BEHIND":
      return { action: { kind: "fixNow" }, label: "Behind base", tier: "wait" };
    case "DIRTY":
      return { action: { kind: "fixNow" }, label: "Conflicts", tier: "wait" };
    case "UNSTABLE":
      return none("Some checks are failing — review them on GitHub.", "Checks failing");
    case "BLOCKED":
      return none("Merging is blocked by branch protection — resolve it on GitHub.", "Blocked");
    case "DRAFT":
      return none("This pull request is still a draft.", "Draft");
    default:
      return pending;
  }
}

export const readyToMergeCount = (rows: readonly PullRequestRow[]): number =>
  rows.filter((row) => prRowStatus(row).action.kind === "merge").length;

// How findings are grouped, ordered and labelled by their triage status.
import { laterFirst } from "../coverage/coverageModel";
import { severityRank, type Finding, type FindingStatus, type StatusChange } from "../../models/reviewModel";

export type BucketKey = "open" | "in-progress" | "addressed" | "dismissed" | "wont-fix";

export interface Bucket {
  key: BucketKey;
  label: string;
  statuses: readonly FindingStatus[];
  emptyTitle: string;
  emptyHint: string;
}

/** The findings card's buckets, in chip order. */
export const BUCKETS: readonly Bucket[] = [
  {
    key: "open",
    label: "Open",
    statuses: ["open"],
    emptyTitle: "Nothing open",
    emptyHint: "Every finding surfaced so far has been settled or addressed.",
  },
  {
    key: "in-progress",
    label: "In progress",
    statuses: ["task_created"],
    emptyTitle: "Nothing in progress",
    emptyHint: "Findings linked to a task or backlog item collect here while the work runs.",
  },
  {
    key: "addressed",
    label: "Addressed",
    statuses: ["shipped", "verified"],
    emptyTitle: "Nothing addressed yet",
    emptyHint: "Findings shipped or verified as fixed collect here.",
  },
  {
    key: "dismissed",
    label: "Dismissed",
    statuses: ["dismissed"],
    emptyTitle: "Nothing dismissed",
    emptyHint: "Findings you dismiss collect here with the reason you recorded.",
  },
  {
    key: "wont-fix",
    label: "Won't fix",
    statuses: ["wont_fix"],
    emptyTitle: "Nothing marked won't fix",
    emptyHint: "Findings you decide not to act on collect here with the reason you recorded.",
  },
];

export const inBucket = (finding: Finding, bucket: Bucket): boolean => bucket.statuses.includes(finding.status);

/** Dismissed and won't-fix findings carry a person's decision. */
export const isSettled = (finding: Pick<Finding, "status">): boolean =>
  finding.status === "dismissed" || finding.status === "wont_fix";

/** Worst severity first, then the most recently seen. */
export function bySeverityThenSeen(a: Finding, b: Finding): number {
  return severityRank(b.severity) - severityRank(a.severity) || laterFirst(a.lastSeenAt, b.lastSeenAt);
}

export const byLastSeen = (a: Finding, b: Finding): number => laterFirst(a.lastSeenAt, b.lastSeenAt);

export interface DrawerGroups {
  open: Finding[];
  inProgress: Finding[];
  closed: Finding[];
}

/** A cell's findings as its drawer groups them, each group most recently seen first. */
export function drawerGroups(findings: readonly Finding[]): DrawerGroups {
  const sorted = [...findings].sort(byLastSeen);
  return {
    open: sorted.filter((finding) => finding.status === "open"),
    inProgress: sorted.filter((finding) => finding.status === "task_created"),
    closed: sorted.filter((finding) => finding.status !== "open" && finding.status !== "task_created"),
  };
}

const ROW_STATE_PILLS: Partial<Record<FindingStatus, string>> = {
  dismissed: "Dismissed",
  wont_fix: "Won't fix",
  shipped: "Shipped",
  verified: "Verified",
};

/** The state pill of a finding row; none for open and linked findings. */
export const rowStatePill = (status: FindingStatus): string | null => ROW_STATE_PILLS[status] ?? null;

const CLOSED_LABELS: Partial<Record<FindingStatus, string>> = {
  dismissed: "Dismissed",
  wont_fix: "Won't fix",
  shipped: "Shipped",
  verified: "Resolved · verified",
};

/** How the drawer's Closed group names a status. */
export const closedStatusLabel = (status: string): string => CLOSED_LABELS[status as FindingStatus] ?? "Closed";

/** What a finding linked to work is linked to. */
export function linkText(finding: Pick<Finding, "taskId" | "backlogItemId">): string {
  if (finding.taskId) return `Task · ${finding.taskId}`;
  if (finding.backlogItemId) return `Backlog · ${finding.backlogItemId}`;
  return "Linked to a task";
}

/** The newest history entry that put a settled finding where it is now. */
export function settlingDecision(finding: Finding): StatusChange | null {
  if (!isSettled(finding)) return null;
  let newest: StatusChange | null = null;
  for (const change of finding.history ?? [])
    if (change.to === finding.status && (newest === null || laterFirst(change.at, newest.at) <= 0)) newest = change;
  return newest;
}

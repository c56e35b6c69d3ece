// Which runs are in flight or reported, and how one run's report is put together.
import { severityRank, worstSeverity, type Finding, type Review, type Severity } from "../../models/reviewModel";

const time = (iso: string | null | undefined): number => {
  const at = iso ? Date.parse(iso) : Number.NaN;
  return Number.isNaN(at) ? Number.NEGATIVE_INFINITY : at;
};

export const isInFlight = (run: Review): boolean => run.status === "pending" || run.status === "running";

/** Pending and running runs, newest created first. */
export const inFlightRuns = (reviews: readonly Review[]): Review[] =>
  reviews.filter(isInFlight).sort((a, b) => time(b.createdAt) - time(a.createdAt));

/** When a completed run finished, as far as it is known. */
export const finishedAt = (run: Review): string => run.completedAt || run.createdAt;

/** Completed runs, newest finished first. */
export const completedRuns = (reviews: readonly Review[]): Review[] =>
  reviews.filter((run) => run.status === "completed").sort((a, b) => time(finishedAt(b)) - time(finishedAt(a)));

export const counted = (count: number, one: string, many: string): string => `${count} ${count === 1 ? one : many}`;

const TRIGGERS: Record<string, string> = {
  manual: "started manually",
  due: "started on schedule",
  release: "started by a release",
};

export const triggerText = (trigger: string): string => TRIGGERS[trigger] ?? trigger;

/** The commit a run read, as "<branch>@<short>" or the short id alone; none when it recorded none. */
export function readRef(run: Pick<Review, "reviewedCommit" | "reviewedBranch">): string | null {
  if (!run.reviewedCommit) return null;
  const short = run.reviewedCommit.slice(0, 7);
  return run.reviewedBranch ? `${run.reviewedBranch}@${short}` : short;
}

/** Worst severity first, then the most recently seen. */
export const bySeverityThenSeen = (a: Finding, b: Finding): number =>
  severityRank(b.severity) - severityRank(a.severity) || time(b.lastSeenAt) - time(a.lastSeenAt);

export interface LensGroup {
  lens: string;
  worst: Severity | null;
  findings: Finding[];
}

/** A run's findings by lens: the group with the worst severity first, then the larger one. */
export function groupByLens(findings: readonly Finding[]): LensGroup[] {
  const byLens = new Map<string, Finding[]>();
  for (const finding of findings) byLens.set(finding.lens, [...(byLens.get(finding.lens) ?? []), finding]);
  const groups = [...byLens].map(([lens, members]) => ({
    lens,
    worst: worstSeverity(members),
    findings: [...members].sort(bySeverityThenSeen),
  }));
  return groups.sort(
    (a, b) => severityRank(b.worst ?? "") - severityRank(a.worst ?? "") || b.findings.length - a.findings.length,
  );
}

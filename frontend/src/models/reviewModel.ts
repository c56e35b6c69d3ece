// The records of the Reviews view as the back end delivers them, and the small tables and texts
// that the coverage, findings, wizard and report parts all share.
import type { IconName } from "../ui/icons";

export type ReviewScope =
  | { kind: "cell"; lens: string; area: string }
  | { kind: "paths"; paths: string[] }
  | { kind: "release"; release: string }
  | { kind: "timeWindow"; from: string; to: string }
  | { kind: "freeform"; description: string };

export interface Review {
  id: string;
  scope: ReviewScope;
  lenses: string[];
  trigger: string;
  status: string;
  createdAt: string;
  startedAt?: string | null;
  completedAt?: string | null;
  /** "agent" when the summariser wrote the summary, "fallback" when korvane did. */
  report?: { summary: string; generatedAt: string; source?: string } | null;
  reviewedCommit?: string | null;
  reviewedBranch?: string | null;
  /** One leg per lens, each with its own status. */
  legs?: { lens: string; status: string; startedAt?: string | null; completedAt?: string | null }[];
}

export type Severity = "critical" | "high" | "medium" | "low";
export type FindingStatus = "open" | "dismissed" | "wont_fix" | "task_created" | "shipped" | "verified";

export interface Locator {
  file: string;
  line: number;
  endLine?: number | null;
  symbol?: string | null;
  excerpt: string;
}

export interface StatusChange {
  at: string;
  from: string;
  to: string;
  reason?: string | null;
  actor?: string | null;
}

export interface Finding {
  id: string;
  reviewId: string;
  lens: string;
  severity: Severity;
  confidence: string;
  locator: Locator;
  assertion: string;
  rationale: string;
  status: FindingStatus;
  taskId?: string | null;
  backlogItemId?: string | null;
  fingerprint?: string;
  firstSeenAt?: string;
  lastSeenAt: string;
  history: StatusChange[];
}

export interface CoverageCell {
  lens: string;
  area: string;
  /** Blank or missing when the time was not recorded. */
  lastReviewedAt?: string | null;
  lastReviewId?: string;
}

export interface Area {
  key: string;
  name: string;
  paths: string[];
  status: string;
  description?: string;
  excludedLenses?: string[] | null;
}

export interface Taxonomy {
  lenses: string[];
  areas: Area[];
}

/** What a triage dialog is opened for. */
export type TriageAction = "dismiss" | "wont-fix" | "reopen";

const LENSES: Record<string, { label: string; icon: IconName }> = {
  security: { label: "Security", icon: "lock" },
  performance: { label: "Performance", icon: "quick" },
  architecture: { label: "Architecture", icon: "layers" },
  refactor: { label: "Refactor", icon: "diff" },
};

/** The lenses offered when no taxonomy has been loaded. */
export const DEFAULT_LENSES = ["security", "performance", "architecture", "refactor"];

export function lensLabel(lens: string): string {
  return LENSES[lens]?.label ?? (lens === "" ? lens : lens[0].toUpperCase() + lens.slice(1));
}

export function lensIcon(lens: string): IconName {
  return LENSES[lens]?.icon ?? "list";
}

export type SeverityTone = "error" | "warning" | "info";

const SEVERITIES: Record<Severity, { rank: number; label: string; tone: SeverityTone }> = {
  critical: { rank: 4, label: "Critical", tone: "error" },
  high: { rank: 3, label: "High", tone: "error" },
  medium: { rank: 2, label: "Medium", tone: "warning" },
  low: { rank: 1, label: "Low", tone: "info" },
};

/** Unknown severities rank below every known one. */
export const severityRank = (severity: string): number => SEVERITIES[severity as Severity]?.rank ?? 0;
export const severityLabel = (severity: string): string => SEVERITIES[severity as Severity]?.label ?? severity;
export const severityTone = (severity: string): SeverityTone => SEVERITIES[severity as Severity]?.tone ?? "info";

/** The severity of highest rank among the findings; none for an empty set. */
export function worstSeverity(findings: readonly Pick<Finding, "severity">[]): Severity | null {
  let worst: Severity | null = null;
  for (const finding of findings)
    if (worst === null || severityRank(finding.severity) > severityRank(worst)) worst = finding.severity;
  return worst;
}

const CONFIDENCES: Record<string, string> = {
  high: "High confidence",
  medium: "Medium confidence",
  low: "Low confidence",
};
export const confidenceLabel = (confidence: string): string => CONFIDENCES[confidence] ?? confidence;

export interface ScopeDisplay {
  name: string;
  kind: string;
}

/** How a run's scope is named in rows, drawers and headings. */
export function scopeDisplay(scope: ReviewScope, taxonomy: Taxonomy | null | undefined): ScopeDisplay {
  switch (scope.kind) {
    case "cell":
      return { name: taxonomy?.areas.find((area) => area.key === scope.area)?.name ?? scope.area, kind: "Area" };
    case "paths":
      return { name: scope.paths.length === 1 ? scope.paths[0] : `${scope.paths.length} paths`, kind: "Paths" };
    case "release":
      return { name: scope.release, kind: "Release" };
    case "timeWindow":
      return { name: `${scope.from.slice(0, 10)} → ${scope.to.slice(0, 10)}`, kind: "Time window" };
    case "freeform":
      return { name: "Whole repository", kind: "Freeform" };
  }
}

export { shortAgo as relativeTime } from "../ui/shortAgo";

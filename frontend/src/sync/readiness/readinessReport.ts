// Reading a readiness report: its checks, whether one failed, and the failure to fix first.

export type ReasonKind =
  | "gitNotInstalled"
  | "gitVersionTooOld"
  | "noRemoteConfigured"
  | "authMissing"
  | "pushDenied"
  | "pushAuthMissing"
  | "unknown"
  | "ghCliUnavailable";

export interface FailureReason {
  kind: ReasonKind | string;
  found?: string;
  minimum?: string;
}

export type ReadinessCheck =
  | { kind: "pass" }
  | { kind: "fail"; reason: FailureReason; remediation: string; detail?: string | null }
  | { kind: "skipped"; because: string };

export interface ReadinessReport {
  overallOk: boolean;
  /** Null (or empty, as the back end writes a report that never ran) means never checked. */
  checkedAt: string | null;
  gitPresent: ReadinessCheck;
  remoteConfigured: ReadinessCheck;
  authAvailable: ReadinessCheck;
  pushAllowed: ReadinessCheck;
  ghReady?: ReadinessCheck | null;
  gitAdvisory?: string | null;
}

export type CheckName = "gitPresent" | "remoteConfigured" | "authAvailable" | "pushAllowed" | "ghReady";

/** The four checks every report has, in the order their failures are fixed. */
export const REQUIRED_CHECKS = ["gitPresent", "remoteConfigured", "authAvailable", "pushAllowed"] as const;

export interface CheckRowSpec {
  check: CheckName;
  label: string;
  passNote?: string;
}

export const CHECK_ROWS: readonly CheckRowSpec[] = [
  { check: "gitPresent", label: "Git installed" },
  { check: "remoteConfigured", label: "Remote configured" },
  {
    check: "authAvailable",
    label: "Read access",
    passNote: "The remote is reachable for reading. This does not confirm you can publish.",
  },
  { check: "pushAllowed", label: "Publish access" },
  { check: "ghReady", label: "GitHub CLI" },
];

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null;

/** The value as a report when it has the four checks; anything else (a stand-in, a half record) is none. */
export function asReadinessReport(value: unknown): ReadinessReport | null {
  if (!isObject(value)) return null;
  for (const name of REQUIRED_CHECKS) if (!isObject(value[name])) return null;
  return value as unknown as ReadinessReport;
}

export function checkOf(report: ReadinessReport, name: CheckName): ReadinessCheck | null {
  const check = (report as unknown as Record<string, unknown>)[name];
  return isObject(check) && typeof check.kind === "string" ? (check as ReadinessCheck) : null;
}

const failed = (check: ReadinessCheck | null): check is Extract<ReadinessCheck, { kind: "fail" }> =>
  check?.kind === "fail";

export function wasChecked(report: ReadinessReport | null): report is ReadinessReport {
  return report !== null && typeof report.checkedAt === "string" && report.checkedAt !== "";
}

/** True when a report is given and one of its four checks failed. */
export function anyCheckFailed(value: unknown): boolean {
  const report = asReadinessReport(value);
  return report !== null && REQUIRED_CHECKS.some((name) => failed(checkOf(report, name)));
}

export interface FirstFailure {
  reason: FailureReason;
  remediation: string;
  step: number;
  total: number;
}

/** The first failing check in fixing order, as step 1 of the number of failing checks. */
export function firstFailure(value: unknown): FirstFailure | null {
  const report = asReadinessReport(value);
  if (!report) return null;
  const failures = REQUIRED_CHECKS.map((name) => checkOf(report, name)).filter(failed);
  if (failures.length === 0) return null;
  const [first] = failures;
  return {
    reason: isObject(first.reason) ? first.reason : { kind: "unknown" },
    remediation: first.remediation ?? "",
    step: 1,
    total: failures.length,
  };
}

/**
 * The failure the settings' check list leads with: the first of the four, else a failing GitHub CLI,
 * which a project that completes through pull requests needs at every release.
 */
export function nextStepFailure(value: unknown): FirstFailure | null {
  const first = firstFailure(value);
  if (first) return first;
  const report = asReadinessReport(value);
  const gh = report ? checkOf(report, "ghReady") : null;
  if (!failed(gh)) return null;
  return {
    reason: isObject(gh.reason) ? gh.reason : { kind: "unknown" },
    remediation: gh.remediation ?? "",
    step: 1,
    total: 1,
  };
}

export type ReadinessBadgeState = "notChecked" | "ready" | "needsAttention";

export const READINESS_BADGE_LABEL: Record<ReadinessBadgeState, string> = {
  notChecked: "Not checked",
  ready: "Ready",
  needsAttention: "Needs attention",
};

export function readinessBadgeState(value: unknown): ReadinessBadgeState {
  const report = asReadinessReport(value);
  if (!wasChecked(report)) return "notChecked";
  // A failing row is never "Ready", whatever an older back end said overall.
  return report.overallOk && nextStepFailure(report) === null ? "ready" : "needsAttention";
}

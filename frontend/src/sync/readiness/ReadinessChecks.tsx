// The settings' view of a readiness report: a badge for the whole report and a list of its checks.
import { Badge } from "../../ui/Badge";
import {
  CHECK_ROWS,
  READINESS_BADGE_LABEL,
  asReadinessReport,
  checkOf,
  nextStepFailure,
  readinessBadgeState,
  wasChecked,
  type ReadinessCheck,
} from "./readinessReport";
import styles from "./ReadinessChecks.module.css";

const BADGE_VARIANT = { notChecked: "default", ready: "success", needsAttention: "warning" } as const;

export function ReadinessBadge({ report }: { report: unknown }) {
  const state = readinessBadgeState(report);
  return (
    <span className={styles.badge} data-readiness={state} data-pending={state === "notChecked" ? "true" : undefined}>
      <Badge variant={BADGE_VARIANT[state]}>{READINESS_BADGE_LABEL[state]}</Badge>
    </span>
  );
}

const RESULT_LABEL: Record<ReadinessCheck["kind"], string> = { pass: "Pass", fail: "Fail", skipped: "Skipped" };

export function ReadinessCheckList({ report: value }: { report: unknown }) {
  const report = asReadinessReport(value);
  if (!wasChecked(report)) return null;
  const next = readinessBadgeState(report) === "ready" ? null : nextStepFailure(report);
  return (
    <div className={styles.checks}>
      {next ? (
        <div className={styles.next} role="status">
          <span className={styles.nextLabel}>Next step</span>
          <span>{next.remediation}</span>
        </div>
      ) : null}
      <ul className={styles.rows} aria-label="Readiness checks">
        {CHECK_ROWS.map(({ check: name, label, passNote }) => {
          const check = checkOf(report, name);
          if (!check) return null;
          return (
            <li key={name} className={styles.row} data-check={name} data-result={check.kind}>
              <div className={styles.rowHead}>
                <span className={styles.label}>{label}</span>
                <Badge>{RESULT_LABEL[check.kind] ?? check.kind}</Badge>
              </div>
              {check.kind === "pass" && passNote ? <p className={styles.note}>{passNote}</p> : null}
              {check.kind === "fail" ? (
                <>
                  <p className={styles.note}>{check.remediation}</p>
                  {check.detail ? (
                    <details className={styles.detail}>
                      <summary data-disclosure-trigger="">Show technical detail</summary>
                      <pre>{check.detail}</pre>
                    </details>
                  ) : null}
                </>
              ) : null}
              {check.kind === "skipped" ? <p className={styles.note}>{check.because}</p> : null}
              {name === "gitPresent" && report.gitAdvisory ? (
                <p className={styles.advisory} role="note">
                  {report.gitAdvisory}
                </p>
              ) : null}
            </li>
          );
        })}
      </ul>
    </div>
  );
}

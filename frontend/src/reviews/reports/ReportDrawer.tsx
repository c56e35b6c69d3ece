// One completed run's report: its summary and every finding it recorded, grouped by lens.
import { useEffect, useRef } from "react";
import { MarkdownContent } from "../../markdown/MarkdownContent";
import { useReviewsStore } from "../../stores/reviewsStore";
import { Icon } from "../../ui/Icon";
import { useDrawerEscape } from "../coverage/useDrawerEscape";
import { FindingRow } from "../FindingRow";
import {
  lensLabel,
  relativeTime,
  scopeDisplay,
  severityLabel,
  severityTone,
  worstSeverity,
  type Finding,
  type TriageAction,
} from "../../models/reviewModel";
import { counted, finishedAt, groupByLens, readRef, triggerText } from "./reportModel";
import styles from "./ReportDrawer.module.css";

export interface ReportDrawerProps {
  reviewId: string;
  onClose: () => void;
  /** Opens the code peek for a finding's locator. */
  onViewCode: (finding: Finding) => void;
  /** Opens the triage dialog for a finding. */
  onTriage: (finding: Finding, action: TriageAction) => void;
}

export function ReportDrawer({ reviewId, onClose, onViewCode, onTriage }: ReportDrawerProps) {
  const run = useReviewsStore((state) => state.reviews.find((review) => review.id === reviewId) ?? null);
  const allFindings = useReviewsStore((state) => state.findings);
  const taxonomy = useReviewsStore((state) => state.taxonomy);
  const drawer = useRef<HTMLDivElement>(null);
  useDrawerEscape(drawer, onClose);
  const found = run !== null;
  useEffect(() => {
    if (found) drawer.current?.focus();
  }, [found]);
  if (!run) return null;

  const scope = scopeDisplay(run.scope, taxonomy);
  const findings = allFindings.filter((finding) => finding.reviewId === run.id);
  const worst = worstSeverity(findings);
  const finished = relativeTime(finishedAt(run));
  const ref = readRef(run);
  const groups = groupByLens(findings);

  return (
    // A dialog, not an aside: a complementary landmark may not take the dialog role.
    <div
      ref={drawer}
      className={styles.drawer}
      role="dialog"
      data-testid="report-drawer"
      aria-label={`Report for ${scope.name}`}
      tabIndex={-1}
    >
      <header className={styles.head}>
        <div className={styles.heading}>
          <h2 className={styles.title}>{scope.name}</h2>
          <p className={styles.subtitle}>
            {scope.kind} · {run.lenses.map(lensLabel).join(", ")}
          </p>
        </div>
        <button type="button" className={styles.close} aria-label="Close report" title="Close (Esc)" onClick={onClose}>
          <Icon name="close" size="sm" color="inherit" />
        </button>
      </header>

      <div className={styles.chips}>
        <span className={styles.chip} data-tone={findings.length > 0 ? "error" : undefined}>
          {findings.length > 0 ? <span className={styles.dot} data-tone="error" aria-hidden="true" /> : null}
          {counted(findings.length, "finding", "findings")}
        </span>
        {worst ? <span className={styles.chip}>worst {severityLabel(worst)}</span> : null}
        {finished ? <span className={styles.chip}>finished {finished}</span> : null}
        {ref ? <span className={`${styles.chip} ${styles.mono}`}>read {ref}</span> : null}
        <span className={styles.chip}>{triggerText(run.trigger)}</span>
      </div>

      <div className={styles.body}>
        {run.report ? (
          <section className={styles.summary} aria-labelledby={`report-summary-${run.id}`}>
            <h3 id={`report-summary-${run.id}`} className={styles.sectionTitle}>
              Summary
              <span className={styles.generated}>generated {relativeTime(run.report.generatedAt)}</span>
            </h3>
            <MarkdownContent source={run.report.summary} compact />
          </section>
        ) : (
          <p className={styles.muted}>No summary was recorded for this run. Its findings are below.</p>
        )}

        {groups.length === 0 ? (
          <div className={styles.empty}>
            <p className={styles.emptyTitle}>No findings</p>
            <p className={styles.muted}>This run completed without surfacing anything.</p>
          </div>
        ) : (
          groups.map((group) => (
            <section
              key={group.lens}
              className={styles.group}
              aria-label={lensLabel(group.lens)}
              data-lens={group.lens}
            >
              <h3 className={styles.groupHead}>
                <span
                  className={styles.dot}
                  data-tone={group.worst ? severityTone(group.worst) : undefined}
                  aria-hidden="true"
                />
                <span className={styles.groupLens}>{lensLabel(group.lens)}</span>
                <span className={styles.groupCount}>{group.findings.length}</span>
                {group.worst ? <span className={styles.groupWorst}>worst: {severityLabel(group.worst)}</span> : null}
              </h3>
              <div className={styles.findings}>
                {group.findings.map((finding) => (
                  <FindingRow key={finding.id} finding={finding} onViewCode={onViewCode} onTriage={onTriage} />
                ))}
              </div>
            </section>
          ))
        )}
      </div>
    </div>
  );
}

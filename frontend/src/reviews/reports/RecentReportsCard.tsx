// The completed runs, newest first; each opens its report drawer.
import { useReviewsStore } from "../../stores/reviewsStore";
import { Icon } from "../../ui/Icon";
import { relativeTime, scopeDisplay } from "../../models/reviewModel";
import { LensChips } from "./LensChips";
import { completedRuns, counted, finishedAt } from "./reportModel";
import styles from "./reports.module.css";

export interface RecentReportsCardProps {
  /** The run whose report drawer is open, to mark its row. */
  openReportId: string | null;
  onOpenReport: (reviewId: string) => void;
}

export function RecentReportsCard({ openReportId, onOpenReport }: RecentReportsCardProps) {
  const reviews = useReviewsStore((state) => state.reviews);
  const findings = useReviewsStore((state) => state.findings);
  const taxonomy = useReviewsStore((state) => state.taxonomy);
  const runs = completedRuns(reviews);
  const findingCounts = new Map<string, number>();
  for (const finding of findings) findingCounts.set(finding.reviewId, (findingCounts.get(finding.reviewId) ?? 0) + 1);

  return (
    <section className={styles.card} aria-labelledby="reviews-section-recent-reports">
      <h2 id="reviews-section-recent-reports" className={styles.cardTitle}>
        <Icon name="file" size="sm" />
        Recent reports
        <span className={styles.count} aria-label={counted(runs.length, "completed review", "completed reviews")}>
          {runs.length}
        </span>
      </h2>
      {runs.length === 0 ? (
        <div className={styles.empty}>
          <p className={styles.emptyTitle}>No reports yet</p>
          <p className={styles.emptyHint}>Completed reviews land here newest-first.</p>
        </div>
      ) : (
        <ul className={styles.rows}>
          {runs.map((run) => {
            const scope = scopeDisplay(run.scope, taxonomy);
            const count = findingCounts.get(run.id) ?? 0;
            const open = run.id === openReportId;
            return (
              <li key={run.id} className={styles.reportItem} data-open={open ? "true" : undefined}>
                {/* The button spans the row under its content, so its name stays the short one the row is known by. */}
                <button
                  type="button"
                  className={styles.reportButton}
                  data-report={run.id}
                  aria-pressed={open}
                  aria-label={`Open the report for ${scope.name}`}
                  onClick={() => onOpenReport(run.id)}
                />
                <span className={styles.reportContent}>
                  <span className={styles.scope}>
                    <span className={styles.scopeName}>{scope.name}</span>
                    <span className={styles.scopeKind}>{scope.kind}</span>
                  </span>
                  <LensChips lenses={run.lenses} />
                  <span className={styles.findingCount} data-highlight={count > 0 ? "true" : undefined}>
                    {counted(count, "finding", "findings")}
                  </span>
                  <span className={styles.time}>{relativeTime(finishedAt(run))}</span>
                  <Icon name="chevron-r" size="sm" />
                </span>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

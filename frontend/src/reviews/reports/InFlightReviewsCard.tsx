// The runs that are pending or running, newest first.
import { useReviewsStore } from "../../stores/reviewsStore";
import { Icon } from "../../ui/Icon";
import { relativeTime, scopeDisplay, type Review } from "../../models/reviewModel";
import { LensChips } from "./LensChips";
import { inFlightRuns } from "./reportModel";
import styles from "./reports.module.css";

const STATUS_LABELS: Record<string, string> = { running: "Running", pending: "Pending" };

export function InFlightReviewsCard() {
  const reviews = useReviewsStore((state) => state.reviews);
  const taxonomy = useReviewsStore((state) => state.taxonomy);
  const runs = inFlightRuns(reviews);
  return (
    <section className={styles.card} aria-labelledby="reviews-section-in-flight">
      <h2 id="reviews-section-in-flight" className={styles.cardTitle}>
        <Icon name="pending" size="sm" />
        In-flight reviews
        <span className={styles.count}>{runs.length}</span>
      </h2>
      {runs.length === 0 ? (
        <div className={styles.empty}>
          <p className={styles.emptyTitle}>No reviews are running</p>
          <p className={styles.emptyHint}>Reviews you kick off will show their live progress here.</p>
        </div>
      ) : (
        <ul className={styles.rows}>
          {runs.map((run) => {
            const scope = scopeDisplay(run.scope, taxonomy);
            return (
              <li key={run.id} className={styles.row} data-review={run.id}>
                <span className={styles.scope}>
                  <span className={styles.scopeName}>{scope.name}</span>
                  <span className={styles.scopeKind}>{scope.kind}</span>
                </span>
                <LensChips lenses={run.lenses} />
                <StatusPill status={run.status} />
                <span className={styles.time}>{relativeTime(run.startedAt || run.createdAt)}</span>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

function StatusPill({ status }: { status: Review["status"] }) {
  return (
    <span className={styles.status} data-status={status}>
      {status === "running" ? <span className={styles.pulse} aria-hidden="true" /> : null}
      {STATUS_LABELS[status] ?? status}
    </span>
  );
}

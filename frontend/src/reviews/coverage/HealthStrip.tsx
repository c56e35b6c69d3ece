// The five key figures over the review map: open findings, what needs attention, coverage,
// blind spots and what is going stale.
import type { ReactNode } from "react";
import type { HealthFigures } from "./coverageModel";
import styles from "./HealthStrip.module.css";

type TileTone = "alarm" | "warning" | undefined;

function Tile({ label, value, line, tone }: { label: string; value: ReactNode; line: string; tone?: TileTone }) {
  return (
    <div className={styles.tile} data-tone={tone}>
      <span className={styles.label}>{label}</span>
      <span className={styles.value}>{value}</span>
      <span className={styles.line}>{line}</span>
    </div>
  );
}

/** Where the open findings stand; before the map exists, what the runs have done so far. */
export function openLine(figures: HealthFigures): string {
  if (!figures.mapBuilt) {
    // Runs and their findings need no map: only a project with none has run no review.
    const done = figures.completedReviews;
    if (done > 0) return `from ${done} completed ${done === 1 ? "review" : "reviews"} · areas not mapped yet`;
    return figures.anyReviewRecord ? "no review completed yet" : "no reviews run yet";
  }
  const outside = figures.unmappedOpen > 0 ? ` · ${figures.unmappedOpen} outside mapped areas` : "";
  return `across ${figures.areasWithOpen} of ${figures.activeAreas} areas${outside}`;
}

export function HealthStrip({ figures }: { figures: HealthFigures }) {
  const urgent = figures.critical + figures.high;
  const percent = figures.coveragePercent;
  const anyApplicable = figures.applicable > 0;
  return (
    <section className={styles.strip} aria-label="Review health summary" data-testid="review-health-strip">
      <Tile label="Open findings" value={figures.open} line={openLine(figures)} />
      <Tile
        label="Needs attention"
        tone={urgent > 0 ? "alarm" : undefined}
        value={
          urgent > 0 ? (
            <span className={styles.pair}>
              <span>
                {figures.critical} <span className={styles.mark}>crit</span>
              </span>
              <span>
                {figures.high} <span className={styles.mark}>high</span>
              </span>
            </span>
          ) : (
            "—"
          )
        }
        line={urgent > 0 ? "critical & high, still open" : "nothing critical or high open"}
      />
      <Tile
        label="Coverage"
        value={
          percent === null ? (
            "—"
          ) : (
            <span className={styles.coverage}>
              {percent}%
              <span className={styles.bar} role="presentation">
                <span className={styles.fill} style={{ width: `${percent}%` }} />
              </span>
            </span>
          )
        }
        line={percent === null ? "map not built yet" : `${figures.reviewed} of ${figures.applicable} cells reviewed`}
      />
      <Tile label="Blind spots" value={anyApplicable ? figures.blindSpots : "—"} line={anyApplicable ? "cells never reviewed" : "map not built yet"} />
      <Tile
        label="Going stale"
        tone={figures.goingStale > 0 ? "warning" : undefined}
        value={figures.goingStale}
        line={figures.mapBuilt ? "past the 30-day mark" : "nothing to age yet"}
      />
    </section>
  );
}

/** The strip's placeholder while the first load runs. */
export function HealthStripSkeleton() {
  return (
    <div className={styles.strip} aria-hidden="true">
      {[0, 1, 2, 3, 4].map((index) => (
        <div key={index} className={styles.tile}>
          <span className={`skeleton-block ${styles.skeletonLabel}`} />
          <span className={`skeleton-block ${styles.skeletonValue}`} />
        </div>
      ))}
    </div>
  );
}

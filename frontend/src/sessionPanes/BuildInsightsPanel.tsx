// The right column of a build tab: the places where the build's insights and touched files will show.
import { Icon } from "../ui/Icon";
import styles from "./InsightsPanel.module.css";

export function BuildInsightsPanel({ buildId }: { buildId: string }) {
  return (
    <aside className={styles.panel} aria-label="Build insights" data-build-id={buildId} data-recording-allow="">
      <div className={styles.header}>
        <h2 className={styles.heading}>INSIGHTS</h2>
      </div>
      <div className={styles.list}>
        <section className={styles.placeholder} aria-label="Insight stream">
          <h3 className={styles.groupHeading}>Stream</h3>
          <div className={styles.empty}>
            <Icon name="run" size="md" />
            <p>Insights will appear here as the build works.</p>
          </div>
        </section>
        <section className={styles.placeholder} aria-label="Files touched and patterns">
          <h3 className={styles.groupHeading}>Files and patterns</h3>
          <div className={styles.empty}>
            <Icon name="file" size="md" />
            <p>Touched files and patterns will be listed here.</p>
          </div>
        </section>
      </div>
    </aside>
  );
}

// A quiet note that the shown content is older than what the agent has written.
import styles from "./StaleBadge.module.css";

export function StaleBadge({ visible }: { visible: boolean }) {
  if (!visible) return null;
  return (
    <span className={styles.badge} role="status" data-testid="stale-badge">
      Showing older content — refreshing
    </span>
  );
}

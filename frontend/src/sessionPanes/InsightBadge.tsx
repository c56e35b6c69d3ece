// The kind of an insight as a small coloured label.
import { badgeOf, type InsightKind } from "./insights";
import styles from "./InsightBadge.module.css";

export function InsightBadge({ kind }: { kind: InsightKind }) {
  return (
    <span className={styles.badge} data-kind={kind}>
      {badgeOf(kind)}
    </span>
  );
}

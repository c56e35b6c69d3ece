// The lenses of a run as small chips, each with its icon and label.
import { Icon } from "../../ui/Icon";
import { lensIcon, lensLabel } from "../../models/reviewModel";
import styles from "./reports.module.css";

export function LensChips({ lenses }: { lenses: readonly string[] }) {
  return (
    <span className={styles.lensChips}>
      {lenses.map((lens) => (
        <span key={lens} className={styles.lensChip}>
          <Icon name={lensIcon(lens)} size="sm" color="inherit" />
          {lensLabel(lens)}
        </span>
      ))}
    </span>
  );
}

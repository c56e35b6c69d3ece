// The bar over the table while items are selected: how many, and what to do with all of them.
import { Button } from "../ui/Button";
import styles from "./BacklogView.module.css";

/** Starting makes a task and an agent per item, so one run starts at most this many. */
export const BULK_START_LIMIT = 10;
export const BULK_START_LIMIT_TEXT = "Start is limited to 10 items at a time.";

export interface BacklogBulkBarProps {
  count: number;
  onClearSelection: () => void;
  onDelete: () => void;
  onStart: () => void;
}

export function BacklogBulkBar({ count, onClearSelection, onDelete, onStart }: BacklogBulkBarProps) {
  const idle = count === 0;
  const overLimit = count > BULK_START_LIMIT;
  // Idle, the bar stays in the layout unseen and out of reach, so its place is kept before the first tick.
  return (
    <section
      className={styles.bulkBar}
      aria-label="Bulk actions"
      data-idle={idle ? "true" : undefined}
      aria-hidden={idle ? true : undefined}
      inert={idle}
    >
      <span className={styles.bulkCount}>{count} selected</span>
      <button type="button" className={styles.link} onClick={onClearSelection}>
        Clear selection
      </button>
      {overLimit ? (
        <span role="alert" className={styles.bulkLimit}>
          {BULK_START_LIMIT_TEXT}
        </span>
      ) : null}
      <span className={styles.bulkActions}>
        <Button variant="ghost" size="sm" onClick={onDelete}>
          Delete
        </Button>
        <Button size="sm" disabled={overLimit} title={overLimit ? BULK_START_LIMIT_TEXT : undefined} onClick={onStart}>
          Start
        </Button>
      </span>
    </section>
  );
}

// The scope amendments made while a stage ran, folded under a count.
import { useId, useState } from "react";
import type { TaskEvent } from "../tasks/types";
import { amendments, amendmentsTitle } from "./amendments";
import styles from "./banners.module.css";

export function AmendmentsBanner({ events }: { events: readonly TaskEvent[] | null | undefined }) {
  const [open, setOpen] = useState(false);
  const listId = useId();
  const rows = amendments(events);
  if (rows.length === 0) return null;
  return (
    <div className={styles.banner} role="status" data-testid="amendments-banner">
      <div className={styles.text}>
        <div className={styles.row}>
          <strong className={styles.title}>{amendmentsTitle(rows.length)}</strong>
          <button
            type="button"
            className={styles.toggle}
            aria-expanded={open}
            aria-controls={listId}
            onClick={() => setOpen(!open)}
          >
            {open ? "Hide" : "Show all"}
          </button>
        </div>
        {open ? (
          <ul id={listId} className={styles.list}>
            {rows.map((row, index) => (
              <li key={`${row.timestamp}-${index}`}>
                <span className={styles.mono}>{row.timestamp}</span> {row.actor}: {row.summary}
                {row.during ? ` during ${row.during}` : ""}
              </li>
            ))}
          </ul>
        ) : null}
      </div>
    </div>
  );
}

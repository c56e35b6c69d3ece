// What the start-scoping use tells the builder: a task is made and the item stays, and which
// of the item's facts travel into the task.
import type { BacklogItem } from "../stores/backlogStore";
import styles from "./NewTaskDialog.module.css";

const text = (value: unknown): string | null => (typeof value === "string" && value.trim() !== "" ? value : null);
const labelsOf = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((label): label is string => typeof label === "string" && label !== "") : [];

export const SCOPING_NOTE =
  "This creates a real task and starts the scope agent. The original backlog item is preserved with a Scoping badge.";

export function ScopingContext({ item }: { item: BacklogItem }) {
  const epic = text(item.epic);
  const module = text(item.module);
  const labels = labelsOf(item.labels);
  return (
    <section className={styles.context} aria-label="Context that will be embedded">
      <h3 className={styles.contextHeading}>Context that will be embedded</h3>
      <ul className={styles.contextList}>
        {epic ? <li>Epic: {epic}</li> : null}
        {module ? <li>Module: {module}</li> : null}
        {labels.length > 0 ? <li>Labels: {labels.join(", ")}</li> : null}
        <li>Original paste (preserved verbatim)</li>
      </ul>
    </section>
  );
}

// A reference the inspect panel shows (a dependency or a possible duplicate): an item reference
// selects that item, a task reference opens its tab, an unknown one is plain text.
import { useBacklogStore } from "../stores/backlogStore";
import { Icon } from "../ui/Icon";
import type { Reference } from "./backlogTable";
import { openTaskTab } from "./itemActions";
import styles from "./BacklogInspectPanel.module.css";

export function ReferenceLink({ reference }: { reference: Reference }) {
  if (reference.kind === "unknown") return <span className={styles.unknown}>{`${reference.id} (unknown)`}</span>;
  const follow = () =>
    reference.kind === "item" ? useBacklogStore.getState().setSelectedItem(reference.id) : openTaskTab(reference.id);
  return (
    <button type="button" className={styles.link} title={reference.id} onClick={follow}>
      {reference.name}
    </button>
  );
}

export function ReferenceChip({ reference, onRemove }: { reference: Reference; onRemove: () => void }) {
  return (
    <span className={styles.chip} data-kind={reference.kind}>
      <ReferenceLink reference={reference} />
      <button
        type="button"
        className={styles.chipRemove}
        aria-label={`Remove dependency ${reference.name}`}
        onClick={onRemove}
      >
        <Icon name="close" size="sm" color="inherit" />
      </button>
    </span>
  );
}

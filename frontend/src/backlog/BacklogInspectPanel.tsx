// The inspect panel beside the backlog table: one item's fields, each saved as the builder
// leaves it. A save the back end refuses puts the stored value back and says why in a toast.
import { useRef } from "react";
import { useBacklogStore, type BacklogItem } from "../stores/backlogStore";
import { useTaskStore } from "../stores/taskStore";
import { Icon } from "../ui/Icon";
import { GroomedFields, type InspectSuggestions } from "./InspectFields";
import { InspectFooter } from "./InspectFooter";
import { inspectView } from "./inspectPanelModel";
import { openTaskTab } from "./itemActions";
import { useEscapeReturnsToRow } from "./useEscapeReturnsToRow";
import { useTextFieldEdit } from "./useInspectEdits";
import { useItemDialogs } from "./useItemDialogs";
import styles from "./BacklogInspectPanel.module.css";

export interface BacklogInspectPanelProps extends InspectSuggestions {
  item: BacklogItem;
  onClose: () => void;
}

function CapturedIdea({ item }: { item: BacklogItem }) {
  const rawText = useTextFieldEdit(item, "rawText", "raw");
  return (
    <label className={styles.field}>
      <span className={styles.label}>Captured idea</span>
      <textarea
        className={styles.rawText}
        spellCheck={false}
        rows={4}
        value={rawText.value}
        onChange={(event) => rawText.setValue(event.target.value)}
        onBlur={() => void rawText.save()}
      />
    </label>
  );
}

function Grooming() {
  return (
    <div className={styles.grooming} role="status">
      <p className={styles.groomingTitle}>Grooming this idea…</p>
      <p className={styles.muted}>Title, type, labels are being suggested.</p>
    </div>
  );
}

function PromotedNote({ taskId, apart }: { taskId: string; apart: boolean }) {
  return (
    <p className={styles.promoted}>
      Promoted to{" "}
      <button type="button" className={styles.idLink} onClick={() => openTaskTab(taskId)}>
        {taskId}
      </button>
      {apart ? " · edits here do not affect the task" : null}
    </p>
  );
}

export function BacklogInspectPanel({ item, onClose, ...suggestions }: BacklogInspectPanelProps) {
  const items = useBacklogStore((s) => s.items);
  const tasks = useTaskStore((s) => s.tasks);
  const dialogs = useItemDialogs();
  const panel = useRef<HTMLElement>(null);
  useEscapeReturnsToRow(panel, item.id, onClose);
  const view = inspectView(item, items, tasks);

  return (
    <aside ref={panel} className={styles.panel} aria-label="Inspect backlog item">
      <header className={styles.header}>
        <h2 className={styles.heading}>Inspect</h2>
        <span className={styles.id}>{item.id}</span>
        <button type="button" className={styles.close} aria-label="Close inspect panel" onClick={onClose}>
          <Icon name="close" size="sm" color="inherit" />
        </button>
      </header>

      <div className={styles.body}>
        <CapturedIdea item={item} />
        {view.groomingInProgress ? <Grooming /> : <GroomedFields item={item} view={view} suggestions={suggestions} />}
        {view.promotedTaskId ? <PromotedNote taskId={view.promotedTaskId} apart={view.promotedApart} /> : null}
      </div>

      <InspectFooter item={item} view={view} dialogs={dialogs} />
      {dialogs.element}
    </aside>
  );
}

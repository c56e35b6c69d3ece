// The table of memory entries: one selectable row per entry, with a context menu.
import { useState, type KeyboardEvent, type MouseEvent } from "react";
import { openTaskTab } from "../backlog/itemActions";
import { copyToClipboard } from "../app/copyToClipboard";
import { errorText } from "../commands/errors";
import { useMemoryStore } from "../stores/memoryStore";
import { useTaskStore } from "../stores/taskStore";
import { addToast } from "../stores/toastStore";
import { ContextMenu, type ContextMenuItem } from "../ui/ContextMenu";
import { ageText, feedbackTotal, hasFeedback, type MemoryEntry } from "./memoryModel";
import styles from "./MemoryEntryTable.module.css";

/** The source task as a button that opens it when the task store knows it, else its id. */
export function SourceTask({ taskId }: { taskId: string }) {
  const task = useTaskStore((s) => (taskId ? s.tasks[taskId] : undefined));
  if (!taskId) return <span className={styles.muted}>—</span>;
  if (!task) return <span className={styles.mono}>{taskId}</span>;
  return (
    <button
      type="button"
      className={styles.source}
      onClick={(event) => {
        event.stopPropagation();
        openTaskTab(taskId);
      }}
      onKeyDown={(event) => event.stopPropagation()}
    >
      {task.title || taskId}
    </button>
  );
}

function EntryRow({ entry, selected, onMenu }: { entry: MemoryEntry; selected: boolean; onMenu: (entry: MemoryEntry, event: MouseEvent) => void }) {
  const select = () => useMemoryStore.getState().selectEntry(entry.id);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      select();
    }
  };
  const feedback = hasFeedback(entry);
  return (
    <tr
      className={styles.row}
      data-testid="memory-entry-row"
      data-entry-id={entry.id}
      data-archived={entry.archived ? "true" : undefined}
      tabIndex={0}
      aria-current={selected ? "true" : undefined}
      onClick={select}
      onKeyDown={onKeyDown}
      onContextMenu={(event) => {
        event.preventDefault();
        onMenu(entry, event);
      }}
    >
      <td className={styles.mono}>{Number(entry.importance).toFixed(2)}</td>
      <td className={styles.summary}>
        {entry.summary ? entry.summary : <em className={styles.muted}>untitled</em>}
        {entry.supersededBy ? (
          <span className={styles.tag} title="Replaced by a successor entry">
            replaced
          </span>
        ) : null}
      </td>
      <td className={styles.mono} title={entry.createdAt}>
        {ageText(entry.createdAt) ?? ""}
      </td>
      <td className={styles.mono} title={entry.updatedAt}>
        {ageText(entry.updatedAt) ?? ""}
      </td>
      <td className={styles.mono} title={entry.lastUsedAt ?? "never"}>
        {ageText(entry.lastUsedAt) ?? "—"}
      </td>
      <td className={styles.numeric}>{entry.useCount ?? 0}</td>
      <td
        className={styles.numeric}
        title={feedback ? `helpful ${entry.helpfulCount ?? 0}, noise ${entry.noiseCount ?? 0}, misleading ${entry.misleadingCount ?? 0}` : "No feedback yet"}
      >
        {feedback ? `${entry.helpfulCount ?? 0}/${feedbackTotal(entry)}` : "—"}
      </td>
      <td>
        <SourceTask taskId={entry.sourceTaskId} />
      </td>
    </tr>
  );
}

export function MemoryEntryTable({ entries }: { entries: readonly MemoryEntry[] }) {
  const selectedId = useMemoryStore((s) => s.selectedEntryId);
  const [menu, setMenu] = useState<{ entry: MemoryEntry; x: number; y: number } | null>(null);

  const items = (entry: MemoryEntry): ContextMenuItem[] => [
    { label: "Edit", icon: "edit", onClick: () => useMemoryStore.getState().selectEntry(entry.id) },
    { label: "Copy entry id", icon: "copy", onClick: () => void copyToClipboard(entry.id, "Entry id copied") },
    ...(entry.archived
      ? []
      : [
          {
            label: "Archive",
            icon: "trash",
            variant: "danger",
            separatorBefore: true,
            onClick: () => void useMemoryStore.getState().archiveEntry(entry.id).catch((error) => addToast(errorText(error) ?? "Archive failed", "error")),
          } satisfies ContextMenuItem,
        ]),
  ];

  return (
    <>
      <table className={styles.table}>
        <thead>
          <tr>
            <th>Importance</th>
            <th>Summary</th>
            <th>Created</th>
            <th>Updated</th>
            <th>Last used</th>
            <th className={styles.numeric}>Uses</th>
            <th className={styles.numeric}>Helpful</th>
            <th>Source</th>
          </tr>
        </thead>
        <tbody>
          {entries.map((entry) => (
            <EntryRow key={entry.id} entry={entry} selected={entry.id === selectedId} onMenu={(target, event) => setMenu({ entry: target, x: event.clientX, y: event.clientY })} />
          ))}
        </tbody>
      </table>
      {menu ? <ContextMenu items={items(menu.entry)} position={{ x: menu.x, y: menu.y }} onClose={() => setMenu(null)} /> : null}
    </>
  );
}

// The table of memory entries: one selectable row per entry, with a context menu.
import { useCallback, useState, type KeyboardEvent, type MouseEvent } from "react";
import { openTaskTab } from "../backlog/itemActions";
import { copyToClipboard } from "../notices/copyToClipboard";
import { errorText } from "../commands/errors";
import { useMemoryStore } from "../stores/memoryStore";
import { useTaskStore } from "../stores/taskStore";
import { addToast } from "../stores/toastStore";
import { ContextMenu, type ContextMenuItem } from "../ui/ContextMenu";
import { WindowedRows, type GapProps } from "../ui/WindowedRows";
import { ageText, feedbackTotal, hasFeedback, type MemoryEntry } from "../models/memoryModel";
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

/** Importance, summary (the rest), created, updated, last used, uses, helpful, source. */
const COLUMN_WIDTHS = ["88px", undefined, "84px", "84px", "84px", "52px", "68px", "140px"];
const COLUMNS = COLUMN_WIDTHS.length;

interface EntryRowProps {
  entry: MemoryEntry;
  /** The row's place in the whole table, the header row being the first. */
  rowIndex: number;
  selected: boolean;
  onMenu: (entry: MemoryEntry, event: MouseEvent) => void;
}

function EntryRow({ entry, rowIndex, selected, onMenu }: EntryRowProps) {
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
      aria-rowindex={rowIndex}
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
      <td className={styles.summary} title={entry.summary || undefined}>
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
        title={
          feedback
            ? `helpful ${entry.helpfulCount ?? 0}, noise ${entry.noiseCount ?? 0}, misleading ${entry.misleadingCount ?? 0}`
            : "No feedback yet"
        }
      >
        {feedback ? `${entry.helpfulCount ?? 0}/${feedbackTotal(entry)}` : "—"}
      </td>
      <td>
        <SourceTask taskId={entry.sourceTaskId} />
      </td>
    </tr>
  );
}

const entryKey = (entry: MemoryEntry) => entry.id;

/** A table body holds rows only: the rows left out are stood for by one empty row of their height. */
function EntryGap(gap: GapProps) {
  return (
    <tr {...gap}>
      <td colSpan={COLUMNS} className={styles.gapCell} />
    </tr>
  );
}

export function MemoryEntryTable({ entries }: { entries: readonly MemoryEntry[] }) {
  const selectedId = useMemoryStore((s) => s.selectedEntryId);
  const [menu, setMenu] = useState<{ entry: MemoryEntry; x: number; y: number } | null>(null);
  const openMenu = useCallback(
    (target: MemoryEntry, event: MouseEvent) => setMenu({ entry: target, x: event.clientX, y: event.clientY }),
    [],
  );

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
            onClick: () =>
              void useMemoryStore
                .getState()
                .archiveEntry(entry.id)
                .catch((error) => addToast(errorText(error) ?? "Archive failed", "error")),
          } satisfies ContextMenuItem,
        ]),
  ];

  return (
    <>
      {/* Only the rows near the visible part are in the page, so the table states its whole size and each row its place. */}
      <table className={styles.table} aria-rowcount={entries.length + 1}>
        <colgroup>
          {COLUMN_WIDTHS.map((width, index) => (
            <col key={index} style={width ? { width } : undefined} />
          ))}
        </colgroup>
        <thead>
          <tr aria-rowindex={1}>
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
        <WindowedRows
          as="tbody"
          items={entries}
          rowKey={entryKey}
          renderGap={EntryGap}
          renderRow={(entry, index) => (
            <EntryRow entry={entry} rowIndex={index + 2} selected={entry.id === selectedId} onMenu={openMenu} />
          )}
        />
      </table>
      {menu ? (
        <ContextMenu items={items(menu.entry)} position={{ x: menu.x, y: menu.y }} onClose={() => setMenu(null)} />
      ) : null}
    </>
  );
}

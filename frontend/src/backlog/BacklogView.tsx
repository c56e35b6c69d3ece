// The backlog tab: every idea not yet a task, filtered, searched and grouped, with a bulk
// selection and the inspect panel of the chosen item beside the table.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { useBacklogStore, type BacklogItem } from "../stores/backlogStore";
import { Button } from "../ui/Button";
import { DisclosureArrow } from "../ui/disclosure";
import { WindowedRows } from "../ui/WindowedRows";
import { BacklogBulkBar } from "./BacklogBulkBar";
import { BacklogFilterBar } from "./BacklogFilterBar";
import { BacklogInspectPanel } from "./BacklogInspectPanel";
import { BacklogRow } from "./BacklogRow";
import {
  buildBacklogTable,
  filterChoices,
  filtersActive,
  heading,
  lineKey,
  tableLines,
  type BacklogGroup,
  type TableLine,
} from "./backlogTable";
import { settingsOf, useBacklogViewStore } from "./backlogViewStore";
import { BulkDeleteBacklogDialog, BulkStartBacklogDialog } from "./BulkBacklogDialogs";
import { CaptureIdeaDialog } from "./CaptureIdeaDialog";
import { useItemDialogs } from "./useItemDialogs";
import styles from "./BacklogView.module.css";

const COLUMNS = ["Title", "Type", "Epic", "Module", "Size", "Labels", "Age"];
const AGE_TICK_MS = 60_000;

/** The clock the age column reads, moved on once a minute. */
function useMinuteClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), AGE_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  return now;
}

export function BacklogView() {
  const itemMap = useBacklogStore((s) => s.items);
  const selectedItemId = useBacklogStore((s) => s.selectedItemId);
  const viewState = useBacklogViewStore();
  // The same object until a setting changes, so what is built from the settings is built again only then.
  const settings = useBacklogViewStore(useShallow(settingsOf));
  const now = useMinuteClock();
  const dialogs = useItemDialogs();
  const [capturing, setCapturing] = useState(false);
  const [bulk, setBulk] = useState<"delete" | "start" | null>(null);
  const [checked, setChecked] = useState<ReadonlySet<string>>(() => new Set());

  const all = useMemo(
    () => Object.values(itemMap).filter((item): item is BacklogItem => item !== undefined),
    [itemMap],
  );
  // Built once per change of the items or the settings, so a key typed in the search costs one pass over the items.
  const table = useMemo(() => buildBacklogTable(all, settings), [all, settings]);
  const lines = useMemo(
    () => tableLines(table.groups, settings.groupBy, settings.collapsedGroups),
    [table, settings.groupBy, settings.collapsedGroups],
  );
  const choices = useMemo(() => filterChoices(all), [all]);
  const rowIds = table.rows.map((item) => item.id);
  const rowKey = rowIds.join("\n");

  // A selection holds only rows that are still shown.
  useEffect(() => {
    const shown = new Set(rowKey.split("\n"));
    setChecked((current) => {
      const kept = new Set([...current].filter((id) => shown.has(id)));
      return kept.size === current.size ? current : kept;
    });
  }, [rowKey]);

  const select = (id: string | null) => useBacklogStore.getState().setSelectedItem(id);
  const toggleChecked = useCallback(
    (id: string) =>
      setChecked((current) => {
        const next = new Set(current);
        if (next.has(id)) next.delete(id);
        else next.add(id);
        return next;
      }),
    [],
  );
  const allChecked = rowIds.length > 0 && rowIds.every((id) => checked.has(id));
  const someChecked = !allChecked && rowIds.some((id) => checked.has(id));
  const checkedItems = table.rows.filter((item) => checked.has(item.id));
  const selectedItem = selectedItemId ? itemMap[selectedItemId] : undefined;
  const active = filtersActive(settings);

  return (
    <div className={styles.view} data-testid="backlog-view">
      <div className={styles.main}>
        <header className={styles.headingRow}>
          <h1 className={styles.heading}>{heading(table.shownCount)}</h1>
          <Button size="sm" onClick={() => setCapturing(true)}>
            Capture idea
          </Button>
        </header>

        {/* The bulk bar takes the filter bar's place rather than a row of its own: a bar that pushed
            the table down on the first tick would put a quick second tick on the wrong row. */}
        <div className={styles.barSlot}>
          {all.length > 0 ? (
            <div
              className={styles.barLayer}
              data-covered={checked.size > 0 ? "true" : undefined}
              inert={checked.size > 0}
            >
              <BacklogFilterBar settings={settings} choices={choices} promotedCount={table.promotedCount} />
            </div>
          ) : null}
          <BacklogBulkBar
            count={checked.size}
            onClearSelection={() => setChecked(new Set())}
            onDelete={() => setBulk("delete")}
            onStart={() => setBulk("start")}
          />
        </div>

        {table.shownCount === 0 ? (
          <div className={styles.empty}>
            <p className={styles.emptyTitle}>Nothing in the backlog yet.</p>
            <p className={styles.emptyText}>
              Drop in any rough idea — the groomer cleans it up and classifies it for you.
            </p>
            <Button onClick={() => setCapturing(true)}>Capture an idea</Button>
          </div>
        ) : table.rows.length === 0 ? (
          <div className={styles.empty}>
            <p className={styles.emptyTitle}>No items match these filters.</p>
            <Button variant="secondary" onClick={viewState.clearFilters}>
              Clear filters
            </Button>
          </div>
        ) : (
          // Only the rows near the visible part are in the page, so the table states its whole size and each row its place.
          <div role="table" aria-label="Backlog items" aria-rowcount={lines.length + 1} className={styles.table}>
            <div role="rowgroup">
              <div role="row" aria-rowindex={1} className={styles.headerRow}>
                <span role="columnheader" className={styles.checkCell}>
                  <input
                    type="checkbox"
                    aria-label="Select all visible items"
                    checked={allChecked}
                    ref={(box) => {
                      if (box) box.indeterminate = someChecked;
                    }}
                    aria-checked={someChecked ? "mixed" : allChecked}
                    onChange={() => setChecked(allChecked ? new Set() : new Set(rowIds))}
                  />
                </span>
                <span role="columnheader" className={styles.iconCell}>
                  <span className={styles.visuallyHidden}>Grooming</span>
                </span>
                {COLUMNS.map((column) => (
                  <span key={column} role="columnheader" className={styles.columnHeader}>
                    {column}
                  </span>
                ))}
              </div>
            </div>
            <WindowedRows
              role="rowgroup"
              className={styles.rows}
              items={lines}
              rowKey={lineKey}
              renderRow={(line: TableLine, index: number) =>
                line.kind === "group" ? (
                  <GroupRow
                    group={line.group}
                    collapsed={line.collapsed}
                    rowIndex={index + FIRST_BODY_ROW_INDEX}
                    onToggle={() => viewState.toggleGroup(line.group.key)}
                  />
                ) : (
                  <BacklogRow
                    item={line.item}
                    rowIndex={index + FIRST_BODY_ROW_INDEX}
                    current={line.item.id === selectedItemId}
                    checked={checked.has(line.item.id)}
                    now={now}
                    onToggleChecked={toggleChecked}
                    onSelect={select}
                    onMenu={dialogs.openMenu}
                  />
                )
              }
            />
          </div>
        )}

        {active && table.rows.length > 0 ? (
          <footer className={styles.filterFooter}>
            <span>Filters active</span>
            <button type="button" className={styles.link} onClick={viewState.clearFilters}>
              Clear
            </button>
          </footer>
        ) : null}
      </div>

      {selectedItem ? (
        <BacklogInspectPanel
          key={selectedItem.id}
          item={selectedItem}
          epicSuggestions={choices.epics}
          moduleSuggestions={choices.modules}
          labelSuggestions={choices.labels}
          onClose={() => select(null)}
        />
      ) : null}

      <CaptureIdeaDialog open={capturing} onClose={() => setCapturing(false)} />
      <BulkDeleteBacklogDialog
        open={bulk === "delete"}
        items={checkedItems}
        onClose={() => setBulk(null)}
        onComplete={(failed) => setChecked(new Set(failed))}
      />
      <BulkStartBacklogDialog
        open={bulk === "start"}
        items={checkedItems}
        onClose={() => setBulk(null)}
        onComplete={(failed) => setChecked(new Set(failed))}
      />
      {dialogs.element}
    </div>
  );
}

/** The header row is the first; the body's rows are counted from the one after it. */
const FIRST_BODY_ROW_INDEX = 2;

interface GroupRowProps {
  group: BacklogGroup;
  collapsed: boolean;
  rowIndex: number;
  onToggle: () => void;
}

function GroupRow({ group, collapsed, rowIndex, onToggle }: GroupRowProps) {
  return (
    <div role="row" aria-rowindex={rowIndex} className={styles.groupRow}>
      <span role="cell" className={styles.groupCell}>
        <button
          type="button"
          className={styles.groupButton}
          data-disclosure-trigger=""
          aria-expanded={!collapsed}
          onClick={onToggle}
        >
          <DisclosureArrow open={!collapsed} />
          <span>{group.label}</span>
          <span className={styles.groupCount}>· {group.items.length}</span>
        </button>
      </span>
    </div>
  );
}

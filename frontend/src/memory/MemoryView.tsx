// The memory tab: the project memory that agents record, with its health, alerts,
// filters and entries, behind a lock until the project has completed a few tasks.
import { useEffect, useMemo, useRef, useState } from "react";
import { useBackendEvent } from "../events/useBackendEvent";
import { useAppStore } from "../stores/appStore";
import { useMemoryStore } from "../stores/memoryStore";
import { useTaskStore } from "../stores/taskStore";
import { Icon } from "../ui/Icon";
import { MemoryAlerts } from "./MemoryAlerts";
import { MemoryEntryTable } from "./MemoryEntryTable";
import { MemoryHealthHeader } from "./MemoryHealthHeader";
import { MemoryInspectPanel } from "./MemoryInspectPanel";
import { MemoryLockCard } from "./MemoryLockCard";
import {
  categoryCounts,
  filterEntries,
  MEMORY_CATEGORIES,
  SORT_ORDERS,
  sortEntries,
  type MemoryEntry,
  type SortOrder,
} from "../models/memoryModel";
import { memoryScreen } from "./memoryScreen";
import { countCompletedTasks } from "./unlock";
import styles from "./MemoryView.module.css";

export const RECENT_READS_QUIET_MS = 300;

const NO_ENTRIES: Record<string, MemoryEntry> = {};

/** The stored entries when they are the open project's; none while another project's are held. */
function useOpenProjectEntries(): { entries: Record<string, MemoryEntry>; stale: boolean } {
  const projectPath = useAppStore((s) => s.projectPath);
  const stale = useMemoryStore((s) => s.project !== projectPath);
  const entries = useMemoryStore((s) => (s.project === projectPath ? s.entries : NO_ENTRIES));
  return { entries, stale };
}

function useMemoryEvents(): void {
  const readsTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const projectPath = useAppStore((s) => s.projectPath);
  const memory = () => useMemoryStore.getState();

  // Also on a project switch with the view open: the entries shown are the new project's.
  useEffect(() => {
    void useMemoryStore.getState().loadAll();
  }, [projectPath]);
  useEffect(
    () => () => {
      if (readsTimer.current !== null) clearTimeout(readsTimer.current);
    },
    [],
  );

  useBackendEvent("memory:entries-changed", () => void memory().loadAll());
  // The run store and the pending request follow the consolidation events at the
  // application root; the view only reloads what the agent may have learned.
  useBackendEvent("korvane:consolidation-finished", () => void memory().loadAll());
  useBackendEvent("memory:consolidated", () => void memory().refreshHealth());
  useBackendEvent("fs:korvane-changed", () => {
    if (readsTimer.current !== null) clearTimeout(readsTimer.current);
    readsTimer.current = setTimeout(() => {
      readsTimer.current = null;
      void memory().refreshRecentReads();
    }, RECENT_READS_QUIET_MS);
  });
}

function FullView() {
  const { entries: entriesById, stale } = useOpenProjectEntries();
  const loading = useMemoryStore((s) => s.loading) || stale;
  const error = useMemoryStore((s) => s.error);
  const showArchived = useMemoryStore((s) => s.showArchived);
  const selectedId = useMemoryStore((s) => s.selectedEntryId);
  const [search, setSearch] = useState("");
  const [minImportance, setMinImportance] = useState(0);
  const [order, setOrder] = useState<SortOrder>("importance");
  const [category, setCategory] = useState("all");

  const entries = useMemo(() => Object.values(entriesById), [entriesById]);
  const filtered = useMemo(() => filterEntries(entries, { search, minImportance }), [entries, search, minImportance]);
  const counts = useMemo(() => categoryCounts(filtered), [filtered]);
  // A chosen category that the filters empty gives way to All.
  const chosen = category !== "all" && (counts[category] ?? 0) === 0 ? "all" : category;
  useEffect(() => {
    if (chosen !== category) setCategory(chosen);
  }, [chosen, category]);
  const shown = useMemo(
    () => sortEntries(chosen === "all" ? filtered : filtered.filter((entry) => entry.category === chosen), order),
    [filtered, chosen, order],
  );
  const selected = selectedId !== null ? entriesById[selectedId] : undefined;
  const anyFilter = search.trim() !== "" || chosen !== "all" || minImportance > 0;
  const clearFilters = () => {
    setSearch("");
    setCategory("all");
    setMinImportance(0);
  };

  let list;
  if (entries.length === 0 && loading) list = <p className={styles.status}>Loading memory…</p>;
  else if (entries.length === 0)
    list = (
      <div className={styles.empty} data-testid="memory-empty-state">
        <Icon name="brain" size="lg" />
        <p className={styles.emptyTitle}>No memory yet</p>
        <p className={styles.status}>Memory accumulates as agents work through tasks.</p>
      </div>
    );
  else if (shown.length === 0)
    list = (
      <div className={styles.empty}>
        <p className={styles.status}>No entries match these filters.</p>
        {anyFilter ? (
          <button type="button" className={styles.link} onClick={clearFilters}>
            Clear filters
          </button>
        ) : null}
      </div>
    );
  else list = <MemoryEntryTable entries={shown} />;

  return (
    <div className={styles.view} data-testid="memory-view">
      <MemoryAlerts />
      <MemoryHealthHeader entries={entries} />
      <div className={styles.filters}>
        <label className={styles.filter}>
          <span className={styles.filterLabel}>Search</span>
          <input
            type="search"
            className={styles.search}
            placeholder="summary or content…"
            aria-label="Search memory entries"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
        </label>
        <label className={styles.filter}>
          <span className={styles.filterLabel}>Min importance · {minImportance.toFixed(2)}</span>
          <input
            type="range"
            className={styles.slider}
            min={0}
            max={1}
            step={0.05}
            value={minImportance}
            aria-label="Minimum importance"
            onChange={(event) => setMinImportance(Number(event.target.value))}
          />
        </label>
        <label className={styles.filter}>
          <span className={styles.filterLabel}>Sort</span>
          <select
            className={styles.select}
            aria-label="Sort order"
            value={order}
            onChange={(event) => setOrder(event.target.value as SortOrder)}
          >
            {SORT_ORDERS.map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </select>
        </label>
        <label className={styles.check}>
          <input
            type="checkbox"
            aria-label="Show archived"
            checked={showArchived}
            onChange={(event) => void useMemoryStore.getState().setShowArchived(event.target.checked)}
          />
          <span>Show archived</span>
        </label>
      </div>
      {error ? (
        <div className={styles.error} role="alert">
          <Icon name="warning" size="sm" color="error" />
          <span>{error}</span>
        </div>
      ) : null}
      <div className={styles.tabs} role="tablist" aria-label="Memory category">
        {[{ value: "all", label: "All" }, ...MEMORY_CATEGORIES.filter((c) => (counts[c.value] ?? 0) > 0)].map((tab) => (
          <button
            key={tab.value}
            type="button"
            role="tab"
            className={styles.tab}
            aria-selected={chosen === tab.value}
            onClick={() => setCategory(tab.value)}
          >
            {tab.label} ({counts[tab.value] ?? 0})
          </button>
        ))}
      </div>
      <div className={styles.body}>
        <div className={styles.list}>{list}</div>
        {selected ? <MemoryInspectPanel entry={selected} /> : null}
      </div>
    </div>
  );
}

export function MemoryView() {
  useMemoryEvents();
  const tasks = useTaskStore((s) => s.tasks);
  const tasksLoading = useTaskStore((s) => s.loading);
  const { entries, stale } = useOpenProjectEntries();
  const memoryLoading = useMemoryStore((s) => s.loading) || stale;
  const entryCount = Object.keys(entries).length;
  const completed = countCompletedTasks(tasks);
  const screen = memoryScreen({
    completedTasks: completed,
    tasksLoading,
    taskCount: Object.keys(tasks).length,
    memoryLoading,
    entryCount,
  });

  if (screen === "full") return <FullView />;
  return (
    <div className={styles.view}>
      <MemoryAlerts />
      <MemoryLockCard mode={screen} completed={completed} />
    </div>
  );
}

// The project memory: its entries, health, recent reads, consolidation state
// and the alerts (failed consolidations, memory files edited by hand), which the
// application root keeps current outside the memory view too.
import { create } from "zustand";
import { errorText } from "../commands/errors";
import {
  archiveMemoryEntry,
  detectExternalEdits,
  dismissConsolidationFailure,
  getConsolidationFailures,
  getMemoryHealth,
  getRecentMemoryReads,
  listMemoryEntries,
  resolveExternalEdit as resolveExternalEditCommand,
  retryConsolidationFailure,
  runConsolidation,
  supersedeMemoryEntry,
  updateMemoryEntry,
} from "../commands/api/knowledge";
import {
  RECENT_READS_LIMIT,
  type ConsolidationFailure,
  type MemoryEntry,
  type MemoryHealth,
  type PendingExternalEdit,
  type UsageRecord,
} from "../models/memoryModel";
import { useAppStore } from "./appStore";
import { useConsolidationRunStore } from "./consolidationRunStore";

/** What the application answers when no completed task waits for consolidation. */
export const NOTHING_TO_CONSOLIDATE = "No tasks to consolidate";

export interface EntryChange {
  id: string;
  summary?: string;
  content?: string;
  importance?: number;
}

export interface SuccessorDraft {
  oldId: string;
  summary: string;
  content: string;
  importance: number;
}

/** Whether a consolidation request started an agent, with the application's answer. */
export interface ConsolidationOutcome {
  started: boolean;
  message: string;
}

interface MemoryState {
  /** The project the entries, health and recent reads belong to (null before any load). */
  project: string | null;
  entries: Record<string, MemoryEntry>;
  selectedEntryId: string | null;
  showArchived: boolean;
  health: MemoryHealth | null;
  recentReads: UsageRecord[];
  loading: boolean;
  error: string | null;
  consolidationPending: boolean;
  failures: ConsolidationFailure[];
  pendingExternalEdits: PendingExternalEdit[];
  loadAll: () => Promise<void>;
  refreshHealth: () => Promise<void>;
  refreshRecentReads: () => Promise<void>;
  refreshFailures: () => Promise<void>;
  refreshPendingExternalEdits: () => Promise<void>;
  selectEntry: (id: string | null) => void;
  setShowArchived: (show: boolean) => Promise<void>;
  updateEntry: (change: EntryChange) => Promise<MemoryEntry>;
  archiveEntry: (id: string) => Promise<MemoryEntry>;
  supersedeEntry: (draft: SuccessorDraft) => Promise<MemoryEntry>;
  triggerConsolidation: () => Promise<ConsolidationOutcome | null>;
  /** Ends the pending request once the agent it started has finished. */
  clearConsolidationPending: () => void;
  retryFailure: (id: string) => Promise<void>;
  dismissFailure: (id: string) => Promise<void>;
  resolveExternalEdit: (file: string, action: "reload" | "overwrite") => Promise<void>;
  reset: () => void;
}

const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

const BLANK_ENTRY: Omit<MemoryEntry, "id"> = {
  file: "",
  categoryLabel: "",
  category: "",
  summary: "",
  content: "",
  sourceTaskId: "",
  createdAt: "",
  updatedAt: "",
  importance: 0.5,
  useCount: 0,
  archived: false,
};

/** The answer's fields over the stored entry; a field the answer lacks keeps its stored value. */
function laidOver(stored: MemoryEntry | undefined, answer: MemoryEntry): MemoryEntry {
  const merged: Record<string, unknown> = { ...BLANK_ENTRY, ...stored };
  for (const [field, value] of Object.entries(answer ?? {})) if (value !== undefined) merged[field] = value;
  return merged as unknown as MemoryEntry;
}

function byId(listed: unknown): Record<string, MemoryEntry> {
  const entries: Record<string, MemoryEntry> = {};
  for (const entry of list<MemoryEntry>(listed)) if (entry && typeof entry.id === "string") entries[entry.id] = entry;
  return entries;
}

// The newest load in flight, with the project and archived flag it asked for. An answer for
// another project than the one open now, or begun before a reset, is dropped.
let running: { promise: Promise<void>; includeArchived: boolean; project: string | null; token: object } | null = null;
let generation = 0;

const openProject = () => useAppStore.getState().projectPath;

const INITIAL = {
  selectedEntryId: null,
  showArchived: false,
  health: null,
  recentReads: [] as UsageRecord[],
  loading: false,
  error: null,
  consolidationPending: false,
  failures: [] as ConsolidationFailure[],
  pendingExternalEdits: [] as PendingExternalEdit[],
};

export const useMemoryStore = create<MemoryState>()((set, get) => {
  /** Sets `error` to the failure's message, then hands the failure on. */
  const passOn = (error: unknown): never => {
    set({ error: errorText(error) });
    throw error;
  };
  const current = (since: number) => since === generation;
  /** An answer to a call begun at `since` for `project` still belongs on screen. */
  const stillOpen = (since: number, project: string | null) => current(since) && openProject() === project;
  /** As `stillOpen`, and the store holds that project's entries. */
  const stillShown = (since: number, project: string | null) => stillOpen(since, project) && get().project === project;

  const loadOnce = (includeArchived: boolean, project: string | null): Promise<void> => {
    const since = generation;
    const token = {};
    // Another project's entries are not shown while this one's load runs.
    if (get().project !== project) set({ project, entries: {}, selectedEntryId: null, health: null, recentReads: [] });
    set({ loading: true, error: null });
    const promise = (async () => {
      try {
        const [listed, health, reads, failures, edits] = await Promise.all([
          listMemoryEntries(includeArchived),
          getMemoryHealth(),
          getRecentMemoryReads(RECENT_READS_LIMIT),
          getConsolidationFailures(),
          detectExternalEdits(),
        ]);
        if (!stillOpen(since, project)) return;
        set({
          project,
          entries: byId(listed),
          health: (health as MemoryHealth | null) ?? null,
          recentReads: list<UsageRecord>(reads),
          failures: list<ConsolidationFailure>(failures),
          pendingExternalEdits: list<PendingExternalEdit>(edits),
        });
      } catch (error) {
        if (stillOpen(since, project)) set({ error: errorText(error) });
      } finally {
        // A newer load (another project's) owns the loading flag now.
        if (running?.token === token) {
          running = null;
          if (current(since)) set({ loading: false });
        }
      }
    })();
    running = { promise, includeArchived, project, token };
    return promise;
  };

  return {
    project: null,
    entries: {},
    ...INITIAL,
    loadAll: async () => {
      const sameLoad = () =>
        running !== null && running.project === openProject() && running.includeArchived === get().showArchived;
      if (sameLoad()) return running!.promise;
      // A load for another project is left to be dropped; one with the other archived flag would
      // list the wrong entries: run again after it.
      if (running && running.project === openProject()) await running.promise.catch(() => undefined);
      if (sameLoad()) return running!.promise;
      return loadOnce(get().showArchived, openProject());
    },
    refreshHealth: async () => {
      const since = generation;
      const project = openProject();
      try {
        const health = (await getMemoryHealth()) as MemoryHealth | null;
        if (stillShown(since, project)) set({ health: health ?? null });
      } catch {
        // The next refresh tries again.
      }
    },
    refreshRecentReads: async () => {
      const since = generation;
      const project = openProject();
      try {
        const reads = list<UsageRecord>(await getRecentMemoryReads(RECENT_READS_LIMIT));
        if (stillShown(since, project)) set({ recentReads: reads });
      } catch {
        // The next refresh tries again.
      }
    },
    refreshFailures: async () => {
      const since = generation;
      const project = openProject();
      try {
        const failures = list<ConsolidationFailure>(await getConsolidationFailures());
        if (stillOpen(since, project)) set({ failures });
      } catch {
        // The next refresh tries again.
      }
    },
    refreshPendingExternalEdits: async () => {
      const since = generation;
      const project = openProject();
      try {
        const edits = list<PendingExternalEdit>(await detectExternalEdits());
        if (stillOpen(since, project)) set({ pendingExternalEdits: edits });
      } catch {
        // The next refresh tries again.
      }
    },
    selectEntry: (selectedEntryId) => set({ selectedEntryId }),
    setShowArchived: async (showArchived) => {
      set({ showArchived });
      await get().loadAll();
    },
    updateEntry: async ({ id, summary, content, importance }) => {
      const since = generation;
      const project = openProject();
      let answer: MemoryEntry;
      try {
        answer = (await updateMemoryEntry({
          id,
          summary: summary ?? null,
          content: content ?? null,
          importance: importance ?? null,
        })) as MemoryEntry;
      } catch (error) {
        return passOn(error);
      }
      // The builder switched projects meanwhile: the answer is the old project's, not this view's.
      if (!stillShown(since, project)) return answer;
      const entry = laidOver(get().entries[id], { ...answer, id: answer?.id ?? id });
      set({ entries: { ...get().entries, [entry.id]: entry } });
      void get().refreshHealth();
      return entry;
    },
    archiveEntry: async (id) => {
      const since = generation;
      const project = openProject();
      let answer: MemoryEntry;
      try {
        answer = (await archiveMemoryEntry(id)) as MemoryEntry;
      } catch (error) {
        return passOn(error);
      }
      if (!stillShown(since, project)) return answer;
      const entries = { ...get().entries };
      const entry = laidOver(entries[id], { ...answer, id, archived: answer?.archived ?? true });
      // Listed with the archived ones, the entry stays (and its panel turns read-only); else it leaves.
      if (get().showArchived) entries[id] = entry;
      else delete entries[id];
      const selectionGone = get().selectedEntryId === id && !get().showArchived;
      set({ entries, ...(selectionGone ? { selectedEntryId: null } : {}) });
      void get().refreshHealth();
      return entry;
    },
    supersedeEntry: async ({ oldId, summary, content, importance }) => {
      const since = generation;
      const project = openProject();
      let successor: MemoryEntry;
      try {
        successor = (await supersedeMemoryEntry({
          oldId,
          summary,
          content,
          importance,
          sourceTaskId: null,
        })) as MemoryEntry;
      } catch (error) {
        return passOn(error);
      }
      if (!stillShown(since, project)) return successor;
      // The successor is shown at once, whatever the reload that follows finds in flight.
      const entries = { ...get().entries };
      const old = entries[oldId];
      if (old && get().showArchived) entries[oldId] = { ...old, archived: true, supersededBy: successor.id };
      else delete entries[oldId];
      if (successor && typeof successor.id === "string")
        entries[successor.id] = laidOver(
          {
            ...BLANK_ENTRY,
            file: old?.file ?? "",
            category: old?.category ?? "",
            categoryLabel: old?.categoryLabel ?? "",
            id: successor.id,
          },
          successor,
        );
      set({ entries, selectedEntryId: successor?.id ?? null });
      await get().loadAll();
      set({ selectedEntryId: successor?.id ?? null });
      return successor;
    },
    triggerConsolidation: async () => {
      if (get().consolidationPending) return null;
      set({ consolidationPending: true, error: null });
      let answer: unknown;
      try {
        answer = await runConsolidation();
      } catch (error) {
        set({ consolidationPending: false });
        // Nothing waits for consolidation: no agent starts and no finish event will come.
        if (errorText(error) === NOTHING_TO_CONSOLIDATE) return { started: false, message: NOTHING_TO_CONSOLIDATE };
        return passOn(error);
      }
      const message = typeof answer === "string" ? answer : "";
      const started = message.trim() !== NOTHING_TO_CONSOLIDATE;
      if (!started) set({ consolidationPending: false });
      return { started, message };
    },
    clearConsolidationPending: () => set({ consolidationPending: false }),
    retryFailure: async (id) => {
      try {
        await retryConsolidationFailure(id);
      } catch (error) {
        await get().refreshFailures();
        return passOn(error);
      }
      await get().refreshFailures();
    },
    dismissFailure: async (id) => {
      try {
        await dismissConsolidationFailure(id);
      } catch (error) {
        return passOn(error);
      }
      set({ failures: get().failures.filter((failure) => failure.id !== id) });
    },
    resolveExternalEdit: async (file, action) => {
      try {
        await resolveExternalEditCommand(file, action);
      } catch (error) {
        return passOn(error);
      }
      set({ pendingExternalEdits: get().pendingExternalEdits.filter((edit) => edit.file !== file) });
    },
    reset: () => {
      generation += 1;
      running = null;
      set({ project: null, entries: {}, ...INITIAL, recentReads: [], failures: [], pendingExternalEdits: [] });
    },
  };
});

// The finish event reaches the run store wherever the memory view is: a request
// that started an agent ends with that agent, also while the view is closed.
useConsolidationRunStore.subscribe((state, previous) => {
  if (previous.isRunning && !state.isRunning && useMemoryStore.getState().consolidationPending) {
    useMemoryStore.getState().clearConsolidationPending();
  }
});

// The backlog's items, one store per window, refreshed from the back end.
import { create } from "zustand";
import { listBacklogItems } from "../commands/api/backlog";
import { reportError } from "../reporting/crash";

/** An item as the backlog commands return it; optional fields may come as null or be missing. */
export interface BacklogItem {
  id: string;
  title?: string;
  rawText?: string;
  type?: string;
  epic?: string | null;
  module?: string | null;
  size?: string | null;
  labels?: string[];
  duplicateOf?: string | null;
  dependsOn?: string[];
  groomingStatus?: string;
  groomingError?: string | null;
  createdAt?: string;
  groomedAt?: string | null;
  promotedTaskId?: string | null;
  events?: unknown[];
  [field: string]: unknown;
}

interface BacklogState {
  items: Record<string, BacklogItem>;
  loading: boolean;
  selectedItemId: string | null;
  refresh: () => Promise<void>;
  setItem: (item: BacklogItem) => void;
  removeItem: (id: string) => void;
  setSelectedItem: (id: string | null) => void;
  reset: () => void;
}

// Bumped by each reset (a project switch): a refresh begun before it is dropped when it answers.
let generation = 0;

export const useBacklogStore = create<BacklogState>()((set, get) => ({
  items: {},
  loading: false,
  selectedItemId: null,
  refresh: async () => {
    const since = generation;
    set({ loading: true });
    try {
      const list = (await listBacklogItems()) as BacklogItem[] | null;
      // A list asked for before a project switch is the old project's backlog.
      if (since !== generation) return;
      const items: Record<string, BacklogItem> = {};
      for (const item of Array.isArray(list) ? list : [])
        if (item && typeof item.id === "string") items[item.id] = item;
      set({ items });
    } catch (error) {
      if (since === generation) reportError({ category: "backlog.refresh" }, error);
    } finally {
      if (since === generation) set({ loading: false });
    }
  },
  setItem: (item) => set({ items: { ...get().items, [item.id]: item } }),
  removeItem: (id) => {
    const items = { ...get().items };
    delete items[id];
    set({ items, selectedItemId: get().selectedItemId === id ? null : get().selectedItemId });
  },
  setSelectedItem: (selectedItemId) => set({ selectedItemId }),
  reset: () => {
    generation += 1;
    set({ items: {}, loading: false, selectedItemId: null });
  },
}));

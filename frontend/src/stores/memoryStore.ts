// The project memory's alerts kept current outside the memory view:
// unresolved consolidation failures and memory files edited outside the app.
import { create } from "zustand";
import { detectExternalEdits, getConsolidationFailures } from "../commands/api/knowledge";

export interface ConsolidationFailure {
  id: string;
  [field: string]: unknown;
}

export interface ExternalEdit {
  file: string;
  [field: string]: unknown;
}

interface MemoryState {
  failures: ConsolidationFailure[];
  pendingExternalEdits: ExternalEdit[];
  refreshFailures: () => Promise<void>;
  refreshPendingExternalEdits: () => Promise<void>;
  reset: () => void;
}

const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

export const useMemoryStore = create<MemoryState>()((set) => ({
  failures: [],
  pendingExternalEdits: [],
  refreshFailures: async () => {
    try {
      set({ failures: list<ConsolidationFailure>(await getConsolidationFailures()) });
    } catch {
      // The next refresh tries again.
    }
  },
  refreshPendingExternalEdits: async () => {
    try {
      set({ pendingExternalEdits: list<ExternalEdit>(await detectExternalEdits()) });
    } catch {
      // The next refresh tries again.
    }
  },
  reset: () => set({ failures: [], pendingExternalEdits: [] }),
}));

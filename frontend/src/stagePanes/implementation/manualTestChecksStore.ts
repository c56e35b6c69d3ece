// Which manual test steps the builder has ticked, per task and phase, for the application session;
// the approval stores them and they come back through the task's event log.
import { create } from "zustand";
import type { TaskEvent } from "../../tasks/types";
import { numberOf } from "./implementationModel";

const EMPTY: ReadonlySet<number> = new Set();
const keyOf = (taskId: string, index: number) => `${taskId}:phase:${index}`;

interface ManualTestChecksState {
  checks: Record<string, ReadonlySet<number>>;
  setCheck: (taskId: string, index: number, step: number, checked: boolean) => void;
  getChecks: (taskId: string, index: number) => ReadonlySet<number>;
  resetForPhase: (taskId: string, index: number) => void;
  hydrateFromEvents: (taskId: string, events: readonly TaskEvent[]) => void;
  snapshotForPersistence: (taskId: string, index: number) => number[];
  reset: () => void;
}

export const useManualTestChecksStore = create<ManualTestChecksState>()((set, get) => ({
  checks: {},
  setCheck: (taskId, index, step, checked) => {
    const key = keyOf(taskId, index);
    const before = get().checks[key] ?? EMPTY;
    if (before.has(step) === checked) return;
    const next = new Set(before);
    if (checked) next.add(step);
    else next.delete(step);
    set({ checks: { ...get().checks, [key]: next } });
  },
  getChecks: (taskId, index) => get().checks[keyOf(taskId, index)] ?? EMPTY,
  resetForPhase: (taskId, index) => {
    const key = keyOf(taskId, index);
    if (!(key in get().checks)) return;
    const next = { ...get().checks };
    delete next[key];
    set({ checks: next });
  },
  hydrateFromEvents: (taskId, events) => {
    // What the builder ticked this session wins over what an approval stored earlier; the first stored set of a phase wins over later ones.
    const found: Record<string, ReadonlySet<number>> = {};
    for (const event of events) {
      if (event.type !== "manual_tests_checks_persisted") continue;
      const index = numberOf(event.phase);
      if (index === null || typeof event.phase !== "number") continue;
      const key = keyOf(taskId, index);
      if (key in get().checks || key in found) continue;
      const indices = Array.isArray(event.checked_indices) ? event.checked_indices : [];
      found[key] = new Set(
        indices.filter((value): value is number => typeof value === "number" && Number.isInteger(value) && value >= 0),
      );
    }
    if (Object.keys(found).length > 0) set({ checks: { ...get().checks, ...found } });
  },
  snapshotForPersistence: (taskId, index) => [...get().getChecks(taskId, index)].sort((a, b) => a - b),
  reset: () => set({ checks: {} }),
}));

/** The ticked steps of a phase, re-rendering when they change. */
export function usePhaseChecks(taskId: string, index: number): ReadonlySet<number> {
  return useManualTestChecksStore((state) => state.checks[keyOf(taskId, index)]) ?? EMPTY;
}

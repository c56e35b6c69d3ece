// Per-task view state of a task tab: which stage the builder is looking at, and what each pane keeps open.
// It lives for the application session and is forgotten when the task's tab closes.
import { create } from "zustand";

interface TaskViewState {
  /** The stage shown instead of the task's current one, per task. */
  viewingStages: Record<string, string>;
  /** The terminal's share of a stage view's width in per cent, under "<taskId>:<stage>". */
  splitPercents: Record<string, number>;
  /** Whether a stage view's terminal is unfolded, per task (open when unset). */
  terminalExpanded: Record<string, boolean>;
  /**
   * What the panes keep per task beyond the above, by the value's name and then the task id
   * ("technicalDetailExpanded", "designDetailExpanded", "architectureDecisionDrafts", ...).
   */
  paneValues: Record<string, Record<string, unknown>>;
  setViewingStage: (taskId: string, stage: string | null) => void;
  setSplitPercent: (taskId: string, stage: string, percent: number) => void;
  setTerminalExpanded: (taskId: string, expanded: boolean) => void;
  setPaneValue: (name: string, taskId: string, value: unknown) => void;
  /** Forgets every view setting of a task (its tab closed). */
  clearTask: (taskId: string) => void;
}

function without<T>(map: Record<string, T>, drop: (key: string) => boolean): Record<string, T> {
  if (!Object.keys(map).some(drop)) return map;
  const next: Record<string, T> = {};
  for (const [key, value] of Object.entries(map)) if (!drop(key)) next[key] = value;
  return next;
}

export const useTaskViewStore = create<TaskViewState>()((set, get) => ({
  viewingStages: {},
  splitPercents: {},
  terminalExpanded: {},
  paneValues: {},
  setViewingStage: (taskId, stage) => {
    const next = { ...get().viewingStages };
    if (stage === null) delete next[taskId];
    else next[taskId] = stage;
    set({ viewingStages: next });
  },
  setSplitPercent: (taskId, stage, percent) => {
    const key = `${taskId}:${stage}`;
    if (get().splitPercents[key] === percent) return;
    set({ splitPercents: { ...get().splitPercents, [key]: percent } });
  },
  setTerminalExpanded: (taskId, expanded) => {
    if (get().terminalExpanded[taskId] === expanded) return;
    set({ terminalExpanded: { ...get().terminalExpanded, [taskId]: expanded } });
  },
  setPaneValue: (name, taskId, value) => {
    const values = get().paneValues;
    if (values[name]?.[taskId] === value) return;
    set({ paneValues: { ...values, [name]: { ...values[name], [taskId]: value } } });
  },
  clearTask: (taskId) => {
    const state = get();
    const ofTask = (key: string) => key === taskId;
    const viewingStages = without(state.viewingStages, ofTask);
    const splitPercents = without(state.splitPercents, (key) => key.startsWith(`${taskId}:`));
    const terminalExpanded = without(state.terminalExpanded, ofTask);
    let paneValues = state.paneValues;
    for (const [name, byTask] of Object.entries(state.paneValues)) {
      const kept = without(byTask, ofTask);
      if (kept !== byTask) paneValues = { ...paneValues, [name]: kept };
    }
    if (
      viewingStages === state.viewingStages &&
      splitPercents === state.splitPercents &&
      terminalExpanded === state.terminalExpanded &&
      paneValues === state.paneValues
    )
      return;
    set({ viewingStages, splitPercents, terminalExpanded, paneValues });
  },
}));

/** A pane's kept value for a task, with its setter; `fallback` until one is set. */
export function usePaneValue<T>(name: string, taskId: string, fallback: T): [T, (value: T) => void] {
  const stored = useTaskViewStore((state) => state.paneValues[name]?.[taskId]) as T | undefined;
  const setPaneValue = useTaskViewStore((state) => state.setPaneValue);
  return [stored === undefined ? fallback : stored, (value: T) => setPaneValue(name, taskId, value)];
}

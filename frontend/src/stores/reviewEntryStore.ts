// How a review is being started: the entry panel, the planner's request and plan, and the wizard's mode.
import { create } from "zustand";
import type { ReviewScope } from "../models/reviewModel";

export interface ReviewPlan {
  planId: string;
  scope: ReviewScope | null;
  lenses: string[];
  restatement: string;
}

export type ParseStatus = "idle" | "parsing" | "completed" | "failed";
export type WizardMode = "closed" | "plan" | "manual";

export const PLAN_NOT_PRODUCED = "The review planner did not produce a plan.";

/** How many abandoned planner runs are remembered; a late answer older than that is long overdue. */
const IGNORED_PLANS_KEPT = 20;

export interface ReviewEntryState {
  panelOpen: boolean;
  freeformText: string;
  parseStatus: ParseStatus;
  planId: string | null;
  plan: ReviewPlan | null;
  parseError: string | null;
  wizardMode: WizardMode;
  /**
   * The wizard's run is being started. Kept here, not in the wizard, so a wizard shown again while
   * its start is still under way cannot start the same run a second time.
   */
  runStarting: boolean;
  /** Plan ids of planner runs the builder walked away from: whatever they still report is dropped. */
  ignoredPlanIds: string[];
  /** Counts the planner requests, so the answer to an abandoned one is told from the current one's. */
  parseRun: number;
  openPanel: () => void;
  /** Closes the panel and forgets the request, also while the planner is still working. */
  dismissPanel: () => void;
  setFreeformText: (text: string) => void;
  /** Starts waiting for a plan; returns the request's number for `setPlanId`. */
  beginParse: () => number;
  /** The id the planner's start returned; `run` is the request it answers, when known. */
  setPlanId: (id: string, run?: number) => void;
  parseCompleted: (plan: ReviewPlan) => void;
  parseFailed: (planId: string | null, message: string) => void;
  openManualWizard: () => void;
  cancelWizardToPanel: () => void;
  closeWizard: () => void;
  /**
   * Closes the wizard whose run has started, whether or not it is still on screen, unless another
   * wizard has taken its place meanwhile (`planId` is the plan it opened with, none in manual mode).
   */
  closeStartedWizard: (mode: Exclude<WizardMode, "closed">, planId: string | null) => void;
  /** The wizard's run starts, or (false) its start failed: the wizard may be started again. */
  setRunStarting: (starting: boolean) => void;
  reset: () => void;
}

const initial = {
  panelOpen: false,
  freeformText: "",
  parseStatus: "idle" as ParseStatus,
  planId: null,
  plan: null,
  parseError: null,
  wizardMode: "closed" as WizardMode,
  runStarting: false,
};

const cleared = { planId: null, plan: null, parseError: null };

const remember = (ids: readonly string[], id: string | null): string[] =>
  id === null || ids.includes(id) ? [...ids] : [...ids, id].slice(-IGNORED_PLANS_KEPT);

/**
 * Leaving a planner request behind: its id (when known) joins the ignored ones and the request
 * number moves on, so an id that its start returns later is ignored as well.
 */
function abandonParse(state: ReviewEntryState): Pick<ReviewEntryState, "ignoredPlanIds" | "parseRun"> {
  if (state.parseStatus !== "parsing") return { ignoredPlanIds: state.ignoredPlanIds, parseRun: state.parseRun };
  return { ignoredPlanIds: remember(state.ignoredPlanIds, state.planId), parseRun: state.parseRun + 1 };
}

export const useReviewEntryStore = create<ReviewEntryState>()((set, get) => ({
  ...initial,
  ignoredPlanIds: [],
  parseRun: 0,
  openPanel: () => {
    if (get().parseStatus === "parsing") return;
    set({ panelOpen: true });
  },
  dismissPanel: () =>
    set((state) => ({ ...abandonParse(state), ...cleared, panelOpen: false, freeformText: "", parseStatus: "idle" })),
  setFreeformText: (text) => set({ freeformText: text }),
  beginParse: () => {
    set((state) => {
      const left = abandonParse(state);
      return { ...left, ...cleared, panelOpen: true, parseStatus: "parsing", parseRun: left.parseRun + 1 };
    });
    return get().parseRun;
  },
  setPlanId: (id, run) =>
    set((state) => {
      const current = state.parseStatus === "parsing" && (run === undefined || run === state.parseRun);
      // An id that is not taken belongs to a request already left behind (or already answered).
      return current ? { planId: id } : { ignoredPlanIds: remember(state.ignoredPlanIds, id) };
    }),
  parseCompleted: (plan) => {
    const state = get();
    if (state.parseStatus !== "parsing" || state.ignoredPlanIds.includes(plan.planId)) return;
    if (state.planId !== null && state.planId !== plan.planId) return;
    set({
      parseStatus: "completed",
      plan,
      planId: plan.planId,
      parseError: null,
      panelOpen: false,
      wizardMode: "plan",
    });
  },
  parseFailed: (planId, message) => {
    const state = get();
    if (state.parseStatus !== "parsing") return;
    if (planId !== null && state.ignoredPlanIds.includes(planId)) return;
    if (planId !== null && state.planId !== null && planId !== state.planId) return;
    set({ parseStatus: "failed", parseError: message, panelOpen: true });
  },
  openManualWizard: () =>
    set((state) => ({
      ...abandonParse(state),
      ...cleared,
      panelOpen: false,
      parseStatus: "idle",
      wizardMode: "manual",
    })),
  cancelWizardToPanel: () => set({ ...cleared, wizardMode: "closed", parseStatus: "idle", panelOpen: true }),
  closeWizard: () => set((state) => ({ ...abandonParse(state), ...initial })),
  closeStartedWizard: (mode, planId) => {
    const state = get();
    if (state.wizardMode !== mode || (mode === "plan" && (state.plan?.planId ?? null) !== planId)) return;
    get().closeWizard();
  },
  setRunStarting: (starting) => set({ runStarting: starting }),
  reset: () => set((state) => ({ ...abandonParse(state), ...initial })),
}));

const isText = (value: unknown): value is string => typeof value === "string";

/** A scope whose kind is known and carries that kind's fields, so the wizard can take it as it is. */
function isScope(value: unknown): value is ReviewScope {
  if (typeof value !== "object" || value === null) return false;
  const scope = value as Record<string, unknown>;
  switch (scope.kind) {
    case "cell":
      return isText(scope.lens) && isText(scope.area);
    case "paths":
      return Array.isArray(scope.paths) && scope.paths.every(isText);
    case "release":
      return isText(scope.release);
    case "timeWindow":
      return isText(scope.from) && isText(scope.to);
    case "freeform":
      return isText(scope.description);
    default:
      return false;
  }
}

/** The plan of an event payload, or none when it does not have a plan's shape. */
function planOf(value: unknown): ReviewPlan | null {
  if (typeof value !== "object" || value === null) return null;
  const raw = value as Record<string, unknown>;
  if (typeof raw.planId !== "string") return null;
  return {
    planId: raw.planId,
    scope: isScope(raw.scope) ? raw.scope : null,
    lenses: Array.isArray(raw.lenses) ? raw.lenses.filter((lens): lens is string => typeof lens === "string") : [],
    restatement: typeof raw.restatement === "string" ? raw.restatement : "",
  };
}

/** The window-wide handler of the planner's progress event, followed whatever view is shown. */
export function followReviewPlanEvent(payload: unknown): void {
  if (typeof payload !== "object" || payload === null) return;
  const { planId, status, plan, error } = payload as Record<string, unknown>;
  const store = useReviewEntryStore.getState();
  if (status === "completed") {
    const arrived = planOf(plan);
    if (arrived) store.parseCompleted(arrived);
  } else if (status === "failed") {
    const message = typeof error === "string" && error.trim() !== "" ? error : PLAN_NOT_PRODUCED;
    store.parseFailed(typeof planId === "string" ? planId : null, message);
  }
}

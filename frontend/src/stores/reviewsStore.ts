// The review records of the open project: taxonomy, coverage, runs, findings and the curator's state.
import { create } from "zustand";
import {
  dismissFinding as dismissFindingCommand,
  getCoverageCells,
  getCuratorStatus,
  getReviewSetAsideLines,
  getReviewTaxonomy,
  listFindings,
  listReviews,
  markFindingWontFix as markFindingWontFixCommand,
  transitionFinding,
} from "../commands/api/reviews";
import { displayError } from "../commands/errors";
import { reportError } from "../reporting/crash";
import type { SetAsideLine } from "../models/memoryModel";
import type { CoverageCell, Finding, Review, Taxonomy } from "../models/reviewModel";
import { addToast } from "./toastStore";

export interface ReviewsState {
  taxonomy: Taxonomy | null;
  coverageCells: CoverageCell[];
  reviews: Review[];
  findings: Finding[];
  loading: boolean;
  error: string | null;
  loadedOnce: boolean;
  curatorStatus: string | null;
  /** Lines of the review records that no run or finding could be read from. */
  setAsideLines: SetAsideLine[];
  load: () => Promise<void>;
  dismissFinding: (id: string, reason: string) => Promise<boolean>;
  markFindingWontFix: (id: string, reason: string) => Promise<boolean>;
  reopenFinding: (id: string, reason: string) => Promise<boolean>;
  applyCuratorStatus: (payload: { status?: unknown } | null | undefined) => void;
  reset: () => void;
}

const initial = {
  taxonomy: null,
  coverageCells: [],
  reviews: [],
  findings: [],
  loading: false,
  error: null,
  loadedOnce: false,
  curatorStatus: null,
  setAsideLines: [],
};

const statusText = (payload: { status?: unknown } | null | undefined): string | null =>
  typeof payload?.status === "string" ? payload.status : null;

// Loads overlap (the in-flight poll, the curator's event, a refresh press, a started run), and each
// takes the next number. An answer lands unless a later-started load has landed before it, and
// `loading` ends with the newest load. A reset lifts the landed mark past every load started so
// far, so another project's answer never lands.
let started = 0;
let landed = 0;
let resets = 0;
// What moved after a load had started: that load may have read the records before the move, so
// the move lies over its answer. Each is kept with the newest load number when it arrived.
const triaged = new Map<string, { finding: Finding; at: number }>();
let curatorEventAt = 0;

/** The loaded findings with every triage that arrived after the load `mine` had started laid over them. */
function withLaterTriage(findings: Finding[], mine: number): Finding[] {
  for (const [id, move] of triaged) if (move.at < mine) triaged.delete(id);
  return findings.map((finding) => triaged.get(finding.id)?.finding ?? finding);
}

export const useReviewsStore = create<ReviewsState>()((set) => {
  const triage = (category: string, move: () => Promise<Finding>) => async (): Promise<boolean> => {
    const project = resets;
    try {
      const moved = await move();
      // Moved in a project since left: nothing here shows it.
      if (project !== resets) return true;
      triaged.set(moved.id, { finding: moved, at: started });
      set((state) => ({ findings: state.findings.map((finding) => (finding.id === moved.id ? moved : finding)) }));
      return true;
    } catch (error) {
      reportError({ category }, error);
      addToast(displayError(error) || "The finding could not be updated", "error");
      return false;
    }
  };

  return {
    ...initial,
    load: async () => {
      const mine = ++started;
      set({ loading: true, error: null });
      // The curator's state is a hint: without it the map is read as not being built.
      const curator = getCuratorStatus().then(statusText, () => null);
      // Set-aside lines are named when they can be read; the lists load without them.
      const setAside = getReviewSetAsideLines().then(
        (lines) => (Array.isArray(lines) ? lines : []),
        () => [],
      );
      try {
        const [taxonomy, coverageCells, reviews, findings] = await Promise.all([
          getReviewTaxonomy(),
          getCoverageCells(),
          listReviews(),
          listFindings(),
        ]);
        const fetchedCurator = await curator;
        const setAsideLines = await setAside;
        if (mine <= landed) return;
        landed = mine;
        set((state) => ({
          taxonomy,
          coverageCells,
          reviews,
          findings: withLaterTriage(findings, mine),
          curatorStatus: curatorEventAt >= mine ? state.curatorStatus : fetchedCurator,
          setAsideLines,
          loading: mine !== started,
          loadedOnce: true,
        }));
      } catch (error) {
        if (mine <= landed) return;
        landed = mine;
        reportError({ category: "reviews.load" }, error);
        set({
          loading: mine !== started,
          error: displayError(error) || "The reviews could not be loaded",
          loadedOnce: true,
        });
      }
    },
    dismissFinding: (id, reason) => triage("reviews.dismissFinding", () => dismissFindingCommand(id, reason))(),
    markFindingWontFix: (id, reason) =>
      triage("reviews.markFindingWontFix", () => markFindingWontFixCommand(id, reason))(),
    reopenFinding: (id, reason) => triage("reviews.reopenFinding", () => transitionFinding(id, "open", reason))(),
    applyCuratorStatus: (payload) => {
      curatorEventAt = started;
      set({ curatorStatus: statusText(payload) });
    },
    reset: () => {
      landed = started;
      resets += 1;
      triaged.clear();
      curatorEventAt = 0;
      set(initial);
    },
  };
});

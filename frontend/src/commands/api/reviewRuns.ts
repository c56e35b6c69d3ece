// Commands that start reviews: the planner for a request in plain words, the recent release
// tags, the scope preview and the run itself.
import { invokeCommand } from "../invoke";
import type { ReviewScope } from "../../models/reviewModel";

/** What a scope resolves to before anything runs; `problem` is tagged by `kind`. */
export type ScopeProblem =
  | { kind: "unknownReleaseTag"; tag: string; recentTags?: string[] }
  | { kind: "unknownArea" }
  | { kind: "retiredArea" }
  | { kind: "excludedLens"; lens: string; area: string }
  | { kind: "missingTaxonomy" }
  | { kind: "corruptTaxonomy" }
  | { kind: "resolvesToNothing" };

export interface ScopePreview {
  pathsCount: number;
  wholeRepo: boolean;
  description?: string;
  problem?: ScopeProblem | null;
}

export interface ReviewPlannerStarted {
  planId: string;
  sessionId?: string;
}

export interface ReviewRunStarted {
  reviewId: string;
  sessions: { lens: string; sessionId: string }[];
}

export const startReviewPlanner = (text: string) =>
  invokeCommand<ReviewPlannerStarted>("start_review_planner", { text });
export const listRecentReleaseTags = () => invokeCommand<string[]>("list_recent_release_tags");
export const previewReviewScope = (scope: ReviewScope) =>
  invokeCommand<ScopePreview>("preview_review_scope", { scope });
/** A run the builder starts from the wizard: always a manual trigger, never a single lens's head. */
export const startReviewRun = (scope: ReviewScope, lenses: readonly string[]) =>
  invokeCommand<ReviewRunStarted>("start_review_run", {
    scope,
    lenses: [...lenses],
    trigger: "manual",
    lensHead: null,
  });

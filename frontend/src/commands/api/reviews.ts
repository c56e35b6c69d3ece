// The review map, coverage, runs and findings, and a finding's triage.
import { invokeCommand } from "../invoke";
import type { SetAsideLine } from "../../models/memoryModel";
import type { CoverageCell, Finding, FindingStatus, Review, Taxonomy } from "../../models/reviewModel";

export const getReviewTaxonomy = () => invokeCommand<Taxonomy>("get_review_taxonomy");
export const getCoverageCells = () => invokeCommand<CoverageCell[]>("get_coverage_cells");
export const listReviews = () => invokeCommand<Review[]>("list_reviews");

export interface FindingFilter {
  status?: FindingStatus | null;
  lens?: string | null;
  pathPrefix?: string | null;
}

/** Every finding unless a filter is given; an absent filter is sent as null. */
export const listFindings = ({ status = null, lens = null, pathPrefix = null }: FindingFilter = {}) =>
  invokeCommand<Finding[]>("list_findings", { status, lens, pathPrefix });

/** The lines of the review records that no run or finding could be read from. */
export const getReviewSetAsideLines = () => invokeCommand<SetAsideLine[]>("get_review_set_aside_lines");

export const getCuratorStatus = () => invokeCommand<{ status?: unknown }>("get_curator_status");

export const dismissFinding = (id: string, reason: string) => invokeCommand<Finding>("dismiss_finding", { id, reason });
export const markFindingWontFix = (id: string, reason: string) =>
  invokeCommand<Finding>("mark_finding_wont_fix", { id, reason });
export const transitionFinding = (id: string, to: FindingStatus, reason: string | null) =>
  invokeCommand<Finding>("transition_finding", { id, to, reason });

// Review and memory commands.
import { invokeCommand } from "../invoke";
import { orNull } from "./args";

export const listReviews = () => invokeCommand("list_reviews");
export const listFindings = (p: { status?: string | null; lens?: string | null; pathPrefix?: string | null } = {}) =>
  invokeCommand("list_findings", { status: orNull(p.status), lens: orNull(p.lens), pathPrefix: orNull(p.pathPrefix) });
export const getCoverageCells = () => invokeCommand("get_coverage_cells");
export const getReviewTaxonomy = () => invokeCommand("get_review_taxonomy");
export const getCuratorStatus = () => invokeCommand("get_curator_status");
export const dismissFinding = (id: string, reason: string) => invokeCommand("dismiss_finding", { id, reason });
export const markFindingWontFix = (id: string, reason: string) =>
  invokeCommand("mark_finding_wont_fix", { id, reason });
export const transitionFinding = (id: string, to: string, reason?: string | null) =>
  invokeCommand("transition_finding", { id, to, reason: orNull(reason) });
export const startReviewPlanner = (text: string) => invokeCommand("start_review_planner", { text });
export const previewReviewScope = (scope: unknown) => invokeCommand("preview_review_scope", { scope });
export const listRecentReleaseTags = () => invokeCommand("list_recent_release_tags");
export const startReviewRun = (scope: unknown, lenses: unknown, trigger: unknown) =>
  invokeCommand("start_review_run", { scope, lenses, trigger, lensHead: null });

export const listMemoryEntries = (includeArchived = false) => invokeCommand("list_memory_entries", { includeArchived });
export const updateMemoryEntry = (p: {
  id: string;
  summary?: string | null;
  content?: string | null;
  importance?: unknown;
}) =>
  invokeCommand("update_memory_entry", {
    id: p.id,
    summary: orNull(p.summary),
    content: orNull(p.content),
    importance: orNull(p.importance),
  });
export const archiveMemoryEntry = (id: string) => invokeCommand("archive_memory_entry", { id });
export const supersedeMemoryEntry = (p: {
  oldId: string;
  summary: string;
  content: string;
  importance: unknown;
  sourceTaskId?: string | null;
}) =>
  invokeCommand("supersede_memory_entry", {
    oldId: p.oldId,
    summary: p.summary,
    content: p.content,
    importance: p.importance,
    sourceTaskId: orNull(p.sourceTaskId),
  });
export const getRecentMemoryReads = (limit: number) => invokeCommand("get_recent_memory_reads", { limit });
export const getMemoryHealth = () => invokeCommand("get_memory_health", {});
export const runConsolidation = () => invokeCommand("run_consolidation", { taskId: null });
export const getConsolidationFailures = () => invokeCommand("get_consolidation_failures", {});
export const dismissConsolidationFailure = (id: string) => invokeCommand("dismiss_consolidation_failure", { id });
export const retryConsolidationFailure = (id: string) => invokeCommand("retry_consolidation_failure", { id });
export const detectExternalEdits = () => invokeCommand("detect_external_edits", {});
export const resolveExternalEdit = (file: string, action: string) =>
  invokeCommand("resolve_external_edit", { file, action });

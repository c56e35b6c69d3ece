// Pure readings of a task: its sidebar group, approval state, merge block and stage revisions.
import type { TaskEvent, TaskRecord, TaskSummary } from "./types";

export type SidebarGroup = "archive" | "running" | "pull-requests" | "needs-you" | "idle";

const ARCHIVED = new Set(["completed", "archived", "cancelled"]);

export function sidebarGroup(
  summary: Pick<TaskSummary, "status" | "currentStageStatus" | "stageRunEnd">,
  agentRunning: boolean,
): SidebarGroup {
  if (ARCHIVED.has(summary.status)) return "archive";
  if (summary.status === "awaiting_merge") return agentRunning ? "running" : "pull-requests";
  if (summary.currentStageStatus === "awaiting_approval" || summary.currentStageStatus === "changes_requested")
    return "needs-you";
  if (agentRunning) return "running";
  // A stage cut short by the quit or failed after its retries waits on the builder to start it
  // again: under Idle it would read as nothing wrong. A run started since moves it back.
  return summary.stageRunEnd ? "needs-you" : "idle";
}

export type TabStatus = "awaiting-review" | "changes-requested" | "running" | "idle";

export function tabStatusOf(currentStageStatus: string | null | undefined, running: boolean): TabStatus {
  if (currentStageStatus === "awaiting_approval") return "awaiting-review";
  if (currentStageStatus === "changes_requested") return "changes-requested";
  return running ? "running" : "idle";
}

export function approvalState(task: TaskRecord | null | undefined) {
  const status = task ? task.stages?.[task.stage]?.status : undefined;
  const events = task?.events ?? [];
  return {
    awaitingApproval: status === "awaiting_approval",
    pendingRevision: status === "changes_requested",
    lastEventType: events.length > 0 ? events[events.length - 1].type : null,
  };
}

export interface MergeBlock {
  blocked: boolean;
  reason: "conflict" | "merge_failed" | null;
  detail: string | null;
  paths: string[];
}

const UNBLOCKED: MergeBlock = { blocked: false, reason: null, detail: null, paths: [] };

export function mergeBlock(task: TaskRecord | null | undefined): MergeBlock {
  if (!task || task.status === "completed") return UNBLOCKED;
  const events = task.events ?? [];
  for (let i = events.length - 1; i >= 0; i--) {
    const event = events[i];
    if (event.type === "worktree_merged" || event.type === "worktree_merge_conflict_acknowledged") return UNBLOCKED;
    if (event.type === "worktree_merge_conflict") {
      const paths = Array.isArray(event.paths) ? event.paths.filter((p): p is string => typeof p === "string") : [];
      return {
        blocked: true,
        reason: "conflict",
        detail: typeof event.message === "string" ? event.message : null,
        paths,
      };
    }
    if (event.type === "worktree_merge_failed") {
      return {
        blocked: true,
        reason: "merge_failed",
        detail: typeof event.error === "string" ? event.error : null,
        paths: [],
      };
    }
  }
  return UNBLOCKED;
}

function newestContentEvent(events: readonly TaskEvent[] | undefined, stage: string): TaskEvent | null {
  const list = events ?? [];
  for (let i = list.length - 1; i >= 0; i--) {
    const event = list[i];
    if (event.type === "stage_content_updated" && event.stage === stage) return event;
    if (stage === "scope" && event.type === "scope_update") return event;
  }
  return null;
}

export function stageContentRevision(events: readonly TaskEvent[] | undefined, stage: string): number {
  const revision = newestContentEvent(events, stage)?.revision;
  return typeof revision === "number" ? revision : 0;
}

export function stageChangeSummary(events: readonly TaskEvent[] | undefined, stage: string): string | null {
  const summary = newestContentEvent(events, stage)?.change_summary;
  return typeof summary === "string" ? summary : null;
}

/** The document of a stage: the scope's body, else the stage's content. */
export function stageBody(task: TaskRecord | null | undefined, stage: string): string {
  if (!task) return "";
  if (stage === "scope") return task.body ?? "";
  return task.stageContent?.[stage] ?? "";
}

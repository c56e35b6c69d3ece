// Task commands.
import { invokeCommand } from "../invoke";
import { orNull } from "./args";

export interface CreateTaskInput {
  title: string;
  taskType?: string | null;
  priority?: string | null;
  source?: string | null;
  sourceSystem?: string | null;
  sourceId?: string | null;
  sourceUrl?: string | null;
  initialContext?: string | null;
  images?: unknown[] | null;
  baseBranchOverride?: string | null;
}

export const listTasks = () => invokeCommand("list_tasks");
export const readTask = (id: string) => invokeCommand("read_task", { id });
export const createTask = (p: CreateTaskInput) =>
  invokeCommand("create_task", {
    title: p.title,
    taskType: orNull(p.taskType),
    priority: orNull(p.priority),
    source: orNull(p.source),
    sourceSystem: orNull(p.sourceSystem),
    sourceId: orNull(p.sourceId),
    sourceUrl: orNull(p.sourceUrl),
    initialContext: orNull(p.initialContext),
    images: orNull(p.images),
    baseBranchOverride: orNull(p.baseBranchOverride),
  });
export const createFollowupTask = (p: {
  parentTaskId: string;
  title: string;
  initialContext?: string | null;
  priority?: string | null;
}) =>
  invokeCommand("create_followup_task", {
    parentTaskId: p.parentTaskId,
    title: p.title,
    initialContext: orNull(p.initialContext),
    priority: orNull(p.priority),
  });
export const importExternal = (p: {
  sourceSystem: string;
  sourceId: string;
  sourceUrl?: string | null;
  externalTitle?: string | null;
  taskType?: string | null;
  baseBranchOverride?: string | null;
}) =>
  invokeCommand("import_external", {
    sourceSystem: p.sourceSystem,
    sourceId: p.sourceId,
    sourceUrl: orNull(p.sourceUrl),
    externalTitle: orNull(p.externalTitle),
    taskType: orNull(p.taskType),
    baseBranchOverride: orNull(p.baseBranchOverride),
  });
export const cancelTask = (id: string, reason?: string | null, duplicateOf?: string | null) =>
  invokeCommand("cancel_task", { id, reason: orNull(reason), duplicateOf: orNull(duplicateOf) });
export const deleteTask = (id: string) => invokeCommand("delete_task", { id });
export const revertTaskToBacklog = (id: string, deleteBranch: boolean) =>
  invokeCommand("revert_task_to_backlog", { id, deleteBranch });
export const reopenTask = (id: string, instructions?: string | null) =>
  invokeCommand("reopen_task", { id, instructions: orNull(instructions) });
/** Where a re-open would take the task's branch from: kept on this machine, fetched from origin, or nowhere. */
export interface ReopenPlan {
  branch: string;
  source: "local" | "origin" | "gone";
}
export const getReopenPlan = (id: string) => invokeCommand("get_reopen_plan", { id }) as Promise<ReopenPlan>;
export const completeTask = (id: string) => invokeCommand("complete_task", { id });
export const linkIssue = (p: {
  id: string;
  system: string;
  issueId: string;
  url?: string | null;
  title?: string | null;
}) =>
  invokeCommand("link_issue", {
    id: p.id,
    system: p.system,
    issueId: p.issueId,
    url: orNull(p.url),
    title: orNull(p.title),
  });
export const unlinkIssue = (id: string, system: string, issueId: string) =>
  invokeCommand("unlink_issue", { id, system, issueId });
export const setGatePolicies = (id: string, policies: Record<string, unknown>) =>
  invokeCommand("set_gate_policies", { id, policies });
export const setStageModels = (id: string, models: Record<string, unknown>) =>
  invokeCommand("set_stage_models", { id, models });
export const getTaskDiff = (id: string, includeWorkingTree = false) =>
  invokeCommand("get_task_diff", { id, includeWorkingTree });
export const getTaskFileLines = (id: string, path: string, includeWorkingTree = false) =>
  invokeCommand("get_task_file_lines", { id, path, includeWorkingTree });

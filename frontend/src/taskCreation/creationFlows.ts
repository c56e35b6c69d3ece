// What each use of the creation dialog sends, and the ending all three share: the options
// applied, the task in the store and in its tab, the dialog closed, the scope agent started.
import { promoteBacklogItem, updateBacklogItem, type BacklogItemChanges } from "../commands/api/backlog";
import { createTask, importExternal } from "../commands/api/tasks";
import { startStageAgentWithToast } from "../sessions/stageAgents";
import { useAppStore } from "../stores/appStore";
import { useBacklogStore, type BacklogItem } from "../stores/backlogStore";
import type { ProjectBinding } from "../stores/projectBinding";
import { toTaskSummary, useTaskStore } from "../stores/taskStore";
import { addToast } from "../stores/toastStore";
import type { TaskRecord } from "../tasks/types";
import type { TaskType } from "./creationOptions";
import { parseIssueReference } from "./issueReference";
import { deriveTaskTitle } from "./taskTitle";

export const PROJECT_LEFT_TEXT = "The project was switched before the item was promoted.";

export interface CreatedTaskEnding {
  applyTaskOptions: (taskId: string) => Promise<void>;
  /** Closes the dialog; the caller may go on from there (the first-task view goes to the task list). */
  onDone: (task: TaskRecord) => void;
  /** Closes the dialog and goes on nowhere: the task went to a project the window has left. */
  onLeft: () => void;
}

/**
 * Made in a project the window has since left, the task stays there: its options, tab and scope
 * agent would reach the next project's task of the same id. The builder is told where it went.
 */
export async function openCreatedTask(
  task: TaskRecord,
  ending: CreatedTaskEnding,
  madeIn: ProjectBinding,
  successToast?: string,
): Promise<void> {
  const leftBehind = () => {
    if (madeIn.holds()) return false;
    madeIn.noteLeftBehind(`Task ${task.id} "${task.title}" was created`);
    ending.onLeft();
    return true;
  };
  if (leftBehind()) return;
  // The scope agent reads its model and gates when it starts, so they are stored first.
  await ending.applyTaskOptions(task.id);
  if (leftBehind()) return;
  useTaskStore.getState().setTask(toTaskSummary(task));
  useAppStore.getState().openTab({ id: task.id, title: task.title, type: "task" });
  if (successToast) addToast(successToast, "success");
  ending.onDone(task);
  void startStageAgentWithToast(task.id, "scope");
}

export interface NewTaskRequest {
  text: string;
  taskType: TaskType;
  images: readonly string[];
  baseBranchOverride: string | null;
}

export async function createNewTask(request: NewTaskRequest): Promise<TaskRecord> {
  const text = request.text.trim();
  return (await createTask({
    title: deriveTaskTitle(text),
    taskType: request.taskType,
    initialContext: text,
    images: [...request.images],
    baseBranchOverride: request.baseBranchOverride,
  })) as TaskRecord;
}

export interface ImportRequest {
  input: string;
  taskType: TaskType;
  baseBranchOverride: string | null;
}

/** An input that reads as no known tracker still goes through, under the system "unknown". */
export async function importIssue(request: ImportRequest): Promise<TaskRecord> {
  const input = request.input.trim();
  const reference = parseIssueReference(input);
  return (await importExternal({
    sourceSystem: reference?.system ?? "unknown",
    sourceId: reference?.id ?? input,
    sourceUrl: reference?.url ?? null,
    taskType: request.taskType,
    baseBranchOverride: request.baseBranchOverride,
  })) as TaskRecord;
}

export interface ScopingRequest {
  item: BacklogItem;
  text: string;
  taskType: TaskType;
  baseBranchOverride: string | null;
}

/** The item's edits the builder made in the dialog: only the keys that changed. */
export function backlogItemChanges(item: BacklogItem, title: string, taskType: TaskType): BacklogItemChanges {
  const changes: BacklogItemChanges = {};
  if (title !== item.title) changes.title = title;
  if (taskType !== item.type) changes.itemType = taskType;
  return changes;
}

/** The item's edits go first; should the project be left meanwhile, the next one's namesake is not promoted. */
export async function promoteToTask(request: ScopingRequest, madeIn: ProjectBinding): Promise<TaskRecord> {
  const changes = backlogItemChanges(request.item, deriveTaskTitle(request.text), request.taskType);
  if (Object.keys(changes).length > 0) {
    const updated = (await updateBacklogItem(request.item.id, changes)) as BacklogItem;
    if (!madeIn.holds()) throw new Error(PROJECT_LEFT_TEXT);
    if (updated && typeof updated.id === "string") useBacklogStore.getState().setItem(updated);
  }
  return (await promoteBacklogItem(request.item.id, request.baseBranchOverride)) as TaskRecord;
}

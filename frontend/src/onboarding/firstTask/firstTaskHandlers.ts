// The root's handlers behind the first-task view's three paths, and the ending they share:
// the new task followed by the activation funnel, open in its tab on the main view, with
// its scope agent starting.
import { suggestStarterTasks } from "../../commands/api/config";
import { createTask, importExternal } from "../../commands/api/tasks";
import { displayError } from "../../commands/errors";
import { startActivationFunnel } from "../../autonomy/activation";
import { captureAnalyticsEvent } from "../../reporting/analytics";
import { startStageAgentWithToast } from "../../sessions/stageAgents";
import { useAppStore } from "../../stores/appStore";
import { bindToOpenProject, type ProjectBinding } from "../../stores/projectBinding";
import { clearOnboardingPending } from "../../stores/projectPaths";
import { toTaskSummary, useTaskStore } from "../../stores/taskStore";
import type { TaskSuggestion } from "../../stores/taskSuggestionsStore";
import { addToast } from "../../stores/toastStore";
import type { TaskRecord } from "../../tasks/types";
import { settleSetupResultForFirstTask } from "../setupResult";
import type { FirstTaskHandlers, ImportInput } from "./firstTaskInputs";
import { FIRST_TASK_EVENTS } from "./firstTaskPaths";
import { deriveTaskTitle } from "../../taskCreation/taskTitle";
import { suggestionRawText } from "./suggestionBrief";

/** A command's answer that must be a record with an id; anything else is a failure, not a task. */
function withId<T extends { id: string }>(answer: unknown, what: string): T {
  if (!answer || typeof answer !== "object" || typeof (answer as { id?: unknown }).id !== "string") {
    throw new Error(`The ${what} came back without an id`);
  }
  return answer as T;
}

/**
 * The task is made from what the builder wrote, as the New task dialog makes one: titled by its
 * first sentence (which names its merge commit too), with a type the caller knows (a
 * suggestion's). It never passes through the backlog, so nothing on it says it came from there.
 */
async function createFromText(rawText: string, taskType?: string): Promise<TaskRecord> {
  return withId<TaskRecord>(
    await createTask({
      title: deriveTaskTitle(rawText),
      taskType: taskType && taskType.trim() !== "" ? taskType : null,
      initialContext: rawText,
    }),
    "task",
  );
}

/** A task made in a project the window has left stays there; its tab here would show another task. */
async function openFirstTask(task: TaskRecord, madeIn: ProjectBinding): Promise<void> {
  if (!madeIn.holds()) return madeIn.noteLeftBehind(`Task ${task.id} "${task.title}" was created`);
  const { projectPath } = useAppStore.getState();
  if (projectPath !== null) clearOnboardingPending(projectPath);
  startActivationFunnel(task.id);
  useTaskStore.getState().setTask(toTaskSummary(task));
  useAppStore.getState().openTab({ id: task.id, title: task.title, type: "task" });
  settleSetupResultForFirstTask();
  useAppStore.getState().setView("main");
  captureAnalyticsEvent(FIRST_TASK_EVENTS.firstStageStarted, { taskId: task.id, stage: "scope" });
  // A failed start is a warning toast; the task stays open either way.
  await startStageAgentWithToast(task.id, "scope");
}

async function startWritten(text: string): Promise<void> {
  const madeIn = bindToOpenProject();
  let task: TaskRecord;
  try {
    task = await createFromText(text);
  } catch (error) {
    addToast(`Could not start task: ${displayError(error)}`, "error");
    throw error;
  }
  captureAnalyticsEvent(FIRST_TASK_EVENTS.customStoryPromoted, { taskId: task.id });
  await openFirstTask(task, madeIn);
}

async function startSuggestion(suggestion: TaskSuggestion): Promise<void> {
  const madeIn = bindToOpenProject();
  try {
    const task = await createFromText(suggestionRawText(suggestion.title, suggestion.brief), suggestion.type);
    captureAnalyticsEvent(FIRST_TASK_EVENTS.suggestTaskPicked, { taskId: task.id });
    await openFirstTask(task, madeIn);
  } catch (error) {
    addToast(`Could not start task: ${displayError(error)}`, "error");
    throw error;
  }
}

async function importIssue(input: ImportInput): Promise<void> {
  const madeIn = bindToOpenProject();
  const task = withId<TaskRecord>(
    await importExternal({
      sourceSystem: input.sourceSystem,
      sourceId: input.sourceId,
      sourceUrl: input.sourceUrl,
      externalTitle: null,
      taskType: null,
      baseBranchOverride: null,
    }),
    "task",
  );
  if (!madeIn.holds()) return madeIn.noteLeftBehind(`Issue imported to ${task.id}`);
  addToast(`Imported to ${task.id}`, "success");
  await openFirstTask(task, madeIn);
}

export function firstTaskHandlers(): FirstTaskHandlers {
  return {
    onWrite: startWritten,
    onImport: importIssue,
    onSuggestRequest: async () => {
      // The proposals come later, by the suggestions event the root follows.
      await suggestStarterTasks();
    },
    onSuggestionPick: startSuggestion,
  };
}

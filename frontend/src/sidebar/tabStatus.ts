// The status a task's tab shows, from the task list and the task's stage run.
import { agentAtWork, useStageRunStore } from "../stores/stageRunStore";
import { useTaskStore } from "../stores/taskStore";
import { tabStatusOf, type TabStatus } from "../tasks/taskState";

export function tabStatus(taskId: string): TabStatus {
  const summary = useTaskStore.getState().tasks[taskId];
  const running = agentAtWork(useStageRunStore.getState().activeStages[taskId]);
  return tabStatusOf(summary?.currentStageStatus, running);
}

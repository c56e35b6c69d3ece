// Opens a task's tab from the memory view, titled from the task store when it knows the task.
import { useAppStore } from "../stores/appStore";
import { useTaskStore } from "../stores/taskStore";

export function openTaskTab(taskId: string): void {
  const title = useTaskStore.getState().tasks[taskId]?.title || taskId;
  useAppStore.getState().openTab({ id: taskId, title, type: "task" });
}

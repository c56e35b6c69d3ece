// A task summary for the sidebar's tests: an idle task in implementation unless told otherwise.
import type { TaskSummary } from "../tasks/types";

export const taskSummary = (id: string, fields: Partial<TaskSummary> = {}): TaskSummary => ({
  id,
  title: `Task ${id}`,
  stage: "implementation",
  status: "in_progress",
  type: "task",
  currentStageStatus: "in_progress",
  ...fields,
});

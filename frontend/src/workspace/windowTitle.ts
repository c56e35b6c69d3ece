// The window title from the stage agents that are running.
import type { StageExecution } from "../stores/stageRunStore";
import { isStage, STAGE_WORDS } from "../tasks/stages";
import type { TaskSummary } from "../tasks/types";

export const PRODUCT_TITLE = "korvane>";

export function windowTitle(activeStages: Record<string, StageExecution>, tasks: Record<string, TaskSummary>): string {
  const running = Object.values(activeStages).filter((run) => run.status === "running");
  if (running.length === 0) return PRODUCT_TITLE;
  if (running.length > 1) return `${PRODUCT_TITLE} — ${running.length} agents running`;
  const [run] = running;
  if (!isStage(run.stage)) return PRODUCT_TITLE;
  const gerund = STAGE_WORDS[run.stage].progressive;
  const task = tasks[run.taskId];
  const total = task?.totalPhases ?? 0;
  if (run.stage === "implementation" && typeof task?.phase === "number" && total > 0) {
    return `${PRODUCT_TITLE} — ${gerund} Phase ${Math.min(task.phase + 1, total)} of ${total}`;
  }
  return `${PRODUCT_TITLE} — ${gerund}`;
}

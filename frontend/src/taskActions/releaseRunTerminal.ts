// Lets go of everything a task's run terminal holds once the task leaves the pipeline.
import { useRunTerminalStore } from "../stores/runTerminalStore";
import { useStageRunStore } from "../stores/stageRunStore";
import { terminalPool } from "../terminal/terminalPool";

export const runPaneId = (taskId: string): string => `${taskId}:run`;

export function releaseRunTerminal(taskId: string): void {
  terminalPool.destroy(runPaneId(taskId));
  const runs = useRunTerminalStore.getState();
  const run = runs.terminals[taskId];
  if (run) useStageRunStore.getState().clearSessionBuffer(run.sessionId);
  runs.clearForTask(taskId);
}

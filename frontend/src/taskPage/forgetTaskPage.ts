// What the window lets go of as a task's tab closes: the terminal widget, the kept output of an
// agent that no longer works, and the task's fetched documents, diffs and mockups. A tab opened
// again asks the back end for them afresh, so nothing is held per task closed.
import { forgetTaskDiffs } from "../diff/diffCache";
import { forgetAgentReplay } from "../sessions/agentReplay";
import { forgetTaskMockups } from "../stagePanes/design/mockupCache";
import { useStageRunStore } from "../stores/stageRunStore";
import { forgetLiveStageContent } from "../tasks/useLiveStageContent";
import { terminalPool } from "../terminal/terminalPool";

// A task's session and its kept output outlive the tab while an agent still works in it.
const FINISHED_RUN = new Set(["completed", "failed", "aborted"]);

function forgetTaskTerminal(taskId: string): void {
  // The widget goes with the tab whatever runs: a tab opened again replays the kept output
  // into a new one, so no scrollback, rows or renderer is held per tab closed.
  terminalPool.destroy(taskId);
  const hub = useStageRunStore.getState();
  const run = hub.activeStages[taskId];
  if (run && !FINISHED_RUN.has(run.status)) return;
  const sessionId = hub.ptySessions[taskId];
  hub.clearPtyBuffer(taskId);
  if (sessionId) {
    hub.clearSessionBuffer(sessionId);
    forgetAgentReplay(sessionId);
  }
  hub.removePtySession(taskId);
}

export function forgetTaskPage(taskId: string): void {
  forgetTaskTerminal(taskId);
  forgetLiveStageContent(taskId);
  forgetTaskDiffs(taskId);
  forgetTaskMockups(taskId);
}

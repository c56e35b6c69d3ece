// The back end's events the live implementation pane follows: each rereads the task; an approved
// final phase advances a stage that stops there, a recovered drift continues the agent, and
// progress reports move the phase's progress forward only.
import { gatePolicyOf } from "../../autonomy/gatePolicy";
import { useBackendEvent } from "../../events/useBackendEvent";
import type { StageRun } from "../../sessions/useStageRun";
import { useStageRunStore } from "../../stores/stageRunStore";
import type { TaskRecord } from "../../tasks/types";
import { progressReport, STAGE, withProgress } from "./implementationModel";
import type { ImplementationActions } from "./useImplementationActions";

type Payload = Record<string, unknown>;
const forTask = (payload: unknown, taskId: string) => (payload as Payload | null)?.taskId === taskId;

export function useImplementationEvents(
  taskId: string,
  task: TaskRecord,
  run: StageRun,
  actions: Pick<ImplementationActions, "reread" | "advance" | "continueAgent">,
): void {
  const { reread, advance, continueAgent } = actions;
  useBackendEvent("mcp:phase-complete", reread);
  useBackendEvent("mcp:test-results", reread);
  useBackendEvent("mcp:manual-tests", reread);
  useBackendEvent("korvane:looped-back", reread);
  useBackendEvent("korvane:phase-changes-requested", (payload) => forTask(payload, taskId) && reread());
  useBackendEvent<Payload>("korvane:phase-approved", (payload) => {
    if (!forTask(payload, taskId)) return;
    reread();
    if (payload.isFinalPhase === true && gatePolicyOf(task.gatePolicies, STAGE) === "stop") void advance();
    else if (typeof payload.sessionId === "string" && payload.sessionId !== "")
      run.pty.register(payload.sessionId, STAGE);
  });
  useBackendEvent("korvane:worktree-drift-recovered", (payload) => {
    if (!forTask(payload, taskId)) return;
    reread();
    void continueAgent("drift_recovery");
  });
  useBackendEvent<Payload>("mcp:progress", (payload) => {
    if (!forTask(payload, taskId)) return;
    const report = progressReport(payload);
    if (!report) return;
    const hub = useStageRunStore.getState();
    if (withProgress(hub.getPhaseProgress(taskId), report.phase, report.percentage, report.description))
      hub.setPhaseProgress(taskId, report.phase, report.percentage, report.description);
  });
}

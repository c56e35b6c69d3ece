// A stage pane's run state, read from the back end while its agent runs or after it failed: the
// notice and its restart, which starts the stage's agent afresh through the pane's own controller.
import type { StageRun } from "../../sessions/useStageRun";
import { runNotice } from "./stageRunNotice";
import { StageRunNotice } from "./StageRunNotice";
import { useStageRunState } from "./useStageRunState";

export interface StageRunStateProps {
  taskId: string;
  stage: string;
  run: StageRun;
  /** The task waits on the builder's decision: a quiet agent is then waiting, not stalled. */
  awaitingBuilder?: boolean;
  onOpenTerminal?: () => void;
  /** How the pane starts its agent again; the controller's fresh start by default. */
  onRestart?: () => void;
}

export function StageRunState({
  taskId,
  stage,
  run,
  awaitingBuilder = false,
  onOpenTerminal,
  onRestart,
}: StageRunStateProps) {
  // A failed run is read too: after its last retry the back end says why it failed.
  const watching = run.pty.status === "running" || run.pty.status === "retrying" || run.pty.status === "failed";
  const report = useStageRunState(taskId, stage, watching, run.pty.sessionId);
  const notice = watching ? runNotice(report, awaitingBuilder) : null;
  return (
    <StageRunNotice
      notice={notice}
      restarting={run.starting}
      onRestart={onRestart ?? (() => void run.start())}
      onOpenTerminal={onOpenTerminal}
    />
  );
}

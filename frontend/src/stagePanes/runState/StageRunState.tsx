// A stage pane's run state, read from the back end while its agent runs or after it failed: the
// notice and its restart, which starts the stage's agent afresh through the pane's own controller.
import type { ReactNode } from "react";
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
  /**
   * The pane's own card for an agent that ended in failure, shown unless the notice already says
   * the run failed: two failure banners would offer the same restart twice.
   */
  failure?: ReactNode;
}

export function StageRunState({
  taskId,
  stage,
  run,
  awaitingBuilder = false,
  onOpenTerminal,
  onRestart,
  failure = null,
}: StageRunStateProps) {
  // A failed run is read too: after its last retry the back end says why it failed.
  const watching = run.pty.status === "running" || run.pty.status === "retrying" || run.pty.status === "failed";
  const report = useStageRunState(taskId, stage, watching, run.pty.sessionId);
  const notice = watching ? runNotice(report, awaitingBuilder) : null;
  return (
    <>
      {notice?.state === "failed" ? null : failure}
      <StageRunNotice
        notice={notice}
        restarting={run.starting}
        onRestart={onRestart ?? (() => void run.start())}
        onOpenTerminal={onOpenTerminal}
      />
    </>
  );
}

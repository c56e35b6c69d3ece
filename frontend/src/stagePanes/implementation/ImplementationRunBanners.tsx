// The banners above the live implementation terminal: a loop-back, a blocked phase commit, a
// failed start, a recovered worktree drift, a failed or ended agent session, the run's state and
// an autonomous run that takes long.
import { AgentFailureCard } from "../../autonomy/AgentFailureCard";
import { LongRunWarning } from "../../autonomy/LongRunWarning";
import type { StageRun } from "../../sessions/useStageRun";
import { useStageRunStore } from "../../stores/stageRunStore";
import { SessionEndedBanner } from "../../taskPage/SessionEndedBanner";
import { LONG_RUN_WARNING_MS } from "../../tasks/stages";
import { StageRunState } from "../runState/StageRunState";
import { LoopBackBanner, PhaseCommitBlockedBanner, WorktreeDriftNotice } from "./ImplementationBanners";
import { STAGE } from "./implementationModel";
import type { LiveImplementation } from "./liveImplementationModel";
import type { ImplementationActions } from "./useImplementationActions";
import styles from "./ImplementationPane.module.css";

export function StartError({ message }: { message: string }) {
  return (
    <p role="alert" className={styles.error} data-testid="implementation-start-error">
      {`Failed to start implementation agent: ${message}`}
    </p>
  );
}

export interface ImplementationRunBannersProps {
  taskId: string;
  shown: LiveImplementation;
  run: StageRun;
  actions: Pick<ImplementationActions, "retrying" | "retryCommit" | "resume" | "abort">;
  onOpenTerminal: () => void;
}

export function ImplementationRunBanners({
  taskId,
  shown,
  run,
  actions,
  onOpenTerminal,
}: ImplementationRunBannersProps) {
  const execution = useStageRunStore((state) => state.activeStages[taskId]);
  return (
    <div className={styles.banners}>
      {shown.loopBack ? <LoopBackBanner entry={shown.loopBack} /> : null}
      {shown.commitBlock ? (
        <PhaseCommitBlockedBanner
          block={shown.commitBlock}
          retrying={actions.retrying}
          onRetry={() => void actions.retryCommit()}
        />
      ) : null}
      {run.startError ? <StartError message={run.startError} /> : null}
      {shown.drift ? <WorktreeDriftNotice notice={shown.drift} /> : null}
      {shown.showSessionEnded ? <SessionEndedBanner stage={STAGE} onResume={actions.resume} /> : null}
      <StageRunState
        taskId={taskId}
        stage={STAGE}
        run={run}
        awaitingBuilder={shown.phaseAwaits || shown.awaitingApproval}
        onOpenTerminal={onOpenTerminal}
        failure={
          shown.showFailure ? (
            <AgentFailureCard
              stage={STAGE}
              phase={shown.counts.current}
              exitCode={run.pty.lastExitCode}
              retryAttempt={execution?.retryAttempt ?? null}
              maxRetries={(execution as { maxRetries?: number } | undefined)?.maxRetries ?? null}
              onRetry={actions.resume}
              onViewLogs={() => {}}
              onAbortTask={() => run.setCancelDialogOpen(true)}
            />
          ) : null
        }
      />
      {shown.showLongRunWarning ? (
        <LongRunWarning
          stage={STAGE}
          elapsedMs={run.elapsedMs}
          expectedMs={LONG_RUN_WARNING_MS.implementation}
          onAbort={() => void actions.abort()}
        />
      ) : null}
    </div>
  );
}

// The frame every agent-run stage view shares: the agent's column (context nudge, fold bar, the
// run's state, the failure, stop and long-run banners, the terminal) split beside the stage's document.
import type { ReactNode } from "react";
import { AgentFailureCard } from "../../autonomy/AgentFailureCard";
import { CompactionNudge } from "../../autonomy/CompactionNudge";
import { LongRunWarning } from "../../autonomy/LongRunWarning";
import type { StageRun } from "../../sessions/useStageRun";
import { SessionEndedBanner } from "../../taskPage/SessionEndedBanner";
import { StageSplit } from "../../taskPage/StageSplit";
import { StageTerminal } from "../../taskPage/StageTerminal";
import { TerminalFoldBar, useTerminalExpanded, type FoldBarTone } from "../../taskPage/TerminalFoldBar";
import { LONG_RUN_WARNING_MS, type Stage } from "../../tasks/stages";
import { StageRunState } from "./StageRunState";
import styles from "./StageRunFrame.module.css";

export interface StageRunFrameProps {
  taskId: string;
  stage: Stage;
  run: StageRun;
  /** The divider's accessible name. */
  separatorLabel: string;
  fold: { label: string; tone: FoldBarTone } | null;
  /** False once the task is finished: a closed task has no run to describe. */
  showRunState: boolean;
  /** The stage is with the builder: a quiet agent is waiting, not stalled. */
  awaitingBuilder: boolean;
  showFailure: boolean;
  retryAttempt?: number | null;
  showEnded: boolean;
  emphasiseEnded?: boolean;
  showLongRun: boolean;
  /** Starts the stage's agent again, from the failure card and the ended banner. */
  onRestart: () => void;
  /** The run-state notice's own restart, where the stage offers one there. */
  onRunStateRestart?: () => void;
  onAbort: () => void;
  /** Defaults to the task's cancel dialog. */
  onAbortTask?: () => void;
  compactionNudge?: boolean;
  /** Extra class of the agent's column, for a stage whose column is inset. */
  columnClassName?: string;
  /** The terminal counts as active only while unfolded (the design stage's document takes the keys). */
  activeOnlyWhenShown?: boolean;
  onCrossStageReset?: () => void;
  /** The stage's document, beside the terminal. */
  children: ReactNode;
}

export function StageRunFrame(props: StageRunFrameProps) {
  const { taskId, stage, run, fold } = props;
  const [expanded, setExpanded] = useTerminalExpanded(taskId);
  const openTerminal = () => setExpanded(true);
  const failure = props.showFailure ? (
    <AgentFailureCard
      stage={stage}
      exitCode={run.pty.lastExitCode}
      retryAttempt={props.retryAttempt}
      onRetry={props.onRestart}
      onViewLogs={openTerminal}
      onAbortTask={props.onAbortTask ?? (() => run.setCancelDialogOpen(true))}
    />
  ) : null;
  const column = (
    <div
      className={props.columnClassName ? `${styles.column} ${props.columnClassName}` : styles.column}
      data-session={run.pty.sessionId ?? ""}
      data-status={run.pty.status}
    >
      {props.compactionNudge !== false ? <CompactionNudge ownerKind="stage" ownerId={taskId} stage={stage} /> : null}
      {fold ? <TerminalFoldBar taskId={taskId} label={fold.label} tone={fold.tone} /> : null}
      {props.showRunState ? (
        <StageRunState
          taskId={taskId}
          stage={stage}
          run={run}
          awaitingBuilder={props.awaitingBuilder}
          onOpenTerminal={openTerminal}
          onRestart={props.onRunStateRestart}
          failure={failure}
        />
      ) : (
        failure
      )}
      {props.showEnded ? (
        <SessionEndedBanner stage={stage} onResume={props.onRestart} emphasise={props.emphasiseEnded} />
      ) : null}
      {props.showLongRun ? (
        <LongRunWarning
          stage={stage}
          elapsedMs={run.elapsedMs}
          expectedMs={LONG_RUN_WARNING_MS[stage]}
          onAbort={props.onAbort}
        />
      ) : null}
      <div className={styles.host} hidden={!expanded}>
        <StageTerminal
          paneId={taskId}
          stage={stage}
          onData={(data) => void run.pty.write(data)}
          onResize={run.pty.resize}
          onTerminalReady={run.setTerminal}
          onCrossStageReset={props.onCrossStageReset}
          active={props.activeOnlyWhenShown ? expanded : undefined}
        />
      </div>
    </div>
  );
  return (
    <StageSplit
      taskId={taskId}
      stage={stage}
      separatorLabel={props.separatorLabel}
      terminal={column}
      document={props.children}
    />
  );
}

// The left side of the design split: the run's state and banners over the designer agent's terminal.
import { AgentFailureCard } from "../../autonomy/AgentFailureCard";
import { CompactionNudge } from "../../autonomy/CompactionNudge";
import { LongRunWarning } from "../../autonomy/LongRunWarning";
import type { StageRun } from "../../sessions/useStageRun";
import { SessionEndedBanner } from "../../taskPage/SessionEndedBanner";
import { StageTerminal } from "../../taskPage/StageTerminal";
import { TerminalFoldBar, useTerminalExpanded } from "../../taskPage/TerminalFoldBar";
import { LONG_RUN_WARNING_MS } from "../../tasks/stages";
import { StageRunState } from "../runState/StageRunState";
import type { DesignPaneModel } from "./designPaneModel";
import styles from "./DesignPane.module.css";

export function DesignTerminalPart({
  taskId,
  run,
  model,
  onAbortTask,
  awaitingBuilder = false,
}: {
  taskId: string;
  run: StageRun;
  model: DesignPaneModel;
  onAbortTask: () => void;
  awaitingBuilder?: boolean;
}) {
  const [expanded, setExpanded] = useTerminalExpanded(taskId);
  return (
    <div className={styles.terminalPart} data-session={run.pty.sessionId ?? ""} data-status={run.pty.status}>
      <CompactionNudge ownerKind="stage" ownerId={taskId} stage="design" />
      <TerminalFoldBar taskId={taskId} label={model.fold.label} tone={model.fold.tone} />
      <StageRunState
        taskId={taskId}
        stage="design"
        run={run}
        awaitingBuilder={awaitingBuilder}
        onOpenTerminal={() => setExpanded(true)}
      />
      {model.showFailure ? (
        <AgentFailureCard
          stage="design"
          exitCode={run.pty.lastExitCode}
          onRetry={() => void run.start()}
          onViewLogs={() => setExpanded(true)}
          onAbortTask={onAbortTask}
        />
      ) : null}
      {model.showEnded ? <SessionEndedBanner stage="design" onResume={() => void run.start()} /> : null}
      {model.showLongRun ? (
        <LongRunWarning
          stage="design"
          elapsedMs={run.elapsedMs}
          expectedMs={LONG_RUN_WARNING_MS.design}
          onAbort={() => void run.abort()}
        />
      ) : null}
      <div className={styles.terminal} hidden={!expanded}>
        <StageTerminal
          paneId={taskId}
          stage="design"
          onData={(data) => void run.pty.write(data)}
          onResize={run.pty.resize}
          onTerminalReady={run.setTerminal}
          active={expanded}
        />
      </div>
    </div>
  );
}

// The scope agent's side of the split: the context nudge, the fold bar with the run's state,
// the run's state, the failure, stop and long-run banners, and the terminal itself.
import type { ReactNode } from "react";
import { AgentFailureCard } from "../../autonomy/AgentFailureCard";
import { CompactionNudge } from "../../autonomy/CompactionNudge";
import { LongRunWarning } from "../../autonomy/LongRunWarning";
import type { StageRun } from "../../sessions/useStageRun";
import { SessionEndedBanner } from "../../taskPage/SessionEndedBanner";
import { StageSplit } from "../../taskPage/StageSplit";
import { StageTerminal } from "../../taskPage/StageTerminal";
import { TerminalFoldBar, useTerminalExpanded, type FoldBarTone } from "../../taskPage/TerminalFoldBar";
import { LONG_RUN_WARNING_MS } from "../../tasks/stages";
import { StageRunState } from "../runState/StageRunState";
import styles from "./ScopePane.module.css";

const FOLD_BAR: Record<string, { label: string; tone: FoldBarTone }> = {
  running: { label: "Scoping...", tone: "running" },
  retrying: { label: "Scoping...", tone: "running" },
  completed: { label: "Scope generated", tone: "done" },
  aborted: { label: "Scoping stopped", tone: "stopped" },
  failed: { label: "Scope generation failed", tone: "error" },
};

export interface ScopeTerminalPartProps {
  taskId: string;
  run: StageRun;
  /** The task is completed, archived or cancelled: nothing offers to run again. */
  terminal: boolean;
  autonomous: boolean;
  onResume: () => void;
  document: ReactNode;
  /** The scope is with the builder (submitted for review): a quiet agent is waiting, not stalled. */
  awaitingBuilder?: boolean;
}

export function ScopeTerminalPart({
  taskId,
  run,
  terminal,
  autonomous,
  onResume,
  document,
  awaitingBuilder = false,
}: ScopeTerminalPartProps) {
  const [expanded, setExpanded] = useTerminalExpanded(taskId);
  const status = run.pty.status;
  const bar = FOLD_BAR[status] ?? FOLD_BAR.running;
  const terminalPart = (
    <div className={styles.terminalPart} data-session={run.pty.sessionId ?? ""} data-status={status}>
      <CompactionNudge ownerKind="stage" ownerId={taskId} stage="scope" />
      <TerminalFoldBar taskId={taskId} label={bar.label} tone={bar.tone} />
      {!terminal ? (
        <StageRunState
          taskId={taskId}
          stage="scope"
          run={run}
          awaitingBuilder={awaitingBuilder}
          onOpenTerminal={() => setExpanded(true)}
        />
      ) : null}
      {status === "failed" && !terminal ? (
        <AgentFailureCard
          stage="scope"
          exitCode={run.pty.lastExitCode}
          onRetry={onResume}
          onViewLogs={() => setExpanded(true)}
          onAbortTask={() => run.setCancelDialogOpen(true)}
        />
      ) : null}
      {status === "aborted" && !terminal ? <SessionEndedBanner stage="scope" onResume={onResume} emphasise /> : null}
      {status === "running" && autonomous ? (
        <LongRunWarning
          stage="scope"
          elapsedMs={run.elapsedMs}
          expectedMs={LONG_RUN_WARNING_MS.scope}
          onAbort={() => void run.abort()}
        />
      ) : null}
      <div className={styles.terminalHost} hidden={!expanded}>
        <StageTerminal
          paneId={taskId}
          stage="scope"
          onData={(data) => void run.pty.write(data)}
          onResize={run.pty.resize}
          onTerminalReady={run.setTerminal}
        />
      </div>
    </div>
  );
  return (
    <StageSplit
      taskId={taskId}
      stage="scope"
      separatorLabel="Resize terminal and preview panels"
      terminal={terminalPart}
      document={document}
    />
  );
}

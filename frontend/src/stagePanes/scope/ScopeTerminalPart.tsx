// The scope agent's side of the split: the fold bar words of each run state, and which of the
// shared frame's banners the scope shows.
import type { ReactNode } from "react";
import type { StageRun } from "../../sessions/useStageRun";
import type { FoldBarTone } from "../../taskPage/TerminalFoldBar";
import { StageRunFrame } from "../runState/StageRunFrame";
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
  const status = run.pty.status;
  return (
    <StageRunFrame
      taskId={taskId}
      stage="scope"
      run={run}
      separatorLabel="Resize terminal and preview panels"
      fold={FOLD_BAR[status] ?? FOLD_BAR.running}
      showRunState={!terminal}
      awaitingBuilder={awaitingBuilder}
      showFailure={status === "failed" && !terminal}
      showEnded={status === "aborted" && !terminal}
      emphasiseEnded
      showLongRun={status === "running" && autonomous}
      onRestart={onResume}
      onAbort={() => void run.abort()}
      columnClassName={styles.terminalPart}
    >
      {document}
    </StageRunFrame>
  );
}

// Which of the release pane's controls and parts show, from the run, the task and its release block.
import type { FoldBarTone } from "../../taskPage/TerminalFoldBar";
import { isTerminalStatus } from "../../taskPage/statusCardModel";
import type { PaneStatus } from "../../sessions/usePtySession";

export interface ReleaseControlsInput {
  run: PaneStatus;
  taskStatus: string;
  awaitingApproval: boolean;
  blocked: boolean;
}

export interface ReleaseControls {
  /** The work area is the completion view. */
  finished: boolean;
  sendBack: boolean;
  start: "Start Release" | "Restart Release" | null;
  completedBadge: boolean;
  abort: boolean;
  completeTask: boolean;
  failureCard: boolean;
  endedBanner: boolean;
  fold: { label: string; tone: FoldBarTone };
}

const FOLD: Record<PaneStatus, { label: string; tone: FoldBarTone }> = {
  pending: { label: "Running release...", tone: "running" },
  running: { label: "Running release...", tone: "running" },
  retrying: { label: "Running release...", tone: "running" },
  completed: { label: "Release complete", tone: "done" },
  aborted: { label: "Releasing stopped", tone: "stopped" },
  failed: { label: "Release agent failed", tone: "error" },
};

export function releaseControls({ run, taskStatus, awaitingApproval, blocked }: ReleaseControlsInput): ReleaseControls {
  const terminal = isTerminalStatus(taskStatus);
  const completed = taskStatus === "completed";
  const finished = completed || taskStatus === "awaiting_merge";
  const pending = run === "pending";
  const running = run === "running" || run === "retrying";
  return {
    finished,
    sendBack: !pending && !terminal,
    start: running || terminal ? null : pending ? "Start Release" : "Restart Release",
    completedBadge: completed,
    abort: running,
    completeTask: (awaitingApproval || run === "completed" || run === "failed") && !finished && !blocked,
    failureCard: run === "failed" && !terminal,
    endedBanner: run === "aborted",
    fold: FOLD[run],
  };
}

// What the design pane offers for where the task and its agent stand.
import type { FoldBarTone } from "../../taskPage/TerminalFoldBar";
import type { WaitingOn } from "../../tasks/nextAction";
import type { PaneStatus } from "../../sessions/usePtySession";

export interface DesignPaneInput {
  runStatus: PaneStatus;
  /** The design stage's own status in the task record. */
  stageStatus: string | null;
  waitingOn: WaitingOn;
  /** Completed, archived or cancelled. */
  finished: boolean;
  hasSections: boolean;
  autonomous: boolean;
}

export interface DesignPaneModel {
  navAction: "start" | "restart" | "abort" | null;
  body: "split" | "preview" | "status-card";
  fold: { label: string; tone: FoldBarTone };
  showFailure: boolean;
  showEnded: boolean;
  showLongRun: boolean;
  decision: "approve" | "advance" | null;
  revising: boolean;
  sendingEnabled: boolean;
}

const LIVE = new Set<PaneStatus>(["running", "retrying"]);

function foldOf(status: PaneStatus): DesignPaneModel["fold"] {
  if (status === "completed") return { label: "Design complete", tone: "done" };
  if (status === "aborted") return { label: "Designing stopped", tone: "stopped" };
  if (status === "failed") return { label: "Design agent failed", tone: "error" };
  return { label: "Running design...", tone: "running" };
}

export function designPaneModel(input: DesignPaneInput): DesignPaneModel {
  const running = LIVE.has(input.runStatus);
  const pending = input.runStatus === "pending";
  const navAction = running ? "abort" : input.finished ? null : pending ? "start" : "restart";
  // The designer stays in its session after asking for review, so the decision does not wait for the agent to end.
  const decision = input.finished
    ? null
    : input.stageStatus === "awaiting_approval" || input.waitingOn === "awaiting_approval"
      ? "approve"
      : input.waitingOn === "ready_to_advance" || input.stageStatus === "approved"
        ? "advance"
        : null;
  return {
    navAction,
    body: !pending ? "split" : input.hasSections ? "preview" : "status-card",
    fold: foldOf(input.runStatus),
    showFailure: input.runStatus === "failed" && !input.finished,
    showEnded: input.runStatus === "aborted" && !input.finished,
    showLongRun: running && input.autonomous,
    decision,
    revising: input.stageStatus === "changes_requested",
    sendingEnabled: !input.finished,
  };
}

// What the live implementation pane shows for a task and its agent's run: the overview or the
// terminal layout, the header's actions and labels, and which banners are up.
import {
  driftNotice,
  loopBackActive,
  phaseCommitBlocked,
  type DriftNotice,
  type PhaseCommitBlock,
} from "../../tasks/eventDerivations";
import { stageLabel } from "../../tasks/stages";
import { approvalState } from "../../tasks/taskState";
import type { TaskRecord } from "../../tasks/types";
import {
  isFinished,
  loopBackEntries,
  phaseCounts,
  phaseStatusOf,
  stageAfterImplementation,
  type ImplementationView,
  type LoopBackEntry,
  type PhaseCounts,
} from "./implementationModel";

const ARMED = new Set(["awaiting_approval", "changes_requested"]);
export const REVISION_TOOLTIP = "Revision in progress \u2014 wait for the agent to finish";

export interface LiveImplementationInput {
  task: TaskRecord;
  /** The view the builder keeps (or the sessions lead to). */
  view: ImplementationView;
  /** The status of the pane's agent terminal session. */
  runStatus: string;
  autonomous: boolean;
}

export interface LiveImplementation {
  counts: PhaseCounts;
  phaseStatus: string | null;
  nextStage: string;
  finished: boolean;
  awaitingApproval: boolean;
  pendingRevision: boolean;
  /** The work is done and the agent asks for the stage's review: the view then follows the sessions no more. */
  settled: boolean;
  /** A phase awaits approval: approving it starts the next phase, so no agent is needed meanwhile. */
  phaseAwaits: boolean;
  /** The approval bar is up: a phase waits on the builder, even with no session left (after a restart). */
  approvalBar: boolean;
  layout: "overview" | "terminal";
  agentRunning: boolean;
  phaseLabel: string;
  /** The stage's Request Changes and Advance, once the work is done; the revision tooltip while one runs. */
  advance: { label: string; blockedBy: string | null } | null;
  loopBack: LoopBackEntry | null;
  commitBlock: PhaseCommitBlock | null;
  drift: DriftNotice | null;
  showFailure: boolean;
  showSessionEnded: boolean;
  showLongRunWarning: boolean;
}

export function liveImplementation({ task, view, runStatus, autonomous }: LiveImplementationInput): LiveImplementation {
  const counts = phaseCounts(task);
  const phaseStatus = phaseStatusOf(task);
  const { awaitingApproval, pendingRevision } = approvalState(task);
  const finished = isFinished(task);
  // A plan without phases has its stage reviewed once the agent asks, as if its one phase were done.
  const workDone = counts.allDone || counts.unphased;
  const settled = workDone && awaitingApproval;
  const nextStage = stageAfterImplementation(task);
  const phaseAwaits = phaseStatus === "awaiting_approval";
  const approvalBar = phaseStatus !== null && ARMED.has(phaseStatus);
  const agentRunning = runStatus === "running";
  const lastLoopBack = loopBackActive(task).active ? (loopBackEntries(task.loopBackHistory).at(-1) ?? null) : null;
  return {
    counts,
    phaseStatus,
    nextStage,
    finished,
    awaitingApproval,
    pendingRevision,
    settled,
    phaseAwaits,
    approvalBar,
    layout: view === "overview" && !awaitingApproval && !approvalBar ? "overview" : "terminal",
    agentRunning,
    phaseLabel: `Implementation \u00b7 Phase ${counts.current} of ${counts.total}`,
    advance:
      workDone && (awaitingApproval || pendingRevision)
        ? {
            label: `Advance to ${nextStage === "release" ? "Release" : stageLabel(nextStage)}`,
            blockedBy: pendingRevision ? REVISION_TOOLTIP : null,
          }
        : null,
    loopBack: lastLoopBack,
    commitBlock: finished ? null : phaseCommitBlocked(task),
    drift: driftNotice(task, counts.current),
    showFailure: runStatus === "failed" && !finished,
    showSessionEnded: (runStatus === "aborted" || runStatus === "completed") && !finished && !settled && !phaseAwaits,
    showLongRunWarning: agentRunning && autonomous,
  };
}

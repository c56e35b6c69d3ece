// What the builder should do next on a task's stage: the pill, the sentence and the one action.
import {
  isStage,
  nextStage,
  stageLabel,
  stageState,
  STAGE_WORDS,
  workflowStages,
  type Stage,
  type StageState,
} from "./stages";

export interface NextActionInput {
  stage: string;
  currentStageStatus?: string | null;
  phase?: number | null;
  totalPhases?: number | null;
  workflowStages?: readonly string[] | null;
  hasPriorRun?: boolean;
  readOnly?: boolean;
  isTerminal?: boolean;
  isAwaitingMerge?: boolean;
  /** A completed task whose merge is on this checkout's base branch only: that branch. */
  unpublishedBase?: string | null;
  /** The stage's agent runs now in a live session: nothing to start, resume or continue. */
  agentRunning?: boolean;
  /** The stage's last agent went away without an end (korvane closed while it ran): it is resumed. */
  interrupted?: boolean;
}

export type WaitingOn =
  | "completed"
  | "awaiting_merge"
  | "awaiting_approval"
  | "agent_running"
  | "interrupted"
  | "changes_requested"
  | "ready_to_advance"
  | "ready_to_resume"
  | "not_started";

export type ActionKind = "none" | "advance" | "continue" | "resume" | "start";
export type PillTone = "neutral" | "approval" | "changes" | "ready";

export interface NextAction {
  stageKnown: boolean;
  stageLabel: string;
  pipeline: { stage: Stage; state: StageState }[];
  phase: { current: number; total: number } | null;
  displayPhase: number;
  stageComplete: boolean;
  nextStage: Stage | null;
  waitingOn: WaitingOn;
  pill: { label: string; tone: PillTone };
  description: string;
  action: { kind: ActionKind; label: string; tone: "accent" | "ghost"; attention: boolean };
}

const NO_ACTION = { kind: "none" as const, label: "", tone: "ghost" as const, attention: false };

export function nextAction(input: NextActionInput): NextAction {
  const known = isStage(input.stage);
  const label = stageLabel(input.stage);
  const order = workflowStages(input.workflowStages);
  const pipeline = order.map((stage) => ({
    stage,
    state: known ? stageState(stage, input.stage, order) : ("pending" as StageState),
  }));
  const rawPhase = input.phase ?? 0;
  // 0 (or nothing) means a plan without phases: the implementer asks for the stage's review itself.
  const total = Math.max(0, input.totalPhases ?? 0);
  const implementation = input.stage === "implementation";
  const phased = implementation && total > 0;
  const phase = phased ? { current: Math.min(rawPhase + 1, total), total } : null;
  const displayPhase = phase ? phase.current : Math.max(rawPhase, 1);
  // Once every planned phase is approved there is no phase left to approve: the stage itself awaits.
  const complete = !implementation || rawPhase >= total;
  // Phase wording only while a planned phase is open.
  const phaseOpen = phased && !complete;
  const next = nextStage(input.stage, input.workflowStages);
  const nextLabel = next ? STAGE_WORDS[next].label : "";
  const base = {
    stageKnown: known,
    stageLabel: label,
    pipeline,
    phase,
    displayPhase,
    stageComplete: complete,
    nextStage: next,
  };

  if (input.isTerminal && input.unpublishedBase) {
    return {
      ...base,
      waitingOn: "completed",
      pill: { label: "Not published", tone: "neutral" },
      description: `Merged into ${input.unpublishedBase} here, not published: the next push of ${input.unpublishedBase} publishes it.`,
      action: NO_ACTION,
    };
  }
  if (input.readOnly || input.isTerminal) {
    return {
      ...base,
      waitingOn: "completed",
      pill: { label: "Completed", tone: "neutral" },
      description: input.isTerminal ? "This task is complete." : `Viewing the ${label} stage.`,
      action: NO_ACTION,
    };
  }
  if (input.isAwaitingMerge) {
    return {
      ...base,
      waitingOn: "awaiting_merge",
      pill: { label: "Awaiting merge", tone: "neutral" },
      description: "The pull request is open and waiting to merge on GitHub.",
      action: NO_ACTION,
    };
  }
  const status = input.currentStageStatus;
  if (status === "awaiting_approval") {
    let description: string;
    let actionLabel: string;
    if (complete) {
      const done = phased
        ? total === 1
          ? "The phase is complete"
          : `All ${total} phases are complete`
        : `${label} is complete`;
      description = `${done}${next ? ` — approve to advance to ${nextLabel}` : " — approve to complete"}.`;
      actionLabel = next ? `Advance to ${nextLabel}` : "Approve & Complete";
    } else {
      description = `Phase ${displayPhase} is complete — approve to continue.`;
      actionLabel = `Approve Phase ${displayPhase}`;
    }
    return {
      ...base,
      waitingOn: "awaiting_approval",
      pill: { label: "Your approval is needed", tone: "approval" },
      description,
      action: { kind: "advance", label: actionLabel, tone: "accent", attention: true },
    };
  }
  if (input.agentRunning) {
    const doing = known ? STAGE_WORDS[input.stage as Stage].progressive : label;
    return {
      ...base,
      waitingOn: "agent_running",
      pill: { label: "Agent running", tone: "ready" },
      // A change request being worked on is no longer the builder's to resume.
      description:
        status === "changes_requested"
          ? "Revision in progress — wait for the agent to finish."
          : phaseOpen
            ? `${doing} Phase ${displayPhase} of ${total} — the agent is working in the terminal.`
            : `${doing} — the agent is working in the terminal.`,
      action: NO_ACTION,
    };
  }
  if (input.interrupted && status === "in_progress") {
    return {
      ...base,
      waitingOn: "interrupted",
      pill: { label: "Interrupted", tone: "changes" },
      description: phaseOpen
        ? `Phase ${displayPhase} of ${total} was interrupted when korvane closed while the agent worked. Resume where it left off.`
        : `${label} was interrupted when korvane closed while the agent worked. Resume where it left off.`,
      action: phaseOpen
        ? { kind: "continue", label: `Continue Phase ${displayPhase}`, tone: "accent", attention: true }
        : { kind: "resume", label: `Resume ${label}`, tone: "accent", attention: true },
    };
  }
  if (status === "changes_requested") {
    return {
      ...base,
      waitingOn: "changes_requested",
      pill: { label: "Changes requested", tone: "changes" },
      description: phaseOpen
        ? `Feedback was left on Phase ${displayPhase}. Resume to address the reviewer's notes.`
        : `Changes were requested on ${label}. Resume to address the feedback.`,
      action: phaseOpen
        ? { kind: "continue", label: `Continue Phase ${displayPhase}`, tone: "ghost", attention: false }
        : { kind: "resume", label: `Resume ${label}`, tone: "ghost", attention: false },
    };
  }
  if (status === "approved" && next) {
    return {
      ...base,
      waitingOn: "ready_to_advance",
      pill: { label: "Ready to advance", tone: "ready" },
      description: `${label} is approved — advance to ${nextLabel}.`,
      action: { kind: "advance", label: `Advance to ${nextLabel}`, tone: "accent", attention: false },
    };
  }
  if (input.hasPriorRun || (implementation && rawPhase > 0)) {
    return {
      ...base,
      waitingOn: "ready_to_resume",
      pill: { label: "Ready to resume", tone: "ready" },
      description: phaseOpen
        ? `Phase ${displayPhase} of ${total} is in progress. Resume where you left off.`
        : `${label} has a prior run. Resume where you left off.`,
      action: phaseOpen
        ? { kind: "continue", label: `Continue Phase ${displayPhase}`, tone: "accent", attention: false }
        : { kind: "resume", label: `Resume ${label}`, tone: "accent", attention: false },
    };
  }
  return {
    ...base,
    waitingOn: "not_started",
    pill: { label: "Ready to start", tone: "ready" },
    description: `${label} has not started yet.`,
    action: {
      kind: "start",
      label: known ? STAGE_WORDS[input.stage as Stage].start : "Start",
      tone: "accent",
      attention: false,
    },
  };
}

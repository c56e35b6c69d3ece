// What the stage status card shows for a task record: the next-action model's input and the phase rows.
import { plannedPhases } from "../documents/phasePlan";
import { parseSections } from "../documents/sections";
import { nextAction, type NextAction, type NextActionInput } from "../tasks/nextAction";
import { unpublishedMergeMark } from "../tasks/publication";
import type { TaskRecord, UnpublishedMerge } from "../tasks/types";

const TERMINAL = new Set(["completed", "archived", "cancelled"]);

export const isTerminalStatus = (status: string | null | undefined): boolean => TERMINAL.has(status ?? "");

/** The status of the task's current stage: the summary's field when a record carries it, else the stage entry. */
export function currentStageStatus(task: TaskRecord): string | null {
  if (typeof task.currentStageStatus === "string") return task.currentStageStatus;
  const status = task.stages?.[task.stage]?.status;
  return typeof status === "string" ? status : null;
}

/**
 * Whether the stage's last agent start has no recorded end: the session that
 * writes "agent_exited" went away with the application. Only the current stage
 * in progress counts, and only while no live session runs it.
 */
export function agentLeftWithoutEnd(task: TaskRecord, stage: string): boolean {
  if (stage !== task.stage || currentStageStatus(task) !== "in_progress") return false;
  const events = task.events ?? [];
  for (let index = events.length - 1; index >= 0; index -= 1) {
    const event = events[index];
    if (event.type === "agent_exited") return false;
    if (event.type === "stage_agent_started" && event.stage === stage)
      return typeof event.session_id === "string" && event.session_id !== "";
  }
  return false;
}

export interface CardOptions {
  hasPriorRun: boolean;
  readOnly: boolean;
  agentRunning?: boolean;
  /** The task's merge not yet on origin, as the page follows it; else as its events tell. */
  unpublished?: UnpublishedMerge | null;
}

export function cardInput(task: TaskRecord, stage: string, options: CardOptions): NextActionInput {
  return {
    stage,
    currentStageStatus: stage === task.stage ? currentStageStatus(task) : (task.stages?.[stage]?.status ?? null),
    phase: task.phase ?? 0,
    // The back end's rule: no count, or 0, is a plan without phases.
    totalPhases: task.totalPhases ?? 0,
    workflowStages: task.workflow?.stages ?? null,
    hasPriorRun: options.hasPriorRun,
    readOnly: options.readOnly,
    isTerminal: isTerminalStatus(task.status),
    isAwaitingMerge: task.status === "awaiting_merge",
    unpublishedBase:
      (options.unpublished !== undefined ? options.unpublished : unpublishedMergeMark(task))?.baseBranch ?? null,
    agentRunning: options.agentRunning ?? false,
    interrupted: !options.agentRunning && agentLeftWithoutEnd(task, stage),
  };
}

/** The card's next-action model, the one reading of a task that the card and its pane share. */
export const cardModel = (task: TaskRecord, stage: string, options: CardOptions): NextAction =>
  nextAction(cardInput(task, stage, options));

export type PhaseStatus = "completed" | "changes" | "current" | "pending";

export interface PhaseRow {
  number: number;
  title: string;
  status: PhaseStatus;
  label: string;
}

const PHASE_LABELS: Record<PhaseStatus, string> = {
  completed: "Completed",
  changes: "Changes requested",
  current: "Current",
  pending: "Pending",
};

export function phaseRows(
  phases: readonly { number: number; title: string }[],
  phase: number,
  totalPhases: number | null | undefined,
  stageStatus: string | null,
): PhaseRow[] {
  const total = totalPhases && totalPhases > 0 ? totalPhases : phases.length;
  const current = Math.min(phase + 1, total);
  return phases.map(({ number, title }) => {
    const status: PhaseStatus =
      number <= phase
        ? "completed"
        : number === current
          ? stageStatus === "changes_requested"
            ? "changes"
            : "current"
          : "pending";
    return { number, title, status, label: PHASE_LABELS[status] };
  });
}

/** The phases the task body plans under its "Implementation Phases" section. */
export const taskPhases = (task: TaskRecord) => plannedPhases(parseSections(task.body ?? ""));

// The builder's first task and the two activation milestones it reports; also the first-run
// measures (completed-task count and threshold) that the speed panel and memory view share.
import { captureAnalyticsEvent } from "../reporting/analytics";
import { readSetting, writeSetting } from "../storage/localSettings";
import { PIPELINE_STAGES } from "../tasks/stages";
import type { TaskSummary } from "../tasks/types";

export const ACTIVATION_FUNNEL_KEY = "korvane:activation-funnel";
export const FIRST_RUN_THRESHOLD = 3;

export const ACTIVATION_EVENTS = {
  reachedReview: "onboarding_activation_reached_review",
  shipped: "onboarding_activation_shipped",
  firstTaskPathSelected: "onboarding_first_task_path_selected",
  suggestRequested: "onboarding_suggest_requested",
  suggestTaskPicked: "onboarding_suggest_task_picked",
} as const;

export type ActivationMilestone = "reached_review" | "shipped";

export interface ActivationFunnel {
  taskId: string;
  milestones: ActivationMilestone[];
  coachmarkDismissed?: boolean;
}

export function readActivationFunnel(): ActivationFunnel | null {
  const stored = readSetting(ACTIVATION_FUNNEL_KEY);
  if (stored === null) return null;
  try {
    const parsed = JSON.parse(stored) as Partial<ActivationFunnel> | null;
    if (!parsed || typeof parsed.taskId !== "string" || !Array.isArray(parsed.milestones)) return null;
    return parsed as ActivationFunnel;
  } catch {
    return null;
  }
}

const writeFunnel = (funnel: ActivationFunnel) => writeSetting(ACTIVATION_FUNNEL_KEY, JSON.stringify(funnel));

export function startActivationFunnel(taskId: string): void {
  writeFunnel({ taskId, milestones: [] });
}

const REVIEW_AT = PIPELINE_STAGES.indexOf("review");

export function checkActivationMilestones(tasks: Record<string, TaskSummary>): void {
  const funnel = readActivationFunnel();
  const task = funnel ? tasks[funnel.taskId] : undefined;
  if (!funnel || !task) return;
  const completed = task.status === "completed";
  const added: ActivationMilestone[] = [];
  if (
    !funnel.milestones.includes("reached_review") &&
    (completed || PIPELINE_STAGES.indexOf(task.stage as never) >= REVIEW_AT)
  ) {
    added.push("reached_review");
    captureAnalyticsEvent(ACTIVATION_EVENTS.reachedReview, { taskId: task.id, stage: task.stage });
  }
  if (!funnel.milestones.includes("shipped") && completed) {
    added.push("shipped");
    captureAnalyticsEvent(ACTIVATION_EVENTS.shipped, { taskId: task.id });
  }
  if (added.length > 0) writeFunnel({ ...funnel, milestones: [...funnel.milestones, ...added] });
}

export function isFunnelTask(taskId: string): boolean {
  const funnel = readActivationFunnel();
  return funnel !== null && funnel.taskId === taskId && !funnel.milestones.includes("shipped");
}

export const isCoachmarkDismissed = (): boolean => readActivationFunnel()?.coachmarkDismissed === true;

/** Only a first task has a coachmark to dismiss. */
export function dismissCoachmark(): void {
  const funnel = readActivationFunnel();
  if (funnel) writeFunnel({ ...funnel, coachmarkDismissed: true });
}

export const completedTaskCount = (tasks: Record<string, TaskSummary> | readonly TaskSummary[]): number =>
  Object.values(tasks).filter((task) => task.status === "completed").length;

export const isFirstRun = (tasks: Record<string, TaskSummary> | readonly TaskSummary[]): boolean =>
  completedTaskCount(tasks) < FIRST_RUN_THRESHOLD;

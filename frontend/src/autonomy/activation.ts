// The builder's first task and the two activation milestones it reports.
import type { TaskSummary } from "../tasks/types";

export function checkActivationMilestones(_tasks: Record<string, TaskSummary>): void {}

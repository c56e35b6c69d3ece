// What the task page says about each stage beyond its labels: the "stopped" banner
// label, the "what happens during" texts and the stage tabs' accessible names.
import { isStage, type Stage, type StageState } from "../tasks/stages";

export const STOPPED_LABELS: Record<Stage, string> = {
  scope: "Scoping",
  design: "Designing",
  architecture: "Planning",
  implementation: "Implementing",
  review: "Reviewing",
  release: "Releasing",
};

export interface StageExplainer {
  heading: string;
  items: string[];
}

/** Shown before a stage starts; implementation has none. */
export const WHAT_HAPPENS: Partial<Record<Stage, StageExplainer>> = {
  scope: {
    heading: "What happens during scoping",
    items: [
      "Turns the story brief into requirements and acceptance criteria",
      "Classifies the workflow and the stages this task will run",
      "Produces a scope you review and approve before any build work",
    ],
  },
  design: {
    heading: "What happens during design",
    items: [
      "Writes the UX description for the screens and flows",
      "Produces HTML mockups as the visual build target",
      "Hands a reviewable design to the architecture stage",
    ],
  },
  architecture: {
    heading: "What happens during architecture",
    items: [
      "Decides the technical approach and key trade-offs",
      "Breaks the work into ordered implementation phases",
      "Produces a plan you approve before implementation starts",
    ],
  },
  review: {
    heading: "What happens during review",
    items: [
      "Analyzes all changes against the acceptance criteria and scope",
      "Produces a structured report with risk-sorted findings",
      "Flags any gaps, regressions, or unresolved scope items",
    ],
  },
  release: {
    heading: "What happens during release",
    items: [
      "Validates the build and merges the work to the base branch",
      "Generates the release notes for the change",
      "Marks the task complete once everything lands cleanly",
    ],
  },
};

/** The title of the session-ended banner; an unknown stage shows with its first letter in upper case. */
export function stoppedTitle(stage: string): string {
  const label = isStage(stage) ? STOPPED_LABELS[stage] : stage.charAt(0).toUpperCase() + stage.slice(1);
  return `${label} stopped`;
}

/** "<Stage>, <state>", with " — view" when the tab can be clicked. */
export function stageTabName(label: string, state: StageState, clickable: boolean, archived = false): string {
  const spoken = state === "done" ? "completed" : archived && state === "active" ? "reverted" : state;
  return `${label}, ${spoken}${clickable ? " — view" : ""}`;
}

/** The stage a task page shows: the viewing stage when set, else the task's own. */
export function shownStage(
  taskStage: string,
  viewingStage: string | undefined | null,
): { stage: string; readOnly: boolean } {
  if (viewingStage && viewingStage !== taskStage) return { stage: viewingStage, readOnly: true };
  return { stage: taskStage, readOnly: false };
}

// What the scope pane reads from a task and its scope document: its state, the flags that
// lock or unlock its parts, and the workflow the scope agent classified.
import { hasFullScope, parseSections, type Section } from "../../documents/sections";
import { DEFAULT_FIRST_STAGE_AFTER_SCOPE, workflowStages } from "../../tasks/stages";
import type { TaskRecord } from "../../tasks/types";

export type ScopePaneState = "awaiting_full" | "awaiting_initial" | "approved" | "running" | "resume_only" | "cold";

const OUTPUT_HEADINGS = new Set([
  "Scope Summary",
  "What We're Building",
  "Expected Outcome",
  "Phase Outcomes",
  "Out of Scope",
]);

export function hasScopeOutput(liveRevision: number, body: string | null | undefined): boolean {
  return liveRevision > 0 || parseSections(body ?? "").some((section) => OUTPUT_HEADINGS.has(section.heading));
}

export const isFullScope = (text: string | null | undefined): boolean => hasFullScope(parseSections(text ?? ""));

/** The builder approved the initial scope (its second pass was started) or the whole stage. */
export function isScopeSubmitted(task: Pick<TaskRecord, "stages" | "events"> | null | undefined): boolean {
  if (!task) return false;
  if (task.stages?.scope?.status === "approved") return true;
  return (task.events ?? []).some(
    (event) => event.type === "stage_agent_started" && event.stage === "scope" && event.mode === "approve_initial",
  );
}

export interface PaneStateInput {
  currentStageStatus: string | null;
  scopeStatus: string | null;
  liveContent: string;
  running: boolean;
  liveRevision: number;
}

export function scopePaneState({
  currentStageStatus,
  scopeStatus,
  liveContent,
  running,
  liveRevision,
}: PaneStateInput): ScopePaneState {
  if (currentStageStatus === "awaiting_approval")
    return isFullScope(liveContent) ? "awaiting_full" : "awaiting_initial";
  if (scopeStatus === "approved") return "approved";
  if (running) return "running";
  if (liveRevision > 0) return "resume_only";
  return "cold";
}

export interface WorkflowClassification {
  tier: string | null;
  template: string | null;
  stages: string[];
  rationale: string | null;
  suggestedNextStage: string;
  isClassified: boolean;
  fromEvent: boolean;
}

const text = (value: unknown): string | null => (typeof value === "string" && value.trim() !== "" ? value : null);
const stageList = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((stage): stage is string => typeof stage === "string") : [];

function classification(
  fields: Record<string, unknown>,
  suggested: string | null,
  fromEvent: boolean,
): WorkflowClassification {
  const tier = text(fields.tier);
  const stages = stageList(fields.stages);
  return {
    tier,
    template: text(fields.template),
    stages,
    rationale: text(fields.rationale),
    suggestedNextStage: suggested ?? stages.find((stage) => stage !== "scope") ?? DEFAULT_FIRST_STAGE_AFTER_SCOPE,
    isClassified: tier !== null && stages.length > 0,
    fromEvent,
  };
}

/** The classification the task record carries; none when it has no workflow. */
export function classificationFromTask(workflow: unknown): WorkflowClassification | null {
  if (!workflow || typeof workflow !== "object") return null;
  return classification(workflow as Record<string, unknown>, null, false);
}

export function classificationFromEvent(payload: Record<string, unknown>): WorkflowClassification {
  return classification(payload, text(payload.suggestedNextStage), true);
}

/** The main next-stage button's stage, then up to three others the workflow offers. */
export function nextStageChoices(workflow: WorkflowClassification | null): { main: string | null; others: string[] } {
  if (!workflow?.isClassified) return { main: null, others: [] };
  const main = workflow.suggestedNextStage;
  const skipped = new Set(["scope", "review", "release", main]);
  return {
    main,
    others: workflowStages(workflow.stages)
      .filter((stage) => !skipped.has(stage))
      .slice(0, 3),
  };
}

export const approvedNextStage = (workflow: WorkflowClassification | null): string =>
  workflow?.suggestedNextStage ?? DEFAULT_FIRST_STAGE_AFTER_SCOPE;

/** "backend-feature" → "Backend Feature". */
export const templateLabel = (template: string): string =>
  template
    .split(/[-_]/)
    .filter((word) => word !== "")
    .map((word) => word[0].toUpperCase() + word.slice(1))
    .join(" ");

export const capitalise = (word: string): string => (word === "" ? word : word[0].toUpperCase() + word.slice(1));

/** A section's content followed by each subsection as "### heading", a blank line and its content. */
export function sectionWithSubsections(section: Section): string {
  const parts = [section.content, ...section.subsections.map((sub) => `### ${sub.heading}\n\n${sub.content}`)];
  return parts.filter((part) => part.trim() !== "").join("\n\n");
}

const findExact = (sections: readonly Section[], heading: string) =>
  sections.find((section) => section.heading === heading) ?? null;

/** The story brief shown in the document: the pane's own, else the task body's, else the live content's. */
export function storyBrief(
  paneBrief: string | null,
  body: string | null | undefined,
  liveContent: string,
): string | null {
  if (paneBrief !== null && paneBrief.trim() !== "") return paneBrief;
  for (const source of [body ?? "", liveContent]) {
    const section = findExact(parseSections(source), "Story Brief");
    const brief = section ? sectionWithSubsections(section) : "";
    if (brief.trim() !== "") return brief;
  }
  return null;
}

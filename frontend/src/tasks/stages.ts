// The stage vocabulary: pipeline order, labels, workflow order and the constants tied to stages.

export const PIPELINE_STAGES = ["scope", "design", "architecture", "implementation", "review", "release"] as const;
export type Stage = (typeof PIPELINE_STAGES)[number];

interface StageWords {
  label: string;
  progressive: string;
  start: string;
}

export const STAGE_WORDS: Record<Stage, StageWords> = {
  scope: { label: "Scope", progressive: "Scoping", start: "Start Scope" },
  design: { label: "Design", progressive: "Designing", start: "Start Design" },
  architecture: { label: "Architecture", progressive: "Architecting", start: "Start Architecture" },
  implementation: { label: "Implementation", progressive: "Implementing", start: "Start Implementation" },
  review: { label: "Review", progressive: "Reviewing", start: "Start Review" },
  release: { label: "Release", progressive: "Releasing", start: "Start Release" },
};

export const UNKNOWN_STAGE_LABEL = "—";

export const isStage = (value: unknown): value is Stage =>
  typeof value === "string" && (PIPELINE_STAGES as readonly string[]).includes(value);

const reportedUnknown = new Set<string>();

/** The stage's label, "—" for a value outside the pipeline (logged once per value). */
export function stageLabel(value: unknown): string {
  if (isStage(value)) return STAGE_WORDS[value].label;
  const key = JSON.stringify(value) ?? String(value);
  if (!reportedUnknown.has(key)) {
    reportedUnknown.add(key);
    console.warn(`[pipeline] Unknown stage value: ${key}`);
  }
  return UNKNOWN_STAGE_LABEL;
}

/** The pipeline stages the workflow lists, in pipeline order; all six for a missing or empty list. */
export function workflowStages(stages?: readonly string[] | null): Stage[] {
  if (!stages || stages.length === 0) return [...PIPELINE_STAGES];
  return PIPELINE_STAGES.filter((stage) => stages.includes(stage));
}

export function nextStage(stage: string, stages?: readonly string[] | null): Stage | null {
  const order = workflowStages(stages);
  const at = order.indexOf(stage as Stage);
  return at >= 0 && at + 1 < order.length ? order[at + 1] : null;
}

export type StageState = "done" | "active" | "pending";

export function stageState(stage: string, current: string, order: readonly string[]): StageState {
  const at = order.indexOf(stage);
  const now = order.indexOf(current);
  if (now < 0 || at < 0) return "pending";
  return at < now ? "done" : at === now ? "active" : "pending";
}

export const LONG_RUN_WARNING_MS: Record<Stage, number> = {
  scope: 5 * 60_000,
  design: 8 * 60_000,
  architecture: 8 * 60_000,
  implementation: 15 * 60_000,
  review: 5 * 60_000,
  release: 3 * 60_000,
};

export const DEFAULT_TERMINAL_SHARE: Record<Stage, number> = {
  scope: 40,
  design: 40,
  architecture: 40,
  implementation: 60,
  review: 40,
  release: 40,
};

export const DEFAULT_FIRST_STAGE_AFTER_SCOPE: Stage = "design";
export const CLAUDE_CODE_MINIMUM_VERSION = "2.1.98";
export const CLAUDE_CODE_RECOMMENDED_VERSION = "2.1.196";

export const DIFFICULTIES = ["easy", "medium", "hard", "epic"] as const;
export type Difficulty = (typeof DIFFICULTIES)[number];
export const DIFFICULTY_LABELS: Record<Difficulty, string> = {
  easy: "Easy",
  medium: "Medium",
  hard: "Hard",
  epic: "Epic",
};

export const MODEL_SLOTS = [
  "scope_initial",
  "scope_full",
  "design",
  "architecture",
  "implementation",
  "review",
  "release",
] as const;
export type ModelSlot = (typeof MODEL_SLOTS)[number];
export const MODEL_SLOT_LABELS: Record<ModelSlot, string> = {
  scope_initial: "Initial scope",
  scope_full: "Full scope",
  design: "Design",
  architecture: "Architecture",
  implementation: "Implementation",
  review: "Review",
  release: "Release",
};

export const MODELS = ["haiku", "sonnet", "opus", "fable"] as const;
export type Model = (typeof MODELS)[number];
export const MODEL_LABELS: Record<Model, string> = { haiku: "Haiku", sonnet: "Sonnet", opus: "Opus", fable: "Fable" };

const row = (...models: Model[]): Record<ModelSlot, Model> =>
  Object.fromEntries(MODEL_SLOTS.map((slot, i) => [slot, models[i]])) as Record<ModelSlot, Model>;

export const DEFAULT_MODELS: Record<Difficulty, Record<ModelSlot, Model>> = {
  easy: row("sonnet", "sonnet", "sonnet", "sonnet", "sonnet", "sonnet", "sonnet"),
  medium: row("sonnet", "opus", "sonnet", "opus", "opus", "sonnet", "sonnet"),
  hard: row("sonnet", "fable", "opus", "fable", "opus", "sonnet", "sonnet"),
  epic: row("sonnet", "fable", "opus", "fable", "fable", "opus", "sonnet"),
};

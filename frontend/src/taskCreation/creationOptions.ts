// The per-task choices of the creation dialog as data: task types, complexity and the
// models it picks, autonomy and the gates it picks, and the base-branch check.
import { PRESETS, type GatePolicy, type PresetName } from "../autonomy/gatePolicy";
import { DEFAULT_MODELS, type Difficulty, type Model, type ModelSlot } from "../tasks/stages";
import type { Stage } from "../tasks/stages";

export type TaskType = "task" | "bug" | "improvement";
export type Complexity = Difficulty;

interface Choice<T extends string> {
  value: T;
  label: string;
  hint: string;
}

export const TASK_TYPES: readonly Choice<TaskType>[] = [
  { value: "task", label: "Task", hint: "Build something new — a feature, capability, or standalone piece of work." },
  { value: "bug", label: "Bug", hint: "Something is broken — reproduce it, fix it, and verify the fix." },
  {
    value: "improvement",
    label: "Improvement",
    hint: "Something works but could be better — refine existing behavior.",
  },
];

export const COMPLEXITIES: readonly Choice<Complexity>[] = [
  { value: "easy", label: "Easy", hint: "A small, contained change — fast, efficient models run every stage." },
  {
    value: "medium",
    label: "Medium",
    hint: "A standard feature — stronger models plan the scope, architecture, and implementation.",
  },
  { value: "hard", label: "Hard", hint: "A demanding change — frontier models draft the full scope and architecture." },
  {
    value: "epic",
    label: "Epic",
    hint: "A large, high-stakes build — the strongest models plan, implement, and review.",
  },
];

export const isTaskType = (value: unknown): value is TaskType => TASK_TYPES.some((type) => type.value === value);

/** The backlog item's type, else the caller's default, else a plain task. */
export function seedTaskType(itemType: unknown, defaultType: unknown): TaskType {
  if (isTaskType(itemType)) return itemType;
  return isTaskType(defaultType) ? defaultType : "task";
}

const COMPLEXITY_OF_SIZE: Record<string, Complexity> = { xs: "easy", s: "easy", m: "medium", l: "hard", xl: "epic" };

/** A backlog item's size picks the complexity; anything else starts as medium. */
export function seedComplexity(size: unknown): Complexity {
  return (typeof size === "string" && COMPLEXITY_OF_SIZE[size]) || "medium";
}

export type StageModels = Record<ModelSlot, Model>;
export type StagePolicies = Record<Stage, GatePolicy>;

export interface CreationChoices {
  taskType: TaskType;
  complexity: Complexity;
  models: StageModels;
  autonomy: PresetName;
  policies: StagePolicies;
  advancedOpen: boolean;
  baseBranchOverride: string;
  baseBranchError: string | null;
}

/** What opening the dialog (or a change of its seeds) starts from. */
export function initialChoices(taskType: TaskType, complexity: Complexity): CreationChoices {
  return {
    taskType,
    complexity,
    models: { ...DEFAULT_MODELS[complexity] },
    autonomy: "drive",
    policies: { ...PRESETS.drive },
    advancedOpen: false,
    baseBranchOverride: "",
    baseBranchError: null,
  };
}

export const chooseComplexity = (choices: CreationChoices, complexity: Complexity): CreationChoices => ({
  ...choices,
  complexity,
  models: { ...DEFAULT_MODELS[complexity] },
});

export const chooseAutonomy = (choices: CreationChoices, autonomy: PresetName): CreationChoices => ({
  ...choices,
  autonomy,
  policies: { ...PRESETS[autonomy] },
});

// One slot or one gate changes alone; the complexity and preset shown stay as they were.
export const chooseModel = (choices: CreationChoices, slot: ModelSlot, model: Model): CreationChoices => ({
  ...choices,
  models: { ...choices.models, [slot]: model },
});

export const choosePolicy = (choices: CreationChoices, stage: Stage, policy: GatePolicy): CreationChoices => ({
  ...choices,
  policies: { ...choices.policies, [stage]: policy },
});

/** The policy map worth sending: none while every gate stops, as a new task's gates do anyway. */
export function policiesToSend(policies: StagePolicies): StagePolicies | null {
  return Object.values(policies).some((policy) => policy !== "stop") ? policies : null;
}

export type BaseBranchCheck = { ok: true; override: string | null } | { ok: false; error: string };

export const unknownBranchMessage = (branch: string): string =>
  `"${branch}" is not a branch in this repo. Pick an existing branch.`;

/**
 * Checks the typed override against the branch list. Before the list has loaded (or when it is
 * empty) nothing is refused here: the application checks the branch again when it creates.
 */
export function checkBaseBranch(typed: string, branches: readonly string[], branchesLoaded: boolean): BaseBranchCheck {
  const override = typed.trim();
  if (override === "") return { ok: true, override: null };
  if (branchesLoaded && branches.length > 0 && !branches.includes(override))
    return { ok: false, error: unknownBranchMessage(override) };
  return { ok: true, override };
}

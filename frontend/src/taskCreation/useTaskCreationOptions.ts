// The creation dialog's per-task options: their state while the dialog is open, the branch
// list behind the Advanced section, and applying the choices to the task once it exists.
import { useCallback, useEffect, useRef, useState } from "react";
import type { GatePolicy, PresetName } from "../autonomy/gatePolicy";
import { readConfig } from "../commands/api/config";
import { getRepoHeadBranch, listRepoBranches } from "../commands/api/project";
import { setGatePolicies, setStageModels } from "../commands/api/tasks";
import { addToast } from "../stores/toastStore";
import type { Model, ModelSlot, Stage } from "../tasks/stages";
import {
  checkBaseBranch,
  chooseAutonomy,
  chooseComplexity,
  chooseModel,
  choosePolicy,
  initialChoices,
  policiesToSend,
  type BaseBranchCheck,
  type Complexity,
  type CreationChoices,
  type TaskType,
} from "./creationOptions";

export const MODELS_NOT_APPLIED = "Could not apply stage models — stages run on the default model";
export const POLICIES_NOT_APPLIED = "Could not apply gate policies — gates default to stop";

export interface TaskCreationOptions extends CreationChoices {
  branches: string[];
  branchesLoaded: boolean;
  configuredDefault: string | null;
  setTaskType: (type: TaskType) => void;
  setComplexity: (complexity: Complexity) => void;
  setModel: (slot: ModelSlot, model: Model) => void;
  setAutonomy: (preset: PresetName) => void;
  setPolicy: (stage: Stage, policy: GatePolicy) => void;
  setAdvancedOpen: (open: boolean) => void;
  /** Typing clears a shown refusal. */
  setBaseBranchOverride: (text: string) => void;
  /** Checks the override and shows the refusal when the repository has no such branch. */
  validateBaseBranch: () => BaseBranchCheck;
  /** Stores the chosen models and gates on the new task; failures are warnings, never thrown. */
  applyTaskOptions: (taskId: string) => Promise<void>;
}

const textList = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];

/** The project's configured base branch, else the branch checked out now; none when neither answers. */
async function configuredDefaultBranch(): Promise<string | null> {
  const config = (await readConfig()) as { defaults?: { baseBranch?: unknown } } | null;
  const configured = typeof config?.defaults?.baseBranch === "string" ? config.defaults.baseBranch.trim() : "";
  if (configured !== "") return configured;
  const head = await getRepoHeadBranch();
  return typeof head === "string" && head.trim() !== "" ? head.trim() : null;
}

export function useTaskCreationOptions(
  open: boolean,
  seedType: TaskType,
  seedComplexity: Complexity,
): TaskCreationOptions {
  const [choices, setChoices] = useState(() => initialChoices(seedType, seedComplexity));
  const [branches, setBranches] = useState<string[]>([]);
  const [branchesLoaded, setBranchesLoaded] = useState(false);
  const [configuredDefault, setConfiguredDefault] = useState<string | null>(null);
  const latest = useRef(choices);
  latest.current = choices;
  const loaded = useRef({ branches, branchesLoaded });
  loaded.current = { branches, branchesLoaded };

  useEffect(() => {
    if (open) setChoices(initialChoices(seedType, seedComplexity));
  }, [open, seedType, seedComplexity]);

  const advancedOpen = choices.advancedOpen;
  useEffect(() => {
    if (!open || !advancedOpen) return;
    // A late answer after the dialog closed or the section folded is not this opening's.
    let current = true;
    listRepoBranches().then(
      (list) => {
        if (!current) return;
        setBranches(textList(list));
        setBranchesLoaded(true);
      },
      () => {
        if (!current) return;
        setBranches([]);
        setBranchesLoaded(true);
      },
    );
    configuredDefaultBranch().then(
      (name) => {
        if (current && name !== null) setConfiguredDefault(name);
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [open, advancedOpen]);

  const update = useCallback(
    (change: (choices: CreationChoices) => CreationChoices) => setChoices((previous) => change(previous)),
    [],
  );

  const validateBaseBranch = useCallback((): BaseBranchCheck => {
    const check = checkBaseBranch(
      latest.current.baseBranchOverride,
      loaded.current.branches,
      loaded.current.branchesLoaded,
    );
    update((previous) => ({ ...previous, baseBranchError: check.ok ? null : check.error }));
    return check;
  }, [update]);

  const applyTaskOptions = useCallback(async (taskId: string) => {
    const { models, policies } = latest.current;
    try {
      await setStageModels(taskId, models);
    } catch (error) {
      console.error("[TaskCreationOptions] set_stage_models failed", error);
      addToast(MODELS_NOT_APPLIED, "warning");
    }
    const changed = policiesToSend(policies);
    if (changed === null) return;
    try {
      await setGatePolicies(taskId, changed);
    } catch (error) {
      console.error("[TaskCreationOptions] set_gate_policies failed", error);
      addToast(POLICIES_NOT_APPLIED, "warning");
    }
  }, []);

  return {
    ...choices,
    branches,
    branchesLoaded,
    configuredDefault,
    setTaskType: (taskType) => update((previous) => ({ ...previous, taskType })),
    setComplexity: (complexity) => update((previous) => chooseComplexity(previous, complexity)),
    setModel: (slot, model) => update((previous) => chooseModel(previous, slot, model)),
    setAutonomy: (preset) => update((previous) => chooseAutonomy(previous, preset)),
    setPolicy: (stage, policy) => update((previous) => choosePolicy(previous, stage, policy)),
    setAdvancedOpen: (advanced) => update((previous) => ({ ...previous, advancedOpen: advanced })),
    setBaseBranchOverride: (text) =>
      update((previous) => ({ ...previous, baseBranchOverride: text, baseBranchError: null })),
    validateBaseBranch,
    applyTaskOptions,
  };
}

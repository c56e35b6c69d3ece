// The per-task options under the creation dialog's text: type, complexity and autonomy, and
// behind "Advanced" the base branch, the model of each stage and the gate of each stage.
import { useId, type ReactNode } from "react";
import { PRESET_DESCRIPTIONS, PRESET_LABELS, PRESET_NAMES, type GatePolicy } from "../autonomy/gatePolicy";
import {
  MODEL_LABELS,
  MODEL_SLOT_LABELS,
  MODEL_SLOTS,
  MODELS,
  PIPELINE_STAGES,
  STAGE_WORDS,
  type Model,
} from "../tasks/stages";
import { Button } from "../ui/Button";
import { Combobox } from "../ui/Combobox";
import { CollapsibleRegion, DisclosureArrow } from "../ui/disclosure";
import { SegmentedControl } from "../ui/SegmentedControl";
import { COMPLEXITIES, TASK_TYPES } from "./creationOptions";
import type { TaskCreationOptions } from "./useTaskCreationOptions";
import form from "../taskActions/dialogs.module.css";
import surfaces from "../ui/surfaces.module.css";
import { cx } from "../ui/classNames";
import styles from "./NewTaskDialog.module.css";

const PRESET_OPTIONS = PRESET_NAMES.map((name) => ({ value: name, label: PRESET_LABELS[name] }));
const GATE_OPTIONS: readonly { value: GatePolicy; label: string }[] = [
  { value: "stop", label: "Stop" },
  { value: "auto", label: "Auto" },
];
// Git refuses longer ref names on most file systems.
const BRANCH_NAME_LIMIT = 255;

function Choice({ label, children, hint }: { label: string; children: ReactNode; hint?: string }) {
  return (
    <div className={styles.choice}>
      <span className={form.label}>{label}</span>
      {children}
      {hint ? <p className={form.hint}>{hint}</p> : null}
    </div>
  );
}

function BaseBranchField({ options }: { options: TaskCreationOptions }) {
  const id = useId();
  const helpId = `${id}-help`;
  const errorId = `${id}-error`;
  const fallback = options.configuredDefault;
  return (
    <div role="group" aria-labelledby={`${id}-label`} className={styles.advancedGroup}>
      <span id={`${id}-label`} className={form.label}>
        Base branch
      </span>
      <Combobox
        id={`${id}-field`}
        value={options.baseBranchOverride}
        suggestions={options.branches}
        placeholder={fallback ?? "Use project default"}
        label="Base branch override"
        maxLength={BRANCH_NAME_LIMIT}
        describedBy={options.baseBranchError ? `${errorId} ${helpId}` : helpId}
        invalid={options.baseBranchError !== null}
        onChange={options.setBaseBranchOverride}
      />
      {options.baseBranchError ? (
        <p id={errorId} role="alert" className={form.error}>
          {options.baseBranchError}
        </p>
      ) : null}
      <p id={helpId} className={form.hint}>
        Starts this task from a different branch, for this task only.
        {fallback
          ? ` Leave blank to use the project default (${fallback}).`
          : " Leave blank to use the project default."}
      </p>
    </div>
  );
}

/** A labelled group of per-stage rows, laid out as a grid. */
function StageGroup({ label, children, hint }: { label: string; children: ReactNode; hint?: string }) {
  const id = useId();
  return (
    <div role="group" aria-labelledby={`${id}-label`} className={styles.advancedGroup}>
      <span id={`${id}-label`} className={form.label}>
        {label}
      </span>
      <div className={styles.grid}>{children}</div>
      {hint ? <p className={form.hint}>{hint}</p> : null}
    </div>
  );
}

function ModelsPerStage({ options }: { options: TaskCreationOptions }) {
  return (
    <StageGroup label="Models per stage">
      {MODEL_SLOTS.map((slot) => (
        <label key={slot} className={styles.gridRow}>
          <span>{MODEL_SLOT_LABELS[slot]}</span>
          <select
            className={cx(surfaces.textField, styles.select)}
            value={options.models[slot]}
            onChange={(event) => options.setModel(slot, event.target.value as Model)}
          >
            {MODELS.map((model) => (
              <option key={model} value={model}>
                {MODEL_LABELS[model]}
              </option>
            ))}
          </select>
        </label>
      ))}
    </StageGroup>
  );
}

function GatesPerStage({ options }: { options: TaskCreationOptions }) {
  return (
    <StageGroup label="Gates per stage" hint="An automated release still stops on a failed merge or check.">
      {PIPELINE_STAGES.map((stage) => (
        <div key={stage} className={styles.gridRow}>
          <span>{STAGE_WORDS[stage].label}</span>
          <SegmentedControl
            options={GATE_OPTIONS}
            value={options.policies[stage]}
            label={`${STAGE_WORDS[stage].label} gate policy`}
            onChange={(policy) => options.setPolicy(stage, policy)}
          />
        </div>
      ))}
    </StageGroup>
  );
}

export function CreationOptionsFields({ options }: { options: TaskCreationOptions }) {
  const regionId = `${useId()}-advanced`;
  const typeHint = TASK_TYPES.find((type) => type.value === options.taskType)?.hint;
  const complexityHint = COMPLEXITIES.find((complexity) => complexity.value === options.complexity)?.hint;
  return (
    <div className={styles.options}>
      <Choice label="Type" hint={typeHint}>
        <SegmentedControl
          options={TASK_TYPES}
          value={options.taskType}
          label="Task type"
          onChange={options.setTaskType}
        />
      </Choice>
      <Choice label="Complexity" hint={complexityHint}>
        <SegmentedControl
          options={COMPLEXITIES}
          value={options.complexity}
          label="Task complexity"
          onChange={options.setComplexity}
        />
      </Choice>
      <Choice label="Autonomy" hint={PRESET_DESCRIPTIONS[options.autonomy]}>
        <SegmentedControl
          options={PRESET_OPTIONS}
          value={options.autonomy}
          label="Autonomy preset"
          onChange={options.setAutonomy}
        />
      </Choice>
      <Button
        variant="ghost"
        size="sm"
        className={styles.disclosure}
        data-disclosure-trigger=""
        aria-expanded={options.advancedOpen}
        aria-controls={regionId}
        onClick={() => options.setAdvancedOpen(!options.advancedOpen)}
      >
        <DisclosureArrow open={options.advancedOpen} />
        Advanced
      </Button>
      <CollapsibleRegion open={options.advancedOpen} id={regionId}>
        <div className={styles.advanced}>
          <BaseBranchField options={options} />
          <ModelsPerStage options={options} />
          <GatesPerStage options={options} />
        </div>
      </CollapsibleRegion>
    </div>
  );
}

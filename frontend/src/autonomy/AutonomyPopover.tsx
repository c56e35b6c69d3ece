// The per-task gate policies, as a preset or stage by stage, with the quick-approval suggestion.
import { useRef, useState } from "react";
import { setGatePolicies } from "../commands/api/tasks";
import { quickApprovalHolds, useAutonomyStore } from "../stores/autonomyStore";
import { STAGE_WORDS, workflowStages, type Stage } from "../tasks/stages";
import type { TaskRecord } from "../tasks/types";
import { Button } from "../ui/Button";
import { Icon } from "../ui/Icon";
import { SegmentedControl } from "../ui/SegmentedControl";
import { AnchoredPopover } from "./anchoredPopover";
import {
  detectPreset,
  gatePolicyOf,
  PRESET_DESCRIPTIONS,
  PRESET_LABELS,
  PRESET_NAMES,
  PRESETS,
  type GatePolicy,
} from "./gatePolicy";
import styles from "./AutonomyPopover.module.css";

export const SAVE_FAILED = "Could not save gate policies. Try again.";

const POLICY_OPTIONS = [
  { value: "stop" as const, label: "Stop" },
  { value: "auto" as const, label: "Auto" },
];

export interface AutonomyPopoverProps {
  taskId: string;
  task: TaskRecord;
  onPoliciesChanged?: (task: TaskRecord) => void;
}

export function AutonomyPopover({ taskId, task, onPoliciesChanged }: AutonomyPopoverProps) {
  const trigger = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const savingNow = useRef(false);
  const gateRecords = useAutonomyStore((s) => s.gateRecords);
  const dismissedSuggestions = useAutonomyStore((s) => s.dismissedSuggestions);
  const dismissSuggestion = useAutonomyStore((s) => s.dismissSuggestion);

  const stages = workflowStages(task.workflow?.stages);
  const policies = task.gatePolicies;
  const preset = detectPreset(policies, stages);
  const presetLabel = PRESET_LABELS[preset];
  const suggestion =
    stages.find(
      (stage) =>
        stage !== "release" &&
        gatePolicyOf(policies, stage) === "stop" &&
        quickApprovalHolds({ gateRecords, dismissedSuggestions }, stage),
    ) ?? null;

  const close = () => {
    setOpen(false);
    setError(null);
    trigger.current?.focus();
  };

  const save = async (policyOf: (stage: Stage) => GatePolicy) => {
    if (savingNow.current) return;
    savingNow.current = true;
    setSaving(true);
    try {
      const map = Object.fromEntries(stages.map((stage) => [stage, policyOf(stage)]));
      const updated = (await setGatePolicies(taskId, map)) as TaskRecord;
      setError(null);
      onPoliciesChanged?.(updated);
    } catch {
      setError(SAVE_FAILED);
    } finally {
      savingNow.current = false;
      setSaving(false);
    }
  };
  const setStage = (changed: Stage, policy: GatePolicy) =>
    save((stage) => (stage === changed ? policy : gatePolicyOf(policies, stage)));

  return (
    <>
      <Button
        ref={trigger}
        variant="ghost"
        size="sm"
        aria-label={`Autonomy: ${presetLabel}`}
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => (open ? close() : setOpen(true))}
      >
        <Icon name="options" size="sm" />
        {presetLabel}
        {suggestion ? <span className={styles.attentionDot} data-testid="autonomy-suggestion-dot" aria-hidden /> : null}
      </Button>
      {open ? (
        <AnchoredPopover trigger={trigger} label="Autonomy settings" onClose={close}>
          <fieldset className={styles.body} disabled={saving}>
            {suggestion ? (
              <div className={styles.suggestion}>
                <p>
                  You approved the last three {STAGE_WORDS[suggestion].label} gates within seconds. Switch{" "}
                  {STAGE_WORDS[suggestion].label} to auto?
                </p>
                <div className={styles.actions}>
                  <Button size="sm" variant="accent" onClick={() => void setStage(suggestion, "auto")}>
                    Switch
                  </Button>
                  <Button size="sm" variant="ghost" onClick={() => dismissSuggestion(suggestion)}>
                    No thanks
                  </Button>
                </div>
              </div>
            ) : null}
            <div className={styles.row}>
              <span className={styles.rowLabel}>Preset</span>
              <div className={styles.presets}>
                {PRESET_NAMES.map((name) => (
                  <Button
                    key={name}
                    size="sm"
                    variant={name === preset ? "secondary" : "ghost"}
                    aria-pressed={name === preset}
                    data-current={name === preset ? "true" : undefined}
                    title={PRESET_DESCRIPTIONS[name]}
                    onClick={() => void save((stage) => PRESETS[name][stage])}
                  >
                    {PRESET_LABELS[name]}
                  </Button>
                ))}
              </div>
            </div>
            {stages.map((stage) => (
              <div key={stage} className={styles.row}>
                <span className={styles.rowLabel}>{STAGE_WORDS[stage].label}</span>
                <SegmentedControl
                  options={POLICY_OPTIONS}
                  value={gatePolicyOf(policies, stage)}
                  label={`${STAGE_WORDS[stage].label} gate policy`}
                  onChange={(policy) => {
                    if (policy !== gatePolicyOf(policies, stage)) void setStage(stage, policy);
                  }}
                />
              </div>
            ))}
            <p className={styles.note}>An automated release still stops on a failed merge or check.</p>
            {error ? (
              <p role="alert" className={styles.error}>
                {error}
              </p>
            ) : null}
          </fieldset>
        </AnchoredPopover>
      ) : null}
    </>
  );
}

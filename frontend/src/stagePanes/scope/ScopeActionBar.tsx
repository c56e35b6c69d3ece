// "Your move" under the scope: approve the initial or the full scope, ask for changes, resume,
// or, once approved, start the next stage the workflow names.
import { ActionBar } from "../../autonomy/ActionBar";
import { STAGE_WORDS, isStage } from "../../tasks/stages";
import { Button } from "../../ui/Button";
import { nextStageChoices, type ScopePaneState, type WorkflowClassification } from "./scopeRules";

export interface ScopeActionBarProps {
  state: ScopePaneState;
  running: boolean;
  busy: boolean;
  firstTask: boolean;
  workflow: WorkflowClassification | null;
  onApproveInitial: () => void;
  onApproveFull: () => void;
  onRequestChanges: () => void;
  onResume: () => void;
  onStartStage: (stage: string | null) => void;
}

const startLabel = (stage: string) => (isStage(stage) ? STAGE_WORDS[stage].start : `Start ${stage}`);

export function ScopeActionBar(props: ScopeActionBarProps) {
  const { state, running, busy, firstTask, workflow } = props;
  if (state !== "awaiting_initial" && state !== "awaiting_full" && state !== "approved") return null;

  if (state === "approved") {
    const { main, others } = nextStageChoices(workflow);
    return (
      <ActionBar firstTask={firstTask}>
        <Button variant="accent" size="sm" loading={busy} onClick={() => props.onStartStage(main)}>
          {main ? startLabel(main) : "Start Next Stage"}
        </Button>
        {others.map((stage) => (
          <Button key={stage} variant="ghost" size="sm" disabled={busy} onClick={() => props.onStartStage(stage)}>
            {startLabel(stage)}
          </Button>
        ))}
      </ActionBar>
    );
  }

  const initial = state === "awaiting_initial";
  return (
    <ActionBar firstTask={firstTask}>
      <Button
        variant="accent"
        size="sm"
        attention
        loading={busy}
        onClick={initial ? props.onApproveInitial : props.onApproveFull}
      >
        {initial ? "Approve Initial Scope" : "Approve Scope"}
      </Button>
      <Button variant="ghost" size="sm" disabled={busy} onClick={props.onRequestChanges}>
        Request Changes
      </Button>
      {!running ? (
        <Button variant="ghost" size="sm" disabled={busy} onClick={props.onResume}>
          Resume Session
        </Button>
      ) : null}
    </ActionBar>
  );
}

// The actions in the live implementation pane's header: the phase label, the stage's Request
// Changes and Advance once its work is done, the agent's Abort while it runs, and Cancel Task.
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import type { LiveImplementation } from "./liveImplementationModel";
import styles from "./ImplementationPane.module.css";

export interface ImplementationHeaderActionsProps {
  shown: LiveImplementation;
  advancing: boolean;
  aborting: boolean;
  onRequestChanges: () => void;
  onAdvance: () => void;
  onAbort: () => void;
  onCancelTask: () => void;
}

export function ImplementationHeaderActions({
  shown,
  advancing,
  aborting,
  onRequestChanges,
  onAdvance,
  onAbort,
  onCancelTask,
}: ImplementationHeaderActionsProps) {
  const { advance } = shown;
  const blocked = advance?.blockedBy ?? null;
  return (
    <>
      <span className={styles.phaseLabel} data-testid="implementation-phase-label">
        {shown.phaseLabel}
      </span>
      {advance ? (
        <>
          <Button
            variant="ghost"
            size="sm"
            disabled={blocked !== null}
            title={blocked ?? undefined}
            onClick={onRequestChanges}
          >
            Request Changes
          </Button>
          <Button
            variant="accent"
            size="sm"
            loading={advancing}
            disabled={blocked !== null}
            title={blocked ?? undefined}
            onClick={onAdvance}
            data-testid="advance-stage"
          >
            <Icon name="arrow-r" size="sm" color="inherit" />
            {advance.label}
          </Button>
        </>
      ) : null}
      {shown.agentRunning ? (
        <Button variant="ghost" size="sm" loading={aborting} aria-label="Abort implementation agent" onClick={onAbort}>
          <Icon name="stop" size="sm" color="inherit" />
          Abort
        </Button>
      ) : null}
      <Button variant="ghost" size="sm" onClick={onCancelTask}>
        Cancel Task
      </Button>
    </>
  );
}

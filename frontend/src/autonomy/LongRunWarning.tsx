// The banner above a stage terminal when the agent has run for more than twice its expected time.
import { Button } from "../ui/Button";
import { Icon } from "../ui/Icon";
import { capitalised, durationText } from "./runTexts";
import styles from "./runBanners.module.css";

export interface LongRunWarningProps {
  stage: string;
  elapsedMs: number;
  expectedMs: number;
  onAbort: () => void;
}

export function LongRunWarning({ stage, elapsedMs, expectedMs, onAbort }: LongRunWarningProps) {
  if (elapsedMs < 2 * expectedMs) return null;
  return (
    <div className={styles.banner} role="status" aria-live="polite" data-tone="warning">
      <Icon name="warning" color="warning" />
      <div className={styles.texts}>
        <strong className={styles.title}>
          Running for {durationText(elapsedMs)} — expected ~{durationText(expectedMs)}
        </strong>
        <span className={styles.detail}>{capitalised(stage)} agent is taking longer than usual</span>
      </div>
      <div className={styles.actions}>
        <Button size="sm" variant="secondary" onClick={onAbort}>
          Abort
        </Button>
      </div>
    </div>
  );
}

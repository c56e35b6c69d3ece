// The stage action bar: the cue, the actions and, on a first task, a one-time coachmark.
import { useState, type ReactNode } from "react";
import { Button } from "../ui/Button";
import { Icon } from "../ui/Icon";
import { useKeepClearOfNotices } from "../ui/toastClearance";
import { dismissCoachmark, isCoachmarkDismissed } from "./activation";
import styles from "./ActionBar.module.css";

export const DEFAULT_CUE = "Your move";
export const DEFAULT_HINT =
  "Pilot korvane through the action bar - you can always also engage the agent with any questions or requests.";

export interface ActionBarProps {
  cue?: string;
  label?: string;
  firstTask?: boolean;
  hint?: string;
  children?: ReactNode;
}

export function ActionBar({
  cue = DEFAULT_CUE,
  label,
  firstTask = false,
  hint = DEFAULT_HINT,
  children,
}: ActionBarProps) {
  const [dismissed, setDismissed] = useState(isCoachmarkDismissed);
  const keepClear = useKeepClearOfNotices<HTMLElement>();
  const coachmark = firstTask && !dismissed;
  const dismiss = () => {
    if (!coachmark) return;
    dismissCoachmark();
    setDismissed(true);
  };
  return (
    <section
      ref={keepClear}
      className={styles.bar}
      aria-label={label ?? cue}
      data-coachmark={coachmark ? "true" : undefined}
    >
      {coachmark ? (
        <div className={styles.coachmark} role="note">
          <strong>New here?</strong>
          <span>{hint}</span>
          <Button size="sm" variant="secondary" onClick={dismiss}>
            Got it
          </Button>
          <span className={styles.pointer} aria-hidden />
        </div>
      ) : null}
      <div className={styles.cue}>
        <Icon name="arrow-r" size="sm" color="active" />
        <span>{cue}</span>
      </div>
      {/* The focus lands here when the control that had it goes (focusRescue.ts). */}
      <div className={styles.actions} onClickCapture={dismiss} data-next-actions="">
        {children}
      </div>
    </section>
  );
}

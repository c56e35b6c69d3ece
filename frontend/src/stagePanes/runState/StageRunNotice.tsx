// The run's state above a stage's terminal: a quiet line while it works, a notice with "Restart
// this stage" and "Open terminal" when it never reached korvane, went quiet or failed.
import { Button } from "../../ui/Button";
import { Icon, type IconName } from "../../ui/Icon";
import type { RunNotice } from "./stageRunNotice";
import styles from "./StageRunNotice.module.css";

const ICONS: Record<RunNotice["tone"], IconName> = {
  quiet: "pending",
  waiting: "info",
  warning: "warning",
  error: "error",
};

export interface StageRunNoticeProps {
  notice: RunNotice | null;
  restarting?: boolean;
  onRestart?: () => void;
  onOpenTerminal?: () => void;
}

export function StageRunNotice({ notice, restarting = false, onRestart, onOpenTerminal }: StageRunNoticeProps) {
  if (!notice) return null;
  const offers = (action: "restart" | "terminal") => notice.actions.includes(action);
  return (
    <div
      className={styles.notice}
      data-tone={notice.tone}
      data-testid="stage-run-state"
      data-state={notice.state}
      role={notice.tone === "error" ? "alert" : "status"}
    >
      <Icon name={ICONS[notice.tone]} size="sm" color="inherit" />
      <p className={styles.text}>
        <strong className={styles.title}>{notice.title}</strong> <span>{notice.text}</span>
      </p>
      {offers("terminal") && onOpenTerminal ? (
        <Button variant="ghost" size="sm" onClick={onOpenTerminal}>
          <Icon name="terminal" size="sm" color="inherit" />
          Open terminal
        </Button>
      ) : null}
      {offers("restart") && onRestart ? (
        <Button variant="accent" size="sm" loading={restarting} onClick={onRestart}>
          <Icon name="refresh" size="sm" color="inherit" />
          Restart this stage
        </Button>
      ) : null}
    </div>
  );
}

// The banner above a stage terminal when the stage agent failed.
import { useEffect, useState } from "react";
import { Button } from "../ui/Button";
import { Icon } from "../ui/Icon";
import { ageText, failureReason, failureTitle, retryText } from "./runTexts";
import styles from "./runBanners.module.css";

export const AGE_REFRESH_MS = 30_000;

export interface AgentFailureCardProps {
  stage: string;
  phase?: number | null;
  exitCode?: number | null;
  failedAt?: Date | string | number;
  retryAttempt?: number | null;
  maxRetries?: number | null;
  onRetry: () => void;
  onViewLogs: () => void;
  onAbortTask: () => void;
}

export function AgentFailureCard({
  stage,
  phase,
  exitCode,
  failedAt,
  retryAttempt,
  maxRetries,
  onRetry,
  onViewLogs,
  onAbortTask,
}: AgentFailureCardProps) {
  const [failedAtMs] = useState(() => (failedAt === undefined ? Date.now() : new Date(failedAt).getTime()));
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), AGE_REFRESH_MS);
    return () => clearInterval(timer);
  }, []);
  const retries = retryText(retryAttempt, maxRetries);
  return (
    <div className={styles.banner} role="alert" aria-live="assertive" data-tone="error">
      <Icon name="error" color="error" />
      <div className={styles.texts}>
        <strong className={styles.title}>{failureTitle(stage, phase)}</strong>
        {retries ? <span>{retries}</span> : null}
        <span className={styles.detail}>
          {failureReason(exitCode)} · {ageText(now - failedAtMs)}
        </span>
      </div>
      <div className={styles.actions}>
        <Button size="sm" variant="primary" onClick={onRetry}>
          Retry Stage
        </Button>
        <Button size="sm" variant="ghost" onClick={onViewLogs}>
          View Logs
        </Button>
        <Button size="sm" variant="danger" onClick={onAbortTask}>
          Abort Task
        </Button>
      </div>
    </div>
  );
}

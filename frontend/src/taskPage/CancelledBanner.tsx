// Told atop a cancelled task's page: that it was cancelled (with the builder's reason when one was
// given), and the way back, so the page never reads as a stage that merely stopped.
import { useState } from "react";
import { CANCEL_REASONS } from "../taskActions/CancelTaskDialog";
import { ReopenTaskDialog } from "../taskActions/TaskActionDialogs";
import type { TaskEvent } from "../tasks/types";
import { useTask } from "../tasks/useTask";
import { Button } from "../ui/Button";
import { Icon } from "../ui/Icon";
import styles from "./banners.module.css";

/** The reason the newest cancel gave, as the cancel dialog named it; null without one. */
export function cancelReason(events: readonly TaskEvent[] | undefined): string | null {
  const cancelled = [...(events ?? [])].reverse().find((event) => event.type === "task_cancelled");
  const reason = typeof cancelled?.reason === "string" ? cancelled.reason.trim() : "";
  if (reason === "") return null;
  return CANCEL_REASONS.find((known) => known.value === reason)?.label.toLowerCase() ?? reason;
}

export function CancelledBanner({ taskId, taskTitle }: { taskId: string; taskTitle: string }) {
  const [reopening, setReopening] = useState(false);
  // The list tells of the cancel before the record does; until the record shows it, whether a
  // reason was given is not known, and the banner does not say that none was.
  const record = useTask(taskId).task;
  const known = record?.status === "cancelled";
  const reason = known ? cancelReason(record.events) : null;
  return (
    <div className={styles.banner} role="status" data-testid="cancelled-banner">
      <Icon name="stop" size="sm" />
      <div className={styles.text}>
        <strong className={styles.title}>Cancelled</strong>
        {known ? <span>{reason ? `This task was cancelled: ${reason}.` : "This task was cancelled."}</span> : null}
      </div>
      <Button variant="secondary" size="sm" onClick={() => setReopening(true)}>
        Re-open task
      </Button>
      <ReopenTaskDialog open={reopening} onClose={() => setReopening(false)} taskId={taskId} taskTitle={taskTitle} />
    </div>
  );
}

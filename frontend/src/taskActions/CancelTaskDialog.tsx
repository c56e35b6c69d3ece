// Cancelling a task with a reason; a duplicate names the task it duplicates.
import { useEffect, useRef, useState } from "react";
import { cancelTask } from "../commands/api/tasks";
import { displayError } from "../commands/errors";
import { useTaskStore } from "../stores/taskStore";
import { addToast } from "../stores/toastStore";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { shownText } from "../ui/fieldValue";
import { Input } from "../ui/Input";
import { SegmentedControl } from "../ui/SegmentedControl";
import { FOCUS_DELAY_MS } from "./dialogTiming";
import { releaseRunTerminal } from "./releaseRunTerminal";
import type { TaskDialogProps } from "./taskDialogProps";
import { useSingleSubmit } from "./useSingleSubmit";
import styles from "./dialogs.module.css";

export type CancelReason = "duplicate" | "not_needed" | "superseded" | "mistake";

export const CANCEL_REASONS: readonly { value: CancelReason; label: string }[] = [
  { value: "duplicate", label: "Duplicate" },
  { value: "not_needed", label: "Not needed" },
  { value: "superseded", label: "Superseded" },
  { value: "mistake", label: "Mistake" },
];

/** What a cancel removes and what it keeps, as the back end does it. */
export const cancelEffects = (taskId: string) =>
  `The task leaves the pipeline: its agents stop and its worktree is removed. Uncommitted changes are committed to its branch feature/${taskId} first, and the branch stays on this machine, so Re-open can restore the workspace.`;

export function CancelTaskDialog(props: TaskDialogProps) {
  return (
    <Dialog open={props.open} onClose={props.onClose} label="Cancel task">
      <CancelForm {...props} />
    </Dialog>
  );
}

function CancelForm({ onClose, taskId, taskTitle }: TaskDialogProps) {
  const [reason, setReason] = useState<CancelReason | "">("");
  const [reference, setReference] = useState("");
  const [running, submit] = useSingleSubmit();
  const field = useRef<HTMLInputElement>(null);

  // Only a duplicate is recorded against another task: the command takes nothing else.
  useEffect(() => {
    if (reason !== "duplicate") return;
    const timer = setTimeout(() => field.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [reason]);

  const confirm = () =>
    submit(async () => {
      if (reason === "") return;
      const typed = shownText(field, reference).trim();
      const duplicateOf = reason === "duplicate" && typed !== "" ? typed : null;
      try {
        await cancelTask(taskId, reason, duplicateOf);
      } catch (error) {
        addToast(displayError(error), "error");
        return;
      }
      releaseRunTerminal(taskId);
      await useTaskStore.getState().refresh();
      addToast("Task cancelled", "success");
      onClose();
    });

  return (
    <div className={styles.form}>
      <h2 className={styles.heading}>Cancel task</h2>
      <p className={styles.subtitle}>{taskTitle}</p>
      <p className={styles.hint} data-testid="cancel-effects">
        {cancelEffects(taskId)}
      </p>
      <div className={styles.field}>
        <span className={styles.label}>Reason</span>
        <SegmentedControl<CancelReason | "">
          options={CANCEL_REASONS}
          value={reason}
          label="Cancellation reason"
          onChange={(value) => {
            setReason(value);
            setReference("");
          }}
        />
      </div>
      {reason === "duplicate" ? (
        <Input
          ref={field}
          label="Duplicate of"
          placeholder="Enter task ID or name"
          value={reference}
          onChange={(event) => setReference(event.target.value)}
        />
      ) : null}
      <div className={styles.actions}>
        <Button variant="ghost" onClick={onClose} disabled={running}>
          Keep task
        </Button>
        <Button variant="danger" disabled={reason === "" || running} onClick={() => void confirm()}>
          {running ? "Cancelling..." : "Confirm cancel"}
        </Button>
      </div>
    </div>
  );
}

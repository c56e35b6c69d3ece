// Re-opening an archived task for another round at the build stage.
import { useRef, useState } from "react";
import { displayError, isReopenBranchGone } from "../commands/errors";
import { useAppStore } from "../stores/appStore";
import { useTaskStore } from "../stores/taskStore";
import { Badge } from "../ui/Badge";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { useFocusAfterOpen } from "./dialogTiming";
import { growToContent, isSubmitChord, submitHint } from "./formKeys";
import type { TaskDialogProps } from "./TaskActionDialogs";
import { useSingleSubmit } from "./useSingleSubmit";
import { DialogError } from "./DialogError";
import styles from "./dialogs.module.css";

export type ReopenTaskDialogProps = TaskDialogProps & { onCreateFollowup?: () => void };

export function ReopenTaskDialog(props: ReopenTaskDialogProps) {
  return (
    <Dialog open={props.open} onClose={props.onClose} label="Re-open task">
      <ReopenForm {...props} />
    </Dialog>
  );
}

function ReopenForm({ onClose, taskId, taskTitle, onCreateFollowup }: ReopenTaskDialogProps) {
  const [instructions, setInstructions] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [branchGone, setBranchGone] = useState<string | null>(null);
  const [running, submit] = useSingleSubmit();
  const field = useRef<HTMLTextAreaElement>(null);

  useFocusAfterOpen(field);

  const reopen = () =>
    submit(async () => {
      setError(null);
      const text = instructions.trim();
      try {
        await useTaskStore.getState().reopenTask(taskId, text === "" ? null : text);
      } catch (failure) {
        if (isReopenBranchGone(failure)) setBranchGone(displayError(failure).trim());
        else setError(displayError(failure));
        return;
      }
      const title = useTaskStore.getState().tasks[taskId]?.title ?? taskTitle;
      useAppStore.getState().openTab({ id: taskId, title, type: "task" });
      onClose();
    });

  if (branchGone !== null) {
    return (
      <div className={styles.form}>
        <h2 className={styles.heading}>Re-open task</h2>
        <p role="alert" className={styles.warning}>
          {branchGone}
        </p>
        <div className={styles.actions}>
          <Button variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          {onCreateFollowup ? (
            <Button
              variant="primary"
              onClick={() => {
                onClose();
                onCreateFollowup();
              }}
            >
              Create follow-up task
            </Button>
          ) : null}
        </div>
      </div>
    );
  }

  return (
    <div
      className={styles.form}
      onKeyDown={(event) => {
        if (!isSubmitChord(event)) return;
        event.preventDefault();
        void reopen();
      }}
    >
      <h2 className={styles.heading}>Re-open task</h2>
      <p className={styles.lineage}>
        Continues from <Badge>{taskTitle}</Badge>
      </p>
      <p className={styles.subtitle}>korvane will restore this task's workspace and branch and send it back to the build stage.</p>
      <div className={styles.field}>
        <label className={styles.label} htmlFor="reopen-instructions">
          New instructions (optional)
        </label>
        <textarea
          id="reopen-instructions"
          ref={field}
          className={styles.textarea}
          rows={4}
          placeholder="Anything to change or add for this next round?"
          value={instructions}
          onChange={(event) => {
            setInstructions(event.target.value);
            growToContent(event.target);
          }}
        />
        <p className={styles.hint}>{submitHint("re-open")}</p>
      </div>
      <DialogError message={error} />
      <div className={styles.actions}>
        <Button variant="ghost" onClick={onClose} disabled={running}>
          Cancel
        </Button>
        <Button variant="primary" disabled={running} onClick={() => void reopen()}>
          {running ? "Re-opening..." : "Re-open"}
        </Button>
      </div>
    </div>
  );
}

// Sending a task back to the backlog as unstarted, keeping or deleting its saved branch.
import { useRef, useState } from "react";
import { revertTaskToBacklog } from "../commands/api/tasks";
import { displayError } from "../commands/errors";
import { useTaskStore } from "../stores/taskStore";
import { addToast } from "../stores/toastStore";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { SegmentedControl } from "../ui/SegmentedControl";
import { useFocusAfterOpen } from "./dialogTiming";
import { releaseRunTerminal } from "./releaseRunTerminal";
import type { TaskDialogProps } from "./taskDialogProps";
import { useSingleSubmit } from "./useSingleSubmit";
import styles from "./dialogs.module.css";

type BranchChoice = "delete" | "keep";

const BRANCH_CHOICES: readonly { value: BranchChoice; label: string }[] = [
  { value: "delete", label: "Delete branch" },
  { value: "keep", label: "Keep branch" },
];

const BRANCH_HINTS: Record<BranchChoice, string> = {
  delete: "The saved branch and any commits on it are deleted.",
  keep: "The saved branch is kept, so any commits on it survive for later inspection.",
};

export function RevertToBacklogDialog(props: TaskDialogProps) {
  return (
    <Dialog open={props.open} onClose={props.onClose} label="Revert to backlog">
      <RevertForm {...props} />
    </Dialog>
  );
}

function RevertForm({ onClose, taskId, taskTitle }: TaskDialogProps) {
  const [choice, setChoice] = useState<BranchChoice>("delete");
  const [running, submit] = useSingleSubmit();
  const keep = useRef<HTMLButtonElement>(null);

  useFocusAfterOpen(keep);

  const confirm = () =>
    submit(async () => {
      try {
        await revertTaskToBacklog(taskId, choice === "delete");
      } catch (error) {
        addToast(displayError(error), "error");
        return;
      }
      releaseRunTerminal(taskId);
      await useTaskStore.getState().refresh();
      addToast("Task reverted to backlog", "success");
      onClose();
    });

  return (
    <div className={styles.form}>
      <h2 className={styles.heading}>Revert to backlog</h2>
      <p className={styles.subtitle}>{taskTitle}</p>
      <p role="alert" className={styles.warning}>
        The task leaves the pipeline and returns to the backlog as unstarted. Its worktree and any uncommitted changes
        in it are removed for good.
      </p>
      <div className={styles.field}>
        <span className={styles.label}>Saved branch</span>
        <SegmentedControl options={BRANCH_CHOICES} value={choice} label="Saved branch" onChange={setChoice} />
        <p className={styles.hint} aria-live="polite">
          {BRANCH_HINTS[choice]}
        </p>
      </div>
      <div className={styles.actions}>
        <Button ref={keep} variant="ghost" onClick={onClose} disabled={running}>
          Cancel
        </Button>
        <Button variant="danger" disabled={running} onClick={() => void confirm()}>
          {running ? "Reverting..." : "Revert to backlog"}
        </Button>
      </div>
    </div>
  );
}

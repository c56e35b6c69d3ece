// Deleting a task for good; its tab and terminals go with it.
import { useRef } from "react";
import { deleteTask } from "../commands/api/tasks";
import { displayError } from "../commands/errors";
import { useAppStore } from "../stores/appStore";
import { useTaskStore } from "../stores/taskStore";
import { useTaskViewStore } from "../stores/taskViewStore";
import { addToast } from "../stores/toastStore";
import { terminalPool } from "../terminal/terminalPool";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { useFocusAfterOpen } from "./dialogTiming";
import { releaseRunTerminal } from "./releaseRunTerminal";
import type { TaskDialogProps } from "./taskDialogProps";
import { useSingleSubmit } from "./useSingleSubmit";
import styles from "./dialogs.module.css";

export function DeleteTaskDialog(props: TaskDialogProps) {
  return (
    <Dialog open={props.open} onClose={props.onClose} label="Delete task">
      <DeleteForm {...props} />
    </Dialog>
  );
}

function DeleteForm({ onClose, taskId, taskTitle }: TaskDialogProps) {
  const [running, submit] = useSingleSubmit();
  const keep = useRef<HTMLButtonElement>(null);

  useFocusAfterOpen(keep);

  const confirm = () =>
    submit(async () => {
      try {
        await deleteTask(taskId);
      } catch (error) {
        addToast(displayError(error), "error");
        return;
      }
      useTaskStore.getState().removeTask(taskId);
      useAppStore.getState().closeTab(taskId);
      useTaskViewStore.getState().clearTask(taskId);
      terminalPool.destroy(taskId);
      releaseRunTerminal(taskId);
      addToast("Task deleted", "success");
      onClose();
    });

  return (
    <div className={styles.form}>
      <h2 className={styles.heading}>Delete task</h2>
      <p className={styles.subtitle}>{taskTitle}</p>
      <p role="alert" className={styles.warning}>
        This is permanent. Git history is the safety net.
      </p>
      <div className={styles.actions}>
        <Button ref={keep} variant="ghost" onClick={onClose} disabled={running}>
          Cancel
        </Button>
        <Button variant="danger" disabled={running} onClick={() => void confirm()}>
          {running ? "Deleting..." : "Delete"}
        </Button>
      </div>
    </div>
  );
}

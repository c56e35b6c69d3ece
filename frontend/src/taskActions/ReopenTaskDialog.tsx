// Re-opening an archived task for another round at the build stage. The dialog first asks where
// the task's branch is, so it offers only the re-open korvane can do and says what that will be.
import { useEffect, useRef, useState } from "react";
import { getReopenPlan, type ReopenPlan } from "../commands/api/tasks";
import { displayError, isReopenBranchGone } from "../commands/errors";
import { useAppStore } from "../stores/appStore";
import { bindToOpenProject } from "../stores/projectBinding";
import { useTaskStore } from "../stores/taskStore";
import { Badge } from "../ui/Badge";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { shownText } from "../ui/fieldValue";
import { useFocusAfterOpen } from "./dialogTiming";
import { growToContent, isSubmitChord, submitHint } from "./formKeys";
import type { TaskDialogProps } from "./taskDialogProps";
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

/** What the re-open will do, in the builder's words, for the branch's source. */
export function reopenPromise(plan: ReopenPlan): string {
  if (plan.source === "local")
    return `korvane will restore this task's workspace from its branch ${plan.branch}, kept on this machine, and send it back to the build stage.`;
  return `korvane will fetch this task's branch ${plan.branch} from origin, restore its workspace from it and send it back to the build stage.`;
}

export const branchGoneText = (branch: string) =>
  `The branch ${branch} exists neither on this machine nor on origin, so there is nothing to re-open. Use "Create follow-up task" to continue from the base branch.`;

type PlanState = { kind: "checking" } | { kind: "ready"; plan: ReopenPlan } | { kind: "failed"; message: string };

function useReopenPlan(taskId: string): PlanState {
  const [state, setState] = useState<PlanState>({ kind: "checking" });
  useEffect(() => {
    let current = true;
    getReopenPlan(taskId).then(
      (plan) => current && setState({ kind: "ready", plan }),
      (failure: unknown) => current && setState({ kind: "failed", message: displayError(failure) }),
    );
    return () => {
      current = false;
    };
  }, [taskId]);
  return state;
}

function ReopenForm({ onClose, taskId, taskTitle, onCreateFollowup }: ReopenTaskDialogProps) {
  const [instructions, setInstructions] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [refusedGone, setRefusedGone] = useState<string | null>(null);
  const [running, submit] = useSingleSubmit();
  const field = useRef<HTMLTextAreaElement>(null);
  const planned = useReopenPlan(taskId);
  const branchGone =
    refusedGone ??
    (planned.kind === "ready" && planned.plan.source === "gone" ? branchGoneText(planned.plan.branch) : null);
  const canReopen = planned.kind === "ready" && !running;

  useFocusAfterOpen(field);

  const reopen = () =>
    submit(async () => {
      if (planned.kind !== "ready") return;
      setError(null);
      const text = shownText(field, instructions).trim();
      const madeIn = bindToOpenProject();
      try {
        await useTaskStore.getState().reopenTask(taskId, text === "" ? null : text);
      } catch (failure) {
        if (isReopenBranchGone(failure)) setRefusedGone(displayError(failure).trim());
        else setError(displayError(failure));
        return;
      }
      // The store took nothing in then; the tab would open the next project's task of this id.
      if (!madeIn.holds()) {
        madeIn.noteLeftBehind(`Task ${taskId} "${taskTitle}" was re-opened`);
        return onClose();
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
      <p className={styles.subtitle} aria-live="polite">
        {planned.kind === "ready"
          ? reopenPromise(planned.plan)
          : planned.kind === "checking"
            ? "Checking where this task's branch is..."
            : null}
      </p>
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
      <DialogError
        message={
          error ??
          (planned.kind === "failed"
            ? `korvane could not check this task's branch, so it cannot re-open it now: ${planned.message}`
            : null)
        }
      />
      <div className={styles.actions}>
        <Button variant="ghost" onClick={onClose} disabled={running}>
          Cancel
        </Button>
        <Button variant="primary" disabled={!canReopen} onClick={() => void reopen()}>
          {running ? "Re-opening..." : "Re-open"}
        </Button>
      </div>
    </div>
  );
}

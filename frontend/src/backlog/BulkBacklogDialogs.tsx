// Deleting or starting several selected backlog items, one after another; a failed item does not
// stop the run, and the failed ids are handed back so they stay selected. Each dialog works on the
// items selected when it opened (the selection shrinks as the run goes) and stays open while it runs.
import { useRef, useState } from "react";
import { deleteBacklogItem, promoteBacklogItem } from "../commands/api/backlog";
import { startStageAgentWithToast } from "../sessions/stageAgents";
import { useAppStore } from "../stores/appStore";
import { useBacklogStore, type BacklogItem } from "../stores/backlogStore";
import { bindToOpenProject, type ProjectBinding } from "../stores/projectBinding";
import { toTaskSummary, useTaskStore } from "../stores/taskStore";
import { addToast } from "../stores/toastStore";
import { useFocusAfterOpen } from "../taskActions/dialogTiming";
import { useSingleSubmit } from "../taskActions/useSingleSubmit";
import type { TaskRecord } from "../tasks/types";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { isPromoted } from "./itemFields";
import form from "../taskActions/dialogs.module.css";

export interface BulkBacklogDialogProps {
  open: boolean;
  /** The selected items; read once, when the dialog opens. */
  items: readonly BacklogItem[];
  onClose: () => void;
  /** After the run, with the ids that failed. */
  onComplete: (failedIds: string[]) => void;
}

const plural = (count: number, one: string, many: string) => (count === 1 ? one : many);

interface RunOutcome {
  failed: string[];
  /** Items whose step went through. */
  done: number;
  /** The project the run began in was left: the items after are not touched. */
  left: boolean;
}

/**
 * Runs `step` for each item in turn and collects the ids whose step threw. Backlog ids repeat
 * across projects, so once the window has left the project the run began in it stops: the next
 * call would delete or promote the next project's item of that id.
 */
async function eachInTurn(
  items: readonly BacklogItem[],
  madeIn: ProjectBinding,
  step: (item: BacklogItem) => Promise<void>,
): Promise<RunOutcome> {
  const failed: string[] = [];
  let done = 0;
  for (const item of items) {
    if (!madeIn.holds()) return { failed, done, left: true };
    try {
      await step(item);
      done += 1;
    } catch {
      failed.push(item.id);
    }
  }
  return { failed, done, left: !madeIn.holds() };
}

export function BulkDeleteBacklogDialog(props: BulkBacklogDialogProps) {
  return props.open ? <OpenBulkDeleteDialog {...props} /> : null;
}

function OpenBulkDeleteDialog({ items: selected, onClose, onComplete }: BulkBacklogDialogProps) {
  const [items] = useState(selected);
  const [running, submit] = useSingleSubmit();
  const cancel = useRef<HTMLButtonElement>(null);
  useFocusAfterOpen(cancel);
  const count = items.length;

  const run = () =>
    submit(async () => {
      const madeIn = bindToOpenProject();
      const { failed, done, left } = await eachInTurn(items, madeIn, async (item) => {
        await deleteBacklogItem(item.id);
        if (madeIn.holds()) useBacklogStore.getState().removeItem(item.id);
      });
      if (left) {
        madeIn.noteLeftBehind(`Deleting stopped after ${done} of ${count} backlog ${plural(count, "item", "items")}`);
        return onClose();
      }
      if (failed.length === 0) addToast(`Deleted ${done} backlog ${plural(done, "item", "items")}`, "success");
      else addToast(`Deleted ${done} of ${count}; ${failed.length} could not be deleted`, "error");
      onComplete(failed);
      onClose();
    });

  return (
    <Dialog
      open
      onClose={onClose}
      dismissible={!running}
      label={`Delete ${count} backlog ${plural(count, "item", "items")}`}
    >
      <div className={form.form}>
        <h2 className={form.heading}>
          Delete {count} backlog {plural(count, "item", "items")}
        </h2>
        <p role="alert" className={form.warning}>
          This removes {count} {plural(count, "item", "items")} from the backlog. The original idea text is not
          recoverable.
        </p>
        <div className={form.actions}>
          <Button ref={cancel} variant="ghost" onClick={onClose} disabled={running}>
            Cancel
          </Button>
          <Button variant="danger" disabled={running || count === 0} onClick={() => void run()}>
            {running ? "Deleting…" : "Delete"}
          </Button>
        </div>
      </div>
    </Dialog>
  );
}

export function startHeading(count: number): string {
  if (count === 0) return "No items to start";
  return count === 1 ? "Start 1 item as a task" : `Start ${count} items as tasks`;
}

export function BulkStartBacklogDialog(props: BulkBacklogDialogProps) {
  return props.open ? <OpenBulkStartDialog {...props} /> : null;
}

function OpenBulkStartDialog({ items: selected, onClose, onComplete }: BulkBacklogDialogProps) {
  const [items] = useState(selected);
  const [startable] = useState(() => items.filter((item) => !isPromoted(item)));
  const [running, submit] = useSingleSubmit();
  const cancel = useRef<HTMLButtonElement>(null);
  useFocusAfterOpen(cancel);
  const count = startable.length;
  const skipped = items.length - count;

  const run = () =>
    submit(async () => {
      const madeIn = bindToOpenProject();
      const { failed, done, left } = await eachInTurn(startable, madeIn, async (item) => {
        const task = (await promoteBacklogItem(item.id, null)) as TaskRecord;
        if (!madeIn.holds()) return;
        useTaskStore.getState().setTask(toTaskSummary(task));
        useAppStore.getState().openTab({ id: task.id, title: task.title, type: "task" });
        void startStageAgentWithToast(task.id, "scope");
      });
      if (left) {
        madeIn.noteLeftBehind(`Starting stopped after ${done} of ${count} backlog ${plural(count, "item", "items")}`);
        return onClose();
      }
      if (failed.length === 0) addToast(`Started ${done} ${plural(done, "task", "tasks")}`, "success");
      else addToast(`Started ${done} of ${count}; ${failed.length} could not be started`, "error");
      onComplete(failed);
      onClose();
    });

  return (
    <Dialog open onClose={onClose} dismissible={!running} label={startHeading(count)}>
      <div className={form.form}>
        <h2 className={form.heading}>{startHeading(count)}</h2>
        <p className={form.subtitle}>
          {count === 0
            ? "Every selected item already has a scoped task, so there is nothing to start. Close this dialog and adjust your selection."
            : "Each item becomes a real task and starts the scope agent. Items are started one at a time. Original backlog items are kept."}
        </p>
        {skipped > 0 && count > 0 ? (
          <p className={form.hint}>
            Note: {skipped} already-scoped {plural(skipped, "item", "items")} will be skipped.
          </p>
        ) : null}
        <div className={form.actions}>
          <Button ref={cancel} variant="ghost" onClick={onClose} disabled={running}>
            {count === 0 ? "Close" : "Cancel"}
          </Button>
          {count > 0 ? (
            <Button disabled={running} onClick={() => void run()}>
              {running ? "Starting…" : "Start"}
            </Button>
          ) : null}
        </div>
      </div>
    </Dialog>
  );
}

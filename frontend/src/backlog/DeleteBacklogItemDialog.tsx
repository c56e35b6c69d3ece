// Deleting one backlog item for good; a task made from it stays as it is.
import { useRef } from "react";
import { deleteBacklogItem } from "../commands/api/backlog";
import { displayError } from "../commands/errors";
import { useBacklogStore, type BacklogItem } from "../stores/backlogStore";
import { addToast } from "../stores/toastStore";
import { useFocusAfterOpen } from "../taskActions/dialogTiming";
import { useSingleSubmit } from "../taskActions/useSingleSubmit";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { itemTitle, promotedTaskId } from "./itemFields";
import form from "../taskActions/dialogs.module.css";

export interface DeleteBacklogItemDialogProps {
  open: boolean;
  item: BacklogItem | null;
  onClose: () => void;
}

export function DeleteBacklogItemDialog({ open, item, onClose }: DeleteBacklogItemDialogProps) {
  return (
    <Dialog open={open && item !== null} onClose={onClose} label="Delete backlog item">
      {item ? <DeleteForm item={item} onClose={onClose} /> : null}
    </Dialog>
  );
}

function DeleteForm({ item, onClose }: { item: BacklogItem; onClose: () => void }) {
  const [running, submit] = useSingleSubmit();
  const cancel = useRef<HTMLButtonElement>(null);
  useFocusAfterOpen(cancel);
  const taskId = promotedTaskId(item);

  const confirm = () =>
    submit(async () => {
      try {
        await deleteBacklogItem(item.id);
      } catch (error) {
        addToast(displayError(error), "error");
        return;
      }
      useBacklogStore.getState().removeItem(item.id);
      addToast("Backlog item deleted", "success");
      onClose();
    });

  return (
    <div className={form.form}>
      <h2 className={form.heading}>Delete backlog item</h2>
      <p className={form.subtitle}>{itemTitle(item)}</p>
      <p role="alert" className={form.warning}>
        This will remove the item from the backlog. The original idea text is not recoverable.
        {taskId ? ` The scoped task ${taskId} is not affected.` : null}
      </p>
      <div className={form.actions}>
        <Button ref={cancel} variant="ghost" onClick={onClose} disabled={running}>
          Cancel
        </Button>
        <Button variant="danger" disabled={running} onClick={() => void confirm()}>
          {running ? "Deleting…" : "Delete"}
        </Button>
      </div>
    </div>
  );
}

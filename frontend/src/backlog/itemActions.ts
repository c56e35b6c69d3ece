// What the builder can do with one backlog item from the table, the sidebar and the inspect
// panel: open its task, re-groom it, and the item's context menu.
import { regroomBacklogItem } from "../commands/api/backlog";
import { displayError } from "../commands/errors";
import { BACKLOG_TAB_ID, useAppStore } from "../stores/appStore";
import { useBacklogStore, type BacklogItem } from "../stores/backlogStore";
import { useTaskStore } from "../stores/taskStore";
import { addToast } from "../stores/toastStore";
import type { ContextMenuItem } from "../ui/ContextMenu";
import { groomingFailed, groomingInProgress, promotedTaskId } from "./itemFields";

export function openTaskTab(taskId: string): void {
  const title = useTaskStore.getState().tasks[taskId]?.title || taskId;
  useAppStore.getState().openTab({ id: taskId, title, type: "task" });
}

export function openBacklogTab(): void {
  useAppStore.getState().openTab({ id: BACKLOG_TAB_ID, title: "Backlog", type: "backlog" });
}

/** Puts the item back into the groomer's queue; true when the back end took it. */
export async function regroomItem(itemId: string): Promise<boolean> {
  try {
    const item = (await regroomBacklogItem(itemId)) as BacklogItem | null;
    if (item && typeof item.id === "string") useBacklogStore.getState().setItem(item);
    addToast("Re-grooming started", "success");
    return true;
  } catch (error) {
    addToast(displayError(error), "error");
    return false;
  }
}

export interface ItemMenuHandlers {
  startScoping: (item: BacklogItem) => void;
  confirmDelete: (item: BacklogItem) => void;
}

export function itemMenuItems(item: BacklogItem, handlers: ItemMenuHandlers): ContextMenuItem[] {
  const remove: ContextMenuItem = {
    label: "Delete",
    icon: "trash",
    variant: "danger",
    separatorBefore: true,
    onClick: () => handlers.confirmDelete(item),
  };
  const scope: ContextMenuItem = { label: "Start scoping", icon: "run", onClick: () => handlers.startScoping(item) };
  const regroom: ContextMenuItem = { label: "Re-groom", icon: "refresh", onClick: () => void regroomItem(item.id) };
  const taskId = promotedTaskId(item);
  if (taskId !== null)
    return [{ label: "Open scoped task", icon: "external", onClick: () => openTaskTab(taskId) }, remove];
  if (groomingInProgress(item)) return [{ ...remove, separatorBefore: false }];
  if (groomingFailed(item)) return [regroom, scope, remove];
  return [scope, regroom, remove];
}

// The context-menu items of a task row and of a task tab, in their order, with their separators.
import type { ContextMenuItem } from "../ui/ContextMenu";
import { isFinished } from "./sidebarModel";

export type TaskDialogKind = "follow-up" | "reopen" | "revert" | "cancel" | "delete";

export interface TaskMenuActions {
  revealInFiles: () => void;
  revealParent: (parentId: string) => void;
  openDialog: (kind: TaskDialogKind) => void;
}

interface MenuTask {
  status: string;
  followsFrom?: string | null;
  revertedToBacklog?: boolean;
}

export function taskRowMenuItems(task: MenuTask, actions: TaskMenuActions): ContextMenuItem[] {
  const items: ContextMenuItem[] = [{ label: "Reveal in files", icon: "folder-open", onClick: actions.revealInFiles }];
  const parent = task.followsFrom;
  if (parent) items.push({ label: "Reveal Parent", icon: "arrow-l", onClick: () => actions.revealParent(parent) });
  const completed = task.status === "completed";
  if (completed)
    items.push({
      label: "Create follow-up task",
      icon: "add",
      separatorBefore: true,
      onClick: () => actions.openDialog("follow-up"),
    });
  // A task sent back to the backlog lives on as its backlog item: re-opening it would run the
  // same work twice, so its menu offers none.
  if (isFinished(task.status)) {
    if (task.revertedToBacklog !== true)
      items.push({
        label: "Re-open task",
        icon: "refresh",
        separatorBefore: !completed,
        onClick: () => actions.openDialog("reopen"),
      });
  } else {
    items.push({
      label: "Revert to backlog",
      icon: "upload",
      separatorBefore: true,
      onClick: () => actions.openDialog("revert"),
    });
    items.push({ label: "Cancel task", icon: "stop", onClick: () => actions.openDialog("cancel") });
  }
  items.push({
    label: "Delete task",
    icon: "trash",
    variant: "danger",
    separatorBefore: true,
    onClick: () => actions.openDialog("delete"),
  });
  return items;
}

export function taskTabMenuItems(task: MenuTask, actions: TaskMenuActions): ContextMenuItem[] {
  const items: ContextMenuItem[] = [{ label: "Reveal in files", icon: "folder-open", onClick: actions.revealInFiles }];
  const revertable = !isFinished(task.status);
  if (revertable)
    items.push({ label: "Revert to backlog", icon: "upload", onClick: () => actions.openDialog("revert") });
  items.push({
    label: "Cancel task",
    icon: "stop",
    separatorBefore: !revertable,
    onClick: () => actions.openDialog("cancel"),
  });
  items.push({ label: "Delete task", icon: "trash", variant: "danger", onClick: () => actions.openDialog("delete") });
  return items;
}

// The context menu of a task (row or tab) and the task dialogs its items open.
import { useCallback, useState, type ReactNode } from "react";
import { useAppStore } from "../stores/appStore";
import { useTaskStore } from "../stores/taskStore";
import {
  CancelTaskDialog,
  DeleteTaskDialog,
  FollowUpTaskDialog,
  ReopenTaskDialog,
  RevertToBacklogDialog,
} from "../taskActions/TaskActionDialogs";
import { ContextMenu } from "../ui/ContextMenu";
import type { Point } from "../ui/popoverPlacement";
import { taskRowMenuItems, taskTabMenuItems, type TaskDialogKind } from "./taskMenu";

export type TaskMenuPlace = "row" | "tab";

interface OpenMenu {
  taskId: string;
  position: Point;
  place: TaskMenuPlace;
}

interface OpenDialog {
  kind: TaskDialogKind;
  taskId: string;
  title: string;
}

export function useTaskMenu(): {
  openTaskMenu: (taskId: string, position: Point, place: TaskMenuPlace) => void;
  taskMenu: ReactNode;
} {
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const [dialog, setDialog] = useState<OpenDialog | null>(null);
  const task = useTaskStore((s) => (menu ? s.tasks[menu.taskId] : undefined));
  const openTaskMenu = useCallback(
    (taskId: string, position: Point, place: TaskMenuPlace) => setMenu({ taskId, position, place }),
    [],
  );
  const closeDialog = () => setDialog(null);

  let menuElement: ReactNode = null;
  if (menu && task) {
    const actions = {
      revealInFiles: () => useAppStore.getState().revealInFiles(task.id),
      revealParent: (parentId: string) => useAppStore.getState().revealTask(parentId),
      openDialog: (kind: TaskDialogKind) => setDialog({ kind, taskId: task.id, title: task.title }),
    };
    const items = menu.place === "row" ? taskRowMenuItems(task, actions) : taskTabMenuItems(task, actions);
    menuElement = <ContextMenu items={items} position={menu.position} onClose={() => setMenu(null)} />;
  }

  const props = dialog ? { onClose: closeDialog, taskId: dialog.taskId, taskTitle: dialog.title } : null;
  const taskMenu = (
    <>
      {menuElement}
      {dialog && props ? (
        <>
          <CancelTaskDialog open={dialog.kind === "cancel"} {...props} />
          <DeleteTaskDialog open={dialog.kind === "delete"} {...props} />
          <RevertToBacklogDialog open={dialog.kind === "revert"} {...props} />
          <ReopenTaskDialog
            open={dialog.kind === "reopen"}
            {...props}
            onCreateFollowup={() => setDialog({ ...dialog, kind: "follow-up" })}
          />
          <FollowUpTaskDialog
            open={dialog.kind === "follow-up"}
            onClose={closeDialog}
            parentTaskId={dialog.taskId}
            parentTitle={dialog.title}
          />
        </>
      ) : null}
    </>
  );
  return { openTaskMenu, taskMenu };
}

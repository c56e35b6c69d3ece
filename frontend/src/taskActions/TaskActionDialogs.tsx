// The dialogs that act on one task: cancel, delete, revert to backlog, follow up, re-open.
export interface TaskDialogProps {
  open: boolean;
  onClose: () => void;
  taskId: string;
  taskTitle: string;
}

export function CancelTaskDialog(_props: TaskDialogProps) {
  return null;
}

export function DeleteTaskDialog(_props: TaskDialogProps) {
  return null;
}

export function RevertToBacklogDialog(_props: TaskDialogProps) {
  return null;
}

export function FollowUpTaskDialog(_props: { open: boolean; onClose: () => void; parentTaskId: string; parentTitle: string }) {
  return null;
}

export function ReopenTaskDialog(_props: TaskDialogProps & { onCreateFollowup?: () => void }) {
  return null;
}

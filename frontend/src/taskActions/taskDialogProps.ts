// What every task action dialog is given: whether it is open, how it closes, and its task.

export interface TaskDialogProps {
  open: boolean;
  onClose: () => void;
  taskId: string;
  taskTitle: string;
}

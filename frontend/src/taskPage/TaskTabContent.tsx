// A task tab's content: the pane of the stage being viewed.
export function TaskTabContent({ taskId }: { taskId: string }) {
  return <div data-testid="task-tab-content" data-task-id={taskId} />;
}

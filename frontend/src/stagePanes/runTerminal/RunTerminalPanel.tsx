// The Run tab's terminal: the project run in the task's worktree (not offered yet).
export function RunTerminalPanel(_props: { taskId: string }) {
  return null;
}

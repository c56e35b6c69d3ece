// The dialog that sets the project's run command (not offered yet).
export function RunCommandDialog(_props: { taskId: string; active: boolean }) {
  return null;
}

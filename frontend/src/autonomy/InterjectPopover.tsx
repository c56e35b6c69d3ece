// A short note typed to the running stage agent without stopping it.
export function InterjectPopover(_props: { taskId: string }) {
  return null;
}

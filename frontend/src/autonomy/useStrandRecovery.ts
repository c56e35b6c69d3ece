// Restarts the agent of a task that should be moving on its own but has no live session.
export function useStrandRecovery(): void {}

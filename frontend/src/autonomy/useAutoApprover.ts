// Approves or hands off a stage by itself when the task's gate policy says so.
export function useAutoApprover(): void {}

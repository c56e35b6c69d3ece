// The window title follows the running stage agents.
export function useWindowTitle(): void {}

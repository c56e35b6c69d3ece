// The main view's keyboard shortcuts.
export function useKeyboardShortcuts(): void {}

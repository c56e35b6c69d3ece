// How long a dialog waits after opening before it moves the focus to its first field.
export const FOCUS_DELAY_MS = 50;

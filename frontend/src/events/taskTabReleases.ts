// The window's word that a task's tab has closed, to whatever keeps things for that task's page.
// The tab list lives in a store below the caches it concerns (a task's diffs, its stage
// documents, an ended agent's history), so each cache hears the closing here instead of being
// called by the store; a cache whose code never loaded holds nothing and never hears it.

export interface TaskTabRelease {
  taskId: string;
  /** The agent session whose kept output went with the tab, when its run had ended. */
  endedSessionId?: string;
}

const listeners = new Set<(release: TaskTabRelease) => void>();

/** Hears every task tab's closing from now on; returns the call that stops it. */
export function onTaskTabReleased(listener: (release: TaskTabRelease) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function releaseTaskTab(release: TaskTabRelease): void {
  for (const listener of listeners) listener(release);
}

// The agent starts under way, by chat or build. A tab's pane is mounted only while its tab is the
// active one, so a start outlives the pane that began it: the pane mounted again must see it under
// way, neither begin a second one nor offer Resume, and show how it ended.
import type { SessionKind } from "./sessionTexts";

const underWay = new Map<string, Promise<void>>();
const listeners = new Set<() => void>();

// The kinds are fixed words without a colon, so the key names one owner.
const keyOf = (kind: SessionKind, ownerId: string) => `${kind}:${ownerId}`;

const changed = () => {
  for (const listener of listeners) listener();
};

/** Begins `start` for the owner unless one is under way; null when one was. */
export function beginStart(kind: SessionKind, ownerId: string, start: () => Promise<void>): Promise<void> | null {
  const key = keyOf(kind, ownerId);
  if (underWay.has(key)) return null;
  // Held before the start's first step runs, so nothing that step sets off can begin another.
  const running = Promise.resolve()
    .then(start)
    .finally(() => {
      underWay.delete(key);
      changed();
    });
  underWay.set(key, running);
  changed();
  return running;
}

/** The owner's start under way, if any. */
export const startUnderWay = (kind: SessionKind, ownerId: string): Promise<void> | undefined =>
  underWay.get(keyOf(kind, ownerId));

export function subscribeToStarts(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

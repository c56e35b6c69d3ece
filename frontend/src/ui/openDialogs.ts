// The modal dialogs open now, in the order the platform stacks them (the last is on top). What
// must be seen over whatever dialog is open (the toasts) is put inside the top one: a modal
// dialog sits in the page's top layer, above every z-index, and makes the rest of the page inert.
import { useSyncExternalStore } from "react";

let stack: readonly HTMLDialogElement[] = [];
const listeners = new Set<() => void>();

function publish(next: readonly HTMLDialogElement[]): void {
  stack = next;
  for (const listener of listeners) listener();
}

/**
 * Notes a dialog just shown. The dialogs open inside it were shown again above it (a child's
 * opening runs before its parent's), so they stay above it here too.
 */
export function dialogShown(element: HTMLDialogElement): void {
  const rest = stack.filter((open) => open !== element);
  const nested = rest.filter((open) => element.contains(open));
  publish([...rest.filter((open) => !nested.includes(open)), element, ...nested]);
}

export function dialogClosed(element: HTMLDialogElement): void {
  if (stack.includes(element)) publish(stack.filter((open) => open !== element));
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

const topDialog = () => stack.at(-1) ?? null;

/** The dialog on top of the others, or null while none is open. */
export function useTopDialog(): HTMLDialogElement | null {
  return useSyncExternalStore(subscribe, topDialog, topDialog);
}

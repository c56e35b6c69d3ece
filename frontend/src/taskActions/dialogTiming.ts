// Where a dialog's focus goes as it opens: into its first field in the same turn as the dialog
// is shown, before the page handles another key. A page busy under load handles keys ahead of
// timers, so a focus put off by even a few milliseconds let the first words typed after the
// click that opened the dialog land nowhere.
import { useLayoutEffect, type DependencyList, type RefObject } from "react";

/** The wait of the callers that still focus on a timer; the hooks below focus without one. */
export const FOCUS_DELAY_MS = 50;

/**
 * Runs `focus` right after this commit: a child's layout effect runs before the dialog around
 * it has been shown (a field in a closed dialog cannot take the focus), a microtask after them.
 */
export function useFocusAsShown(focus: () => void, deps: DependencyList): void {
  useLayoutEffect(() => {
    let live = true;
    queueMicrotask(() => {
      if (live) focus();
    });
    return () => {
      live = false;
    };
  }, deps);
}

/** Focuses the element once the dialog has opened. */
export function useFocusAfterOpen(target: RefObject<HTMLElement | null>): void {
  useFocusAsShown(() => target.current?.focus(), [target]);
}

/** As `useFocusAfterOpen`, with the caret put after a prefilled text so that typing extends it. */
export function useFocusAtEndAfterOpen(target: RefObject<HTMLInputElement | HTMLTextAreaElement | null>): void {
  useFocusAsShown(() => {
    const element = target.current;
    if (!element) return;
    element.focus();
    element.setSelectionRange(element.value.length, element.value.length);
  }, [target]);
}

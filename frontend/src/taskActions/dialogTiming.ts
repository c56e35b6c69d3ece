// How long a dialog waits after opening before it moves the focus to its first field.
import { useEffect, type RefObject } from "react";

export const FOCUS_DELAY_MS = 50;

/** Focuses the element once the dialog has opened (its opening animation has begun). */
export function useFocusAfterOpen(target: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const timer = setTimeout(() => target.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [target]);
}

/** As `useFocusAfterOpen`, with the caret put after a prefilled text so that typing extends it. */
export function useFocusAtEndAfterOpen(target: RefObject<HTMLInputElement | HTMLTextAreaElement | null>): void {
  useEffect(() => {
    const timer = setTimeout(() => {
      const element = target.current;
      if (!element) return;
      element.focus();
      element.setSelectionRange(element.value.length, element.value.length);
    }, FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [target]);
}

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

// The text a field shows at the moment a form is sent.
import type { RefObject } from "react";

/**
 * The element's own value when it is mounted, else the state's copy. A submit that reads this sends
 * what the builder sees even when a busy page has not yet rendered the last keys into the state.
 */
export function shownText(field: RefObject<HTMLInputElement | HTMLTextAreaElement | null>, state: string): string {
  return field.current?.value ?? state;
}

// Escape closes the inspect panel when the focus is in it, on or inside the row of its item, or
// nowhere (a click on the panel's text leaves it on the page itself), and puts the focus back on
// that row, so the keyboard builder carries on in the table where they left it.
import type { RefObject } from "react";
import { useDrawerEscape } from "../reviews/coverage/useDrawerEscape";

/** The table row of an item; ids come from the repository, so they are compared, never put in a selector. */
function rowOf(itemId: string): HTMLElement | null {
  const rows = document.querySelectorAll<HTMLElement>('[role="row"][data-item-id]');
  return Array.from(rows).find((row) => row.dataset.itemId === itemId) ?? null;
}

export function useEscapeReturnsToRow(panel: RefObject<HTMLElement | null>, itemId: string, onClose: () => void): void {
  useDrawerEscape(panel, () => {
    // A key goes to the focused element: an Escape elsewhere in the window is another view's.
    const focused = document.activeElement;
    const row = rowOf(itemId);
    // A click on the panel's text leaves the focus on the nearest focusable box around it (the main
    // area takes focus for its skip link): that is as good as nowhere.
    const nowhere =
      focused === null ||
      focused === document.body ||
      focused === document.documentElement ||
      (panel.current !== null && focused.contains(panel.current));
    const inPanel = focused !== null && (panel.current?.contains(focused) ?? false);
    const onRow = focused !== null && row !== null && row.contains(focused);
    if (!nowhere && !inPanel && !onRow) return;
    // Moving the focus first lets the field being edited save as it loses the focus.
    if (row) row.focus();
    else if (focused instanceof HTMLElement) focused.blur();
    onClose();
  });
}

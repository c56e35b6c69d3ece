// Escape closes the inspect panel when the focus is in it or on the row of its item, and puts
// the focus back on that row, so the keyboard builder carries on in the table where they left it.
import { useEffect, useRef, type RefObject } from "react";

/** The table row of an item; ids come from the repository, so they are compared, never put in a selector. */
function rowOf(itemId: string): HTMLElement | null {
  const rows = document.querySelectorAll<HTMLElement>('[role="row"][data-item-id]');
  return Array.from(rows).find((row) => row.dataset.itemId === itemId) ?? null;
}

export function useEscapeReturnsToRow(panel: RefObject<HTMLElement | null>, itemId: string, onClose: () => void): void {
  const latest = useRef(onClose);
  latest.current = onClose;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // A field's open suggestion list, a dialog or a menu takes its Escape first.
      if (event.key !== "Escape" || event.defaultPrevented) return;
      if (document.querySelector("dialog[open]")) return;
      const target = event.target instanceof Element ? event.target : null;
      if (!target || target.closest('dialog, [role="dialog"], [role="alertdialog"], [role="menu"]')) return;
      const row = rowOf(itemId);
      const inPanel = panel.current?.contains(target) ?? false;
      if (!inPanel && (row === null || target !== row)) return;
      event.preventDefault();
      // Moving the focus first lets the field being edited save as it loses the focus.
      if (row) row.focus();
      else if (target instanceof HTMLElement) target.blur();
      latest.current();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [panel, itemId]);
}

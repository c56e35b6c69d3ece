// Escape closes a side drawer, unless the key was meant for another dialog over or inside it.
import { useEffect, useRef, type RefObject } from "react";
import { useViewShown } from "../../ui/viewShown";

export function useDrawerEscape(drawer: RefObject<HTMLElement | null>, onClose: () => void): void {
  const latest = useRef(onClose);
  latest.current = onClose;
  // A drawer in a view kept hidden behind another tab is not the one an Escape is meant for.
  const shown = useViewShown();
  useEffect(() => {
    if (!shown) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      // A modal dialog over the drawer (triage, code peek) owns Escape wherever the focus is.
      if (document.querySelector("dialog[open]")) return;
      const target = event.target instanceof Element ? event.target : null;
      const dialog = target?.closest('dialog, [role="dialog"], [role="alertdialog"]');
      if (dialog && dialog !== drawer.current) return;
      latest.current();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [drawer, shown]);
}

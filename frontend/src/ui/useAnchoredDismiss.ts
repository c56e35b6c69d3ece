// How a popover opened from an anchor closes: Escape (focus goes back to the anchor) or a mouse
// press outside both the popover and its anchor, whose own click toggles it.
import { useEffect, useRef, type RefObject } from "react";

export function useAnchoredDismiss(
  box: RefObject<HTMLElement | null>,
  anchorRef: RefObject<HTMLElement | null>,
  onClose: () => void,
): void {
  const latestClose = useRef(onClose);
  latestClose.current = onClose;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      latestClose.current();
      // The keyboard user goes back to where the popover came from.
      anchorRef.current?.focus();
    };
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node;
      if (box.current?.contains(target) || anchorRef.current?.contains(target)) return;
      latestClose.current();
    };
    document.addEventListener("keydown", onKey);
    document.addEventListener("mousedown", onPress);
    return () => {
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("mousedown", onPress);
    };
  }, [box, anchorRef]);
}

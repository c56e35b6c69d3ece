// A dialog in a layer above the page, hung below its trigger: it keeps 8 px from the window's
// edges, takes the focus and keeps Tab within it, and closes on Escape or a press outside both trigger and dialog.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { createPortal } from "react-dom";
import { keepTabWithin } from "../ui/focusTrap";
import styles from "./anchoredPopover.module.css";

export const GAP = 8;

interface Box {
  left: number;
  top: number;
  bottom: number;
}

/** Below the trigger and left-aligned; above it when that passes the bottom; shifted left when it passes the right. */
export function placeBelowAnchor(
  anchor: Box,
  size: { width: number; height: number },
  viewport: { width: number; height: number },
) {
  let top = anchor.bottom + GAP;
  if (top + size.height > viewport.height - GAP) top = anchor.top - GAP - size.height;
  let left = anchor.left;
  if (left + size.width > viewport.width - GAP) left = viewport.width - GAP - size.width;
  return { left: Math.max(GAP, left), top: Math.max(GAP, top) };
}

export interface AnchoredPopoverProps {
  trigger: RefObject<HTMLElement | null>;
  label: string;
  onClose: () => void;
  /** The element that takes the focus on opening; the dialog itself without one. */
  initialFocus?: RefObject<HTMLElement | null>;
  children: ReactNode;
}

export function AnchoredPopover({ trigger, label, onClose, initialFocus, children }: AnchoredPopoverProps) {
  const dialog = useRef<HTMLDivElement>(null);
  const [placement, setPlacement] = useState<{ left: number; top: number } | null>(null);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;

  useLayoutEffect(() => {
    const element = dialog.current;
    const anchor = trigger.current;
    if (!element || !anchor) return;
    const rect = element.getBoundingClientRect();
    setPlacement(
      placeBelowAnchor(anchor.getBoundingClientRect(), rect, { width: window.innerWidth, height: window.innerHeight }),
    );
    (initialFocus?.current ?? element).focus();
  }, [trigger, initialFocus]);

  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node;
      if (dialog.current?.contains(target) || trigger.current?.contains(target)) return;
      latestClose.current();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") latestClose.current();
    };
    document.addEventListener("mousedown", onPress);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPress);
      document.removeEventListener("keydown", onKey);
    };
  }, [trigger]);

  return createPortal(
    <div
      ref={dialog}
      role="dialog"
      aria-label={label}
      tabIndex={-1}
      className={styles.popover}
      onKeyDown={(event) => keepTabWithin(event, dialog.current)}
      style={placement ? { left: placement.left, top: placement.top } : { visibility: "hidden" }}
    >
      {children}
    </div>,
    document.body,
  );
}

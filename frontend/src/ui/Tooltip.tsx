// A short text shown beside an element on hover and keyboard focus, drawn in the page. The native
// `title` tooltip is not used where it matters: WebKitGTK keeps it up until the pointer moves, over
// the first items of a context menu opened from the same element.
import { useCallback, useEffect, useId, useRef, useState, type FocusEvent, type PointerEvent } from "react";
import { createPortal } from "react-dom";
import { menuLayer } from "./menuFocus";
import { EDGE_MARGIN } from "./popoverPlacement";
import { useViewportPlacement } from "./useViewportPlacement";
import styles from "./Tooltip.module.css";

/** How long the pointer rests on (or the focus stays at) an element before its tooltip shows. */
export const TOOLTIP_DELAY_MS = 500;

/** Room between the element and its tooltip. */
const GAP = 4;

export interface TooltipTrigger {
  "aria-describedby"?: string;
  onPointerEnter: (event: PointerEvent<HTMLElement>) => void;
  onPointerLeave: () => void;
  onFocus: (event: FocusEvent<HTMLElement>) => void;
  onBlur: () => void;
}

/**
 * The props an element spreads to have `text` as its tooltip, and the tooltip to render beside it.
 * Shown after `delayMs` of hover or focus; hidden at once when the pointer leaves, the focus goes,
 * a context menu opens, the page scrolls, a press lands or Escape is pressed. After such a hiding
 * it stays hidden until the pointer leaves the element or its focus goes, so a menu opened from the
 * element is never covered by it.
 */
export function useTooltip(text: string | undefined, delayMs = TOOLTIP_DELAY_MS) {
  const id = useId();
  // The element whose tooltip shows, and the one whose tooltip waits out the delay.
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const [waiting, setWaiting] = useState<HTMLElement | null>(null);
  const held = useRef(false);

  const hide = useCallback(() => {
    setWaiting(null);
    setAnchor(null);
  }, []);
  const schedule = (element: HTMLElement) => {
    if (text && !held.current && anchor === null) setWaiting(element);
  };
  const release = () => {
    held.current = false;
    hide();
  };

  useEffect(() => {
    if (!waiting) return;
    const timer = setTimeout(() => {
      setWaiting(null);
      if (waiting.isConnected) setAnchor(waiting);
    }, delayMs);
    return () => clearTimeout(timer);
  }, [waiting, delayMs]);

  // While a tooltip is shown or about to be, whatever takes the builder elsewhere puts it away.
  const element = anchor ?? waiting;
  useEffect(() => {
    if (!element) return;
    const putAway = () => {
      held.current = true;
      hide();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") putAway();
    };
    // Only a scroll that moves the element: a terminal scrolling with its output elsewhere does not.
    const onScroll = (event: Event) => {
      const target = event.target;
      // The page's own scroll comes from the document or the window, no element.
      if (!(target instanceof Element) || target.contains(element)) putAway();
    };
    document.addEventListener("contextmenu", putAway, true);
    document.addEventListener("pointerdown", putAway, true);
    document.addEventListener("keydown", onKey, true);
    window.addEventListener("scroll", onScroll, true);
    return () => {
      document.removeEventListener("contextmenu", putAway, true);
      document.removeEventListener("pointerdown", putAway, true);
      document.removeEventListener("keydown", onKey, true);
      window.removeEventListener("scroll", onScroll, true);
    };
  }, [element, hide]);
  // A text that goes away takes its tooltip with it.
  useEffect(() => {
    if (!text) hide();
  }, [text, hide]);

  const trigger: TooltipTrigger = {
    "aria-describedby": anchor && text ? id : undefined,
    onPointerEnter: (event) => schedule(event.currentTarget),
    onPointerLeave: release,
    onFocus: (event) => schedule(event.currentTarget),
    onBlur: release,
  };
  const tooltip = anchor && text ? <TooltipBubble id={id} text={text} anchor={anchor} /> : null;
  return { trigger, tooltip };
}

function TooltipBubble({ id, text, anchor }: { id: string; text: string; anchor: HTMLElement }) {
  const bubble = useRef<HTMLDivElement>(null);
  const [rect] = useState(() => anchor.getBoundingClientRect());
  const placement = useViewportPlacement(
    bubble,
    { x: rect.left, y: rect.bottom + GAP },
    (size, viewport) => {
      // Below the element, or above it where the window ends; never past the window's sides.
      const below = rect.bottom + GAP;
      const top = below + size.height > viewport.height - EDGE_MARGIN ? rect.top - GAP - size.height : below;
      const left = Math.min(rect.left, viewport.width - EDGE_MARGIN - size.width);
      return { left: Math.max(EDGE_MARGIN, left), top: Math.max(EDGE_MARGIN, top) };
    },
    [text],
  );
  return createPortal(
    <div ref={bubble} id={id} role="tooltip" className={styles.tooltip} style={placement}>
      {text}
    </div>,
    menuLayer(anchor),
  );
}

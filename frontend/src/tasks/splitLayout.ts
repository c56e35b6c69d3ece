// The divider between a stage's terminal and its document: share bounds, dragging
// at most once per frame, and the container's distance from the window top.
import { useEffect, useRef, type RefObject } from "react";

export const MIN_SHARE = 30;
export const MAX_SHARE = 80;
export const MIN_TERMINAL_PX = 240;
export const MIN_DOCUMENT_PX = 380;
export const DRAGGING_CLASS = "split-dragging";

/** The terminal's share bounds in per cent for a container width; swapped if they cross. */
export function splitBounds(width: number): { lower: number; upper: number } {
  if (width <= 0) return { lower: MIN_SHARE, upper: MAX_SHARE };
  let lower = Math.max(MIN_SHARE, (MIN_TERMINAL_PX / width) * 100);
  let upper = Math.min(MAX_SHARE, 100 - (MIN_DOCUMENT_PX / width) * 100);
  if (lower > upper) [lower, upper] = [upper, lower];
  return { lower, upper };
}

export function shareAt(pointerX: number, containerLeft: number, width: number): number {
  const { lower, upper } = splitBounds(width);
  const raw = width > 0 ? ((pointerX - containerLeft) / width) * 100 : lower;
  return Math.min(upper, Math.max(lower, raw));
}

/** Starts a drag from a mouse press on the divider; `onShare` gets the latest share once per frame. */
export function startSplitDrag(container: HTMLElement, onShare: (share: number) => void): () => void {
  document.body.classList.add(DRAGGING_CLASS);
  let frame: number | null = null;
  let latest: number | null = null;
  const onMove = (event: MouseEvent) => {
    const rect = container.getBoundingClientRect();
    latest = shareAt(event.clientX, rect.left, rect.width);
    if (frame !== null) return;
    frame = requestAnimationFrame(() => {
      frame = null;
      if (latest !== null) onShare(latest);
    });
  };
  const end = () => {
    if (frame !== null) cancelAnimationFrame(frame);
    frame = null;
    document.body.classList.remove(DRAGGING_CLASS);
    window.removeEventListener("mousemove", onMove);
    window.removeEventListener("mouseup", end);
  };
  window.addEventListener("mousemove", onMove);
  window.addEventListener("mouseup", end);
  return end;
}

/** Keeps "--split-container-top" on the container up to date after resizes and scrolls. */
export function useSplitContainerTop(container: RefObject<HTMLElement | null>): void {
  const last = useRef<number | null>(null);
  useEffect(() => {
    const element = container.current;
    if (!element) return;
    let frame: number | null = null;
    const measure = () => {
      if (frame !== null) return;
      frame = requestAnimationFrame(() => {
        frame = null;
        const top = Math.round(element.getBoundingClientRect().top);
        if (top === last.current) return;
        last.current = top;
        element.style.setProperty("--split-container-top", `${top}px`);
      });
    };
    measure();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(element);
    window.addEventListener("resize", measure);
    window.addEventListener("scroll", measure, true);
    return () => {
      if (frame !== null) cancelAnimationFrame(frame);
      observer?.disconnect();
      window.removeEventListener("resize", measure);
      window.removeEventListener("scroll", measure, true);
    };
  }, [container]);
}

// The separator beside the expanded sidebar: drag to resize, double-click to reset.
import { useEffect, useRef, type RefObject } from "react";
import { DEFAULT_SIDEBAR_WIDTH, MAX_SIDEBAR_WIDTH, MIN_SIDEBAR_WIDTH, useAppStore } from "../stores/appStore";
import styles from "./WorkspaceFrame.module.css";

/** Moves shorter than this are a click that wobbled, not a drag. */
export const DRAG_THRESHOLD_PX = 3;

const clampWidth = (width: number) => Math.round(Math.min(MAX_SIDEBAR_WIDTH, Math.max(MIN_SIDEBAR_WIDTH, width)));

/** How far one arrow press moves the sidebar's edge. */
export const KEY_STEP_PX = 16;

function keyedWidth(key: string, width: number): number | null {
  if (key === "ArrowLeft") return clampWidth(width - KEY_STEP_PX);
  if (key === "ArrowRight") return clampWidth(width + KEY_STEP_PX);
  if (key === "Home") return MIN_SIDEBAR_WIDTH;
  if (key === "End") return MAX_SIDEBAR_WIDTH;
  return null;
}

export function SidebarResizeHandle({ frameRef }: { frameRef: RefObject<HTMLElement | null> }) {
  const width = useAppStore((s) => s.sidebarWidth);
  const handle = useRef<HTMLDivElement>(null);
  const endDrag = useRef<(() => void) | null>(null);
  // A frame that goes away mid-drag still gives the page its cursor and selection back.
  useEffect(() => () => endDrag.current?.(), []);

  const startDrag = (event: React.MouseEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const frame = frameRef.current;
    const startX = event.clientX;
    const startWidth = useAppStore.getState().sidebarWidth;
    let moved = false;
    let current = startWidth;
    const body = document.body.style;
    const before = { cursor: body.cursor, userSelect: body.userSelect };
    frame?.setAttribute("data-resizing", "");
    handle.current?.setAttribute("data-dragging", "");
    body.cursor = "col-resize";
    body.userSelect = "none";

    // The width follows the pointer through the style property alone; the store hears of the final width.
    const onMove = (move: MouseEvent) => {
      const dx = move.clientX - startX;
      if (!moved && Math.abs(dx) < DRAG_THRESHOLD_PX) return;
      moved = true;
      current = clampWidth(startWidth + dx);
      frame?.style.setProperty("--sidebar-width", `${current}px`);
      handle.current?.setAttribute("aria-valuenow", String(current));
    };
    const release = () => {
      endDrag.current = null;
      document.removeEventListener("mousemove", onMove);
      document.removeEventListener("mouseup", onUp);
      body.cursor = before.cursor;
      body.userSelect = before.userSelect;
      frame?.removeAttribute("data-resizing");
      handle.current?.removeAttribute("data-dragging");
    };
    const onUp = () => {
      release();
      if (moved) useAppStore.getState().setSidebarWidth(current);
    };
    endDrag.current = release;
    document.addEventListener("mousemove", onMove);
    document.addEventListener("mouseup", onUp);
  };

  return (
    <div
      ref={handle}
      role="separator"
      aria-orientation="vertical"
      aria-label="Resize sidebar"
      aria-valuenow={width}
      aria-valuemin={MIN_SIDEBAR_WIDTH}
      aria-valuemax={MAX_SIDEBAR_WIDTH}
      tabIndex={0}
      className={styles.handle}
      onMouseDown={startDrag}
      onKeyDown={(event) => {
        // From the keyboard the arrows move the edge a step, Home and End to its limits.
        const next = keyedWidth(event.key, useAppStore.getState().sidebarWidth);
        if (next === null) return;
        event.preventDefault();
        useAppStore.getState().setSidebarWidth(next);
      }}
      onDoubleClick={() => {
        useAppStore.getState().setSidebarWidth(DEFAULT_SIDEBAR_WIDTH);
        frameRef.current?.style.setProperty("--sidebar-width", `${DEFAULT_SIDEBAR_WIDTH}px`);
      }}
    />
  );
}

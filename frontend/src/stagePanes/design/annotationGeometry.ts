// Where on a mockup a click lands, in percent of the whole mockup document, and where a note's
// composer or popover goes so that it stays inside the visible part of the mockup.

/** The frame's scroll container as seen from the annotation stage. */
export interface Viewport {
  top: number;
  left: number;
  width: number;
  height: number;
  contentHeight: number;
  scrollY: number;
}

export interface Point {
  x: number;
  y: number;
}

const clampPercent = (value: number) => Math.min(100, Math.max(0, value));

/**
 * A click (relative to the overlay) as a point of the document. A scrolled mockup counts from its
 * top, not from what is visible; a keyboard activation (no position) lands in the middle of what is seen.
 */
export function clickPoint(
  click: { x: number; y: number } | null,
  overlay: { width: number; height: number },
  viewport: Viewport | null,
): Point {
  if (click === null || overlay.width <= 0 || overlay.height <= 0) {
    const y = viewport ? ((viewport.scrollY + viewport.height / 2) / viewport.contentHeight) * 100 : 50;
    return { x: 50, y: clampPercent(y) };
  }
  const x = (click.x / overlay.width) * 100;
  const y = viewport ? ((viewport.scrollY + click.y) / viewport.contentHeight) * 100 : (click.y / overlay.height) * 100;
  return { x: clampPercent(x), y: clampPercent(y) };
}

/** A note's point in the stage's own coordinates. */
export function anchorOf(
  point: Point,
  viewport: Viewport | null,
  stage: { width: number; height: number },
): { left: number; top: number } {
  if (!viewport) return { left: (point.x / 100) * stage.width, top: (point.y / 100) * stage.height };
  return {
    left: viewport.left + (point.x / 100) * viewport.width,
    top: viewport.top + (point.y / 100) * viewport.contentHeight - viewport.scrollY,
  };
}

export const SURFACE_GAP = 8;

/** Centred under the anchor; above it when it would pass the bottom of the visible mockup. */
export function placeSurface(
  anchor: { left: number; top: number },
  surface: { width: number; height: number },
  area: { top: number; left: number; width: number; height: number },
): { left: number; top: number } {
  const maxLeft = area.left + Math.max(0, area.width - surface.width);
  const left = Math.min(maxLeft, Math.max(area.left, anchor.left - surface.width / 2));
  const bottom = area.top + area.height;
  let top = anchor.top + SURFACE_GAP;
  if (top + surface.height > bottom) {
    const above = anchor.top - SURFACE_GAP - surface.height;
    top = above >= area.top ? above : Math.max(area.top, bottom - surface.height);
  }
  return { left, top };
}

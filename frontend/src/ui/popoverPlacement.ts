// Where a popover opened at a point goes so that it keeps 8 px from the window's edges.

export const EDGE_MARGIN = 8;

export interface Point {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

/** Opens up or left from the point when it would pass the bottom or right edge; never above or left of the margin. */
export function placeAtPoint(point: Point, size: Size, viewport: Size): { left: number; top: number } {
  let top = point.y;
  let left = point.x;
  if (point.y + size.height > viewport.height - EDGE_MARGIN) top = point.y - size.height;
  if (point.x + size.width > viewport.width - EDGE_MARGIN) left = point.x - size.width;
  return { left: Math.max(EDGE_MARGIN, left), top: Math.max(EDGE_MARGIN, top) };
}

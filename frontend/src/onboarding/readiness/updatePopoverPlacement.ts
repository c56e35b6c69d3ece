// Where the update popover goes: its bottom 8 px above the anchor point, its left at the anchor's
// left edge, pulled back 8 px inside the window on any side it would cross.
import { EDGE_MARGIN, type Point, type Size } from "../../ui/popoverPlacement";

export function placeAboveAnchorInside(anchor: Point, size: Size, viewport: Size): { left: number; top: number } {
  const inside = (start: number, extent: number, room: number) =>
    Math.max(EDGE_MARGIN, Math.min(start, room - EDGE_MARGIN - extent));
  return {
    left: inside(anchor.x, size.width, viewport.width),
    top: inside(anchor.y - EDGE_MARGIN - size.height, size.height, viewport.height),
  };
}

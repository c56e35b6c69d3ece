// Where the sync menu goes: its bottom 8 px above the anchor point, kept 8 px inside the window.
import { EDGE_MARGIN, type Point, type Size } from "../ui/popoverPlacement";

export function placeAboveAnchor(anchor: Point, size: Size, viewport: Size): { left: number; top: number } {
  const top = Math.max(EDGE_MARGIN, anchor.y - EDGE_MARGIN - size.height);
  const left = Math.max(EDGE_MARGIN, Math.min(anchor.x, viewport.width - EDGE_MARGIN - size.width));
  return { left, top };
}

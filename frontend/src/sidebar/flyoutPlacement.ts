// Where a rail flyout goes: beside its glyph, kept inside the window, flipped left when it would overflow.
import { EDGE_MARGIN, type Size } from "../ui/popoverPlacement";

export const FLYOUT_WIDTH = 280;

export interface GlyphRect {
  top: number;
  left: number;
  right: number;
}

export function placeFlyout(glyph: GlyphRect, height: number, viewport: Size): { left: number; top: number } {
  let left = glyph.right + EDGE_MARGIN;
  if (left + FLYOUT_WIDTH > viewport.width - EDGE_MARGIN) left = glyph.left - EDGE_MARGIN - FLYOUT_WIDTH;
  const top = Math.max(EDGE_MARGIN, Math.min(glyph.top, viewport.height - EDGE_MARGIN - height));
  return { left: Math.max(EDGE_MARGIN, left), top };
}

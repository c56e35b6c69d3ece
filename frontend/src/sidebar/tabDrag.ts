// Reordering tabs by dragging: where the dragged tab lands and how far each other tab shifts meanwhile.

export const DRAG_START_PX = 5;

/** The index the dragged tab lands on, comparing its centre with the other tabs' centres at drag start. */
export function dropIndex(from: number, draggedCentre: number, centres: readonly number[]): number {
  let target = from;
  for (let i = from + 1; i < centres.length; i++) if (draggedCentre > centres[i]) target = i;
  for (let i = from - 1; i >= 0; i--) if (draggedCentre < centres[i]) target = i;
  return target;
}

/** The shift of the tab at `index` while the tab at `from` (of `width`) hovers over `target`. */
export function shiftOf(index: number, from: number, target: number, width: number): number {
  if (target > from && index > from && index <= target) return -width;
  if (target < from && index >= target && index < from) return width;
  return 0;
}

/** The side of the target tab where the drop marker shows, or none when the tab would stay. */
export const markerSide = (from: number, target: number): "left" | "right" | null =>
  target === from ? null : target > from ? "right" : "left";

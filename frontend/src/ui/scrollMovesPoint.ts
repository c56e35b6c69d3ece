// Whether a scroll moves what sits at a point of the window: a scroll of the page itself, or of
// an element whose box holds the point. A menu opened at the point closes on such a scroll only,
// so a terminal that scrolls with its output elsewhere on the page leaves the menu open.
import type { Point } from "./popoverPlacement";

export function scrollMovesPoint(target: EventTarget | null, point: Point): boolean {
  if (!(target instanceof Element) || target === document.documentElement || target === document.body) return true;
  const box = target.getBoundingClientRect();
  return point.x >= box.left && point.x <= box.right && point.y >= box.top && point.y <= box.bottom;
}

/** The same for a menu or list hung under an element: the point is the element's centre. */
export function scrollMovesAnchor(target: EventTarget | null, anchor: Element): boolean {
  const box = anchor.getBoundingClientRect();
  return scrollMovesPoint(target, { x: box.left + box.width / 2, y: box.top + box.height / 2 });
}

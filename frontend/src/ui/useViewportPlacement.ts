// Measures a floating element after each layout its inputs change and places it inside the window.
import { useLayoutEffect, useState, type DependencyList, type RefObject } from "react";
import type { Point, Size } from "./popoverPlacement";

export type Place = (size: Size, viewport: Size) => { left: number; top: number };

export function useViewportPlacement(
  ref: RefObject<HTMLElement | null>,
  initial: Point,
  place: Place,
  deps: DependencyList,
) {
  const [placement, setPlacement] = useState(() => ({ left: initial.x, top: initial.y }));
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const rect = element.getBoundingClientRect();
    setPlacement(
      place({ width: rect.width, height: rect.height }, { width: window.innerWidth, height: window.innerHeight }),
    );
    // The caller names what the placement depends on.
  }, deps);
  return placement;
}

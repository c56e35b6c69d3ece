// The bars along the window's foot that notices must leave free: an action bar registers itself,
// and the notices stand above the highest of those shown, so a notice never covers its buttons.
import { useCallback, useEffect, useState } from "react";

const bars = new Set<HTMLElement>();
const listeners = new Set<() => void>();
const changed = () => listeners.forEach((listener) => listener());

/** A ref for a bar at the foot of the window that notices must not cover. */
export function useKeepClearOfNotices<T extends HTMLElement>(): (element: T | null) => void {
  const [element, setElement] = useState<T | null>(null);
  useEffect(() => {
    if (!element) return;
    bars.add(element);
    changed();
    const resized = typeof ResizeObserver === "function" ? new ResizeObserver(changed) : null;
    resized?.observe(element);
    return () => {
      resized?.disconnect();
      bars.delete(element);
      changed();
    };
  }, [element]);
  return useCallback((next: T | null) => setElement(next), []);
}

/** How far above the window's foot the top of the highest registered bar is, in pixels (0 for none). */
export function noticeClearance(): number {
  let clearance = 0;
  for (const bar of bars) {
    const box = bar.getBoundingClientRect();
    if (box.height === 0 && box.width === 0) continue;
    clearance = Math.max(clearance, window.innerHeight - box.top);
  }
  return clearance;
}

/** noticeClearance, kept current as bars come, go or change size and as the window resizes. */
export function useNoticeClearance(): number {
  const [clearance, setClearance] = useState(noticeClearance);
  useEffect(() => {
    const measure = () => setClearance(noticeClearance());
    listeners.add(measure);
    window.addEventListener("resize", measure);
    measure();
    return () => {
      listeners.delete(measure);
      window.removeEventListener("resize", measure);
    };
  }, []);
  return clearance;
}

// Calls back on a mouse press outside an element, while active: how popovers close.
import { useEffect, useRef, type RefObject } from "react";

export function usePressOutside(ref: RefObject<HTMLElement | null>, active: boolean, onPress: () => void): void {
  const latest = useRef(onPress);
  latest.current = onPress;
  useEffect(() => {
    if (!active) return;
    const listener = (event: MouseEvent) => {
      if (ref.current && !ref.current.contains(event.target as Node)) latest.current();
    };
    document.addEventListener("mousedown", listener);
    return () => document.removeEventListener("mousedown", listener);
  }, [active, ref]);
}

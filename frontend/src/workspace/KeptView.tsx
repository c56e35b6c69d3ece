// A tab's view kept mounted while another tab shows: out of sight, of the keyboard and of
// assistive technology, told through ViewShownContext that it rests, and given back the
// scroll positions it had once it shows again.
import { useEffect, useLayoutEffect, useRef, type ReactNode } from "react";
import { ViewShownContext } from "../ui/viewShown";
import styles from "./MainArea.module.css";

export function KeptView({ shown, children }: { shown: boolean; children: ReactNode }) {
  const frame = useRef<HTMLDivElement>(null);
  const shownNow = useRef(shown);
  shownNow.current = shown;
  // Where each scroll area of the view stood while it was seen. An engine may drop the offsets
  // of an element it stops laying out; these put them back.
  const positions = useRef(new Map<Element, { top: number; left: number }>());

  useEffect(() => {
    const element = frame.current;
    if (!element) return;
    const onScroll = (event: Event) => {
      const target = event.target;
      if (shownNow.current && target instanceof Element)
        positions.current.set(target, { top: target.scrollTop, left: target.scrollLeft });
    };
    element.addEventListener("scroll", onScroll, { capture: true, passive: true });
    return () => element.removeEventListener("scroll", onScroll, { capture: true });
  }, []);

  // Before the first frame of the view shown again, so no frame shows it scrolled back.
  useLayoutEffect(() => {
    if (!shown) return;
    for (const [element, at] of positions.current) {
      if (!element.isConnected) positions.current.delete(element);
      else {
        if (element.scrollTop !== at.top) element.scrollTop = at.top;
        if (element.scrollLeft !== at.left) element.scrollLeft = at.left;
      }
    }
  }, [shown]);

  return (
    // Inert while hidden: out of the tab order, of pointer hits and of the accessibility tree.
    <div ref={frame} className={styles.kept} data-shown={shown} inert={!shown} aria-hidden={shown ? undefined : true}>
      <ViewShownContext.Provider value={shown}>{children}</ViewShownContext.Provider>
    </div>
  );
}

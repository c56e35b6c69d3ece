// A note's composer or popover, placed beside its pin: drawn unseen once to learn its size, then
// put where it stays inside the visible part of the mockup.
import { useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { anchorOf, placeSurface, type Point, type Viewport } from "./annotationGeometry";
import styles from "./MockupAnnotator.module.css";

export interface NoteSurfaceProps {
  point: Point;
  viewport: Viewport | null;
  stage: HTMLElement | null;
  /** Anything else that changes the surface's size, such as the typed text. */
  sizeKey?: unknown;
  children: ReactNode;
  onPointerEnter?: () => void;
  onPointerLeave?: () => void;
  onFocus?: () => void;
  onBlur?: () => void;
}

export function NoteSurface({ point, viewport, stage, sizeKey, children, ...handlers }: NoteSurfaceProps) {
  const surface = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);

  useLayoutEffect(() => {
    const element = surface.current;
    if (!element) return;
    const stageSize = { width: stage?.clientWidth ?? 0, height: stage?.clientHeight ?? 0 };
    const area = viewport ?? { top: 0, left: 0, ...stageSize };
    setPlace(
      placeSurface(
        anchorOf(point, viewport, stageSize),
        { width: element.offsetWidth, height: element.offsetHeight },
        area,
      ),
    );
  }, [point.x, point.y, viewport, stage, sizeKey]);

  return (
    <div
      ref={surface}
      className={styles.surface}
      data-placed={place ? "true" : undefined}
      style={
        place
          ? ({ "--surface-left": `${place.left}px`, "--surface-top": `${place.top}px` } as CSSProperties)
          : undefined
      }
      {...handlers}
    >
      {children}
    </div>
  );
}

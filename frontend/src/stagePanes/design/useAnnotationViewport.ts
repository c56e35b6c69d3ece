// Follows the visible part of a mockup inside its annotation stage: where the frame's scroll
// container sits, how tall the whole page is and how far it is scrolled. Measured at most once per frame.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import type { Viewport } from "./annotationGeometry";
import { MOCKUP_HEIGHT } from "./frameMessages";
import type { Measurement } from "./mockupNotes";

export function readViewport(stage: HTMLElement | null): Viewport | null {
  const scroll = stage?.querySelector<HTMLElement>("[data-mockup-scroll]");
  if (!scroll) return null;
  const contentHeight = scroll.scrollHeight;
  const height = scroll.clientHeight;
  if (contentHeight <= 0 || height <= 0) return null;
  return {
    top: scroll.offsetTop,
    left: scroll.offsetLeft,
    width: scroll.clientWidth,
    height,
    contentHeight,
    scrollY: scroll.scrollTop,
  };
}

const sameViewport = (a: Viewport | null, b: Viewport | null) =>
  a === b ||
  (a !== null &&
    b !== null &&
    a.top === b.top &&
    a.left === b.left &&
    a.width === b.width &&
    a.height === b.height &&
    a.contentHeight === b.contentHeight &&
    a.scrollY === b.scrollY);

export function useAnnotationViewport(
  stage: RefObject<HTMLElement | null>,
  onMeasure: (measurement: Measurement | null) => void,
  watchKey: unknown,
): Viewport | null {
  const [viewport, setViewport] = useState<Viewport | null>(null);
  const latestMeasure = useRef(onMeasure);
  latestMeasure.current = onMeasure;
  const frameRequest = useRef<number | null>(null);

  const measure = useCallback(() => {
    const next = readViewport(stage.current);
    setViewport((previous) => (sameViewport(previous, next) ? previous : next));
    latestMeasure.current(next ? { width: next.width, contentHeight: next.contentHeight } : null);
  }, [stage]);

  const schedule = useCallback(() => {
    if (frameRequest.current !== null) return;
    frameRequest.current = requestAnimationFrame(() => {
      frameRequest.current = null;
      measure();
    });
  }, [measure]);

  useLayoutEffect(() => {
    measure();
  }, [measure, watchKey]);

  useEffect(() => {
    const element = stage.current;
    const onMessage = (event: MessageEvent) => {
      if ((event.data as { type?: unknown } | null)?.type === MOCKUP_HEIGHT) schedule();
    };
    element?.addEventListener("scroll", schedule, true);
    window.addEventListener("resize", schedule);
    window.addEventListener("message", onMessage);
    const observer = typeof ResizeObserver === "function" && element ? new ResizeObserver(schedule) : null;
    if (element) observer?.observe(element);
    return () => {
      element?.removeEventListener("scroll", schedule, true);
      window.removeEventListener("resize", schedule);
      window.removeEventListener("message", onMessage);
      observer?.disconnect();
      if (frameRequest.current !== null) cancelAnimationFrame(frameRequest.current);
      frameRequest.current = null;
    };
  }, [stage, schedule]);

  return viewport;
}

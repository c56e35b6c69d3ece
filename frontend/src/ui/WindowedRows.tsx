// A long list that renders only the rows in or near the visible part of its scroll area;
// gaps of the right height stand for the others, so the scroll bar and positions stay true.
import {
  createElement,
  Fragment,
  useCallback,
  useLayoutEffect,
  useRef,
  useState,
  type AriaRole,
  type FocusEvent,
  type ReactNode,
} from "react";
import { centredScrollTop, ESTIMATED_ROW_PX, rowRuns, visibleRange, WINDOW_FROM_ROWS } from "./rowWindow";

export interface WindowedRowsProps<T> {
  items: readonly T[];
  rowKey: (item: T) => string;
  renderRow: (item: T, index: number) => ReactNode;
  className?: string;
  /** A row to bring into view and keep rendered, such as one being revealed. */
  revealIndex?: number;
  /** The list's own element: a `tbody` holds table rows, a `ul` list items. */
  as?: "div" | "tbody" | "ul";
  /** The element standing for left-out rows; it must carry `gapProps`. Table bodies need a row here. */
  renderGap?: (gapProps: GapProps) => ReactNode;
  role?: AriaRole;
  "aria-label"?: string;
}

export interface GapProps {
  "data-row-gap": number;
  "aria-hidden": "true";
  style: { height: number; flexShrink: 0 };
}

interface Geometry {
  rowHeight: number;
  /** False while no row was in the page to measure, so `rowHeight` is the estimate. */
  rowMeasured: boolean;
  listTop: number;
  viewTop: number;
  viewHeight: number;
}

/** The nearest ancestor that scrolls, or null for the window. */
function scrollAreaOf(element: HTMLElement): HTMLElement | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === "auto" || overflow === "scroll") return node;
  }
  return null;
}

const isGap = (element: Element) => element.hasAttribute("data-row-gap");

/** The index of the row holding `target`, counted through the gaps. */
function rowIndexOf(list: HTMLElement, target: Node): number {
  let index = 0;
  for (const child of list.children) {
    if (isGap(child)) index += Number(child.getAttribute("data-row-gap"));
    else if (child.contains(target)) return index;
    else index++;
  }
  return -1;
}

function measure(list: HTMLElement, area: HTMLElement | null): Geometry {
  const row = [...list.children].find((child) => !isGap(child)) as HTMLElement | undefined;
  const viewTop = area ? area.scrollTop : window.scrollY;
  const areaTop = area ? area.getBoundingClientRect().top : 0;
  return {
    // A page without layout (no row has a height) shows every row.
    rowHeight: row ? row.offsetHeight : ESTIMATED_ROW_PX,
    rowMeasured: row !== undefined,
    listTop: list.getBoundingClientRect().top - areaTop + viewTop,
    viewTop,
    viewHeight: area ? area.clientHeight : window.innerHeight,
  };
}

/**
 * A list that had layout and measures none now was hidden (its view kept but not shown): it keeps
 * the window it had, where treating it as a page without layout would render every row.
 */
const nextGeometry = (previous: Geometry | null, next: Geometry) =>
  (previous !== null && previous.rowHeight > 0 && next.rowMeasured && next.rowHeight === 0) ||
  sameGeometry(previous, next)
    ? previous
    : next;

const sameGeometry = (a: Geometry | null, b: Geometry) =>
  a !== null &&
  a.rowHeight === b.rowHeight &&
  a.rowMeasured === b.rowMeasured &&
  a.listTop === b.listTop &&
  a.viewTop === b.viewTop &&
  a.viewHeight === b.viewHeight;

export function WindowedRows<T>({
  items,
  rowKey,
  renderRow,
  className,
  revealIndex,
  as = "div",
  renderGap,
  role,
  "aria-label": ariaLabel,
}: WindowedRowsProps<T>) {
  const list = useRef<HTMLElement>(null);
  // Found once per mount: looking it up reads computed styles, which would force a style pass on every scroll.
  const area = useRef<HTMLElement | null | undefined>(undefined);
  const areaOf = (element: HTMLElement) =>
    area.current === undefined ? (area.current = scrollAreaOf(element)) : area.current;
  const [geometry, setGeometry] = useState<Geometry | null>(null);
  const [focused, setFocused] = useState(-1);
  const windowed = items.length > WINDOW_FROM_ROWS;

  const remeasure = useCallback(() => {
    const element = list.current;
    if (!element) return;
    const next = measure(element, areaOf(element));
    setGeometry((previous) => nextGeometry(previous, next));
  }, []);

  // Measured before paint, again on every scroll (once per frame) and whenever the area or a section in it resizes.
  useLayoutEffect(() => {
    const element = list.current;
    if (!windowed || !element) return;
    area.current = scrollAreaOf(element);
    remeasure();
    const scroller = area.current;
    const target: HTMLElement | Window = scroller ?? window;
    let frame: number | null = null;
    const onScroll = () => {
      if (frame !== null) return;
      frame = requestAnimationFrame(() => {
        frame = null;
        remeasure();
      });
    };
    target.addEventListener("scroll", onScroll, { passive: true });
    window.addEventListener("resize", onScroll);
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(onScroll);
    if (scroller && observer) {
      observer.observe(scroller);
      for (const section of scroller.children) observer.observe(section);
    }
    return () => {
      if (frame !== null) cancelAnimationFrame(frame);
      target.removeEventListener("scroll", onScroll);
      window.removeEventListener("resize", onScroll);
      observer?.disconnect();
    };
  }, [windowed, items.length, remeasure]);

  // The first pass renders no rows (only the list's place is measured); the rows it then
  // renders at the estimated height are measured here, before paint, and the window corrected.
  useLayoutEffect(() => {
    if (windowed && geometry !== null && !geometry.rowMeasured) remeasure();
  });

  // A row asked for is scrolled to the middle at once, so it is rendered before anyone looks for it.
  useLayoutEffect(() => {
    const element = list.current;
    if (!windowed || !element || revealIndex === undefined || revealIndex < 0 || !geometry || geometry.rowHeight === 0)
      return;
    const scroller = areaOf(element);
    const top = centredScrollTop(revealIndex, geometry.rowHeight, geometry.listTop, geometry.viewHeight);
    if (scroller) scroller.scrollTop = top;
    else window.scrollTo(0, top);
    remeasure();
    // Only a new request (or the first measure) moves the list; the measures it causes do not.
  }, [windowed, revealIndex, geometry?.rowHeight, remeasure]);

  // A row reached with the keyboard near the window's edge is scrolled into view, so the rows after it render.
  const onFocus = (event: FocusEvent<HTMLElement>) => {
    const element = list.current;
    if (!windowed || !element) return;
    const index = rowIndexOf(element, event.target);
    setFocused(index);
    if (index < 0 || !geometry || geometry.rowHeight === 0) return;
    const rowTop = geometry.listTop + index * geometry.rowHeight;
    const rowBottom = rowTop + geometry.rowHeight;
    const scroller = areaOf(element);
    const viewTop = scroller ? scroller.scrollTop : window.scrollY;
    const wanted =
      rowTop < viewTop ? rowTop : rowBottom > viewTop + geometry.viewHeight ? rowBottom - geometry.viewHeight : viewTop;
    if (wanted === viewTop) return;
    if (scroller) scroller.scrollTop = wanted;
    else window.scrollTo(0, wanted);
    remeasure();
  };
  const onBlur = (event: FocusEvent<HTMLElement>) => {
    if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocused(-1);
  };

  const range =
    !windowed || (geometry !== null && geometry.rowHeight === 0)
      ? { start: 0, end: items.length }
      : geometry === null
        ? { start: 0, end: 0 }
        : visibleRange({ count: items.length, ...geometry });
  const keep = [focused, revealIndex ?? -1];
  const rowHeight = geometry?.rowHeight || ESTIMATED_ROW_PX;

  // One flat list keyed by row, so rows that stay in the window keep their elements (and focus) as it moves.
  const children: ReactNode[] = [];
  let gaps = 0;
  for (const run of rowRuns(items.length, range, keep)) {
    if (run.kind === "gap") {
      const key = `gap:${gaps++}`;
      const gapProps: GapProps = {
        "data-row-gap": run.rows,
        "aria-hidden": "true",
        style: { height: run.rows * rowHeight, flexShrink: 0 },
      };
      children.push(renderGap ? <Fragment key={key}>{renderGap(gapProps)}</Fragment> : <div key={key} {...gapProps} />);
      continue;
    }
    for (let index = run.from; index < run.to; index++)
      children.push(<Fragment key={rowKey(items[index]!)}>{renderRow(items[index]!, index)}</Fragment>);
  }
  return createElement(as, { ref: list, className, role, "aria-label": ariaLabel, onFocus, onBlur }, children);
}

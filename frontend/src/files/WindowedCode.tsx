// A long file's gutter and code, rendering only the lines in or near the visible part of
// the viewer; gaps of the right height stand for the others. Colours arrive piece by piece.
// A copy takes the selected text from the file itself, so lines outside the window are
// copied too, and the line a selection started on stays rendered while it is extended.
import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
  type RefObject,
} from "react";
import type { ColouredToken } from "../markdown/highlighter";
import { rowRuns, visibleRange } from "../ui/rowWindow";
import { pointInLines, textBetween } from "./linePoints";
import { usePieceColouring } from "./usePieceColouring";
import styles from "./FileViewer.module.css";

/** Files with more lines than this are windowed and coloured piece by piece. */
export const WINDOW_FROM_LINES = 400;
/** Lines kept beyond each edge of the visible part. */
const OVERSCAN_LINES = 24;

interface Geometry {
  lineHeight: number;
  listTop: number;
  viewTop: number;
  viewHeight: number;
}

const linesHigh = (rows: number): CSSProperties => ({
  height: `calc(${rows} * var(--text-code-line-height) * var(--text-code-size))`,
});

function measure(area: HTMLElement, code: HTMLElement): Geometry {
  // The shortest rendered line is one row high even while word wrap makes others taller;
  // fractional, as a rounded height would drift by many lines over a long file.
  let lineHeight = Infinity;
  for (const line of code.querySelectorAll<HTMLElement>("[data-line]"))
    lineHeight = Math.min(lineHeight, line.getBoundingClientRect().height);
  const areaTop = area.getBoundingClientRect().top;
  return {
    lineHeight: lineHeight === Infinity ? 0 : lineHeight,
    listTop: code.getBoundingClientRect().top - areaTop + area.scrollTop,
    viewTop: area.scrollTop,
    viewHeight: area.clientHeight,
  };
}

const same = (a: Geometry | null, b: Geometry) =>
  a !== null &&
  a.lineHeight === b.lineHeight &&
  a.listTop === b.listTop &&
  a.viewTop === b.viewTop &&
  a.viewHeight === b.viewHeight;

/** The window of lines for the viewer's scroll area, measured before paint and on every scroll and resize. */
function useLineWindow(
  area: RefObject<HTMLElement | null>,
  code: RefObject<HTMLElement | null>,
  count: number,
): { start: number; end: number } {
  const [geometry, setGeometry] = useState<Geometry | null>(null);
  useLayoutEffect(() => {
    const scroller = area.current;
    if (!scroller) return;
    const remeasure = () => {
      if (!code.current) return;
      const next = measure(scroller, code.current);
      setGeometry((previous) => (same(previous, next) ? previous : next));
    };
    remeasure();
    let frame: number | null = null;
    const onChange = () => {
      if (frame === null) frame = requestAnimationFrame(() => ((frame = null), remeasure()));
    };
    scroller.addEventListener("scroll", onChange, { passive: true });
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(onChange);
    observer?.observe(scroller);
    return () => {
      if (frame !== null) cancelAnimationFrame(frame);
      scroller.removeEventListener("scroll", onChange);
      observer?.disconnect();
    };
  }, [area, code, count]);
  // The first pass shows the lines at the top, and so does a viewer without layout (hidden,
  // no line height yet): rendering all would be the very cost windowing saves. It is
  // measured again once it is shown, as its area's size changes.
  if (geometry === null || geometry.lineHeight === 0) return { start: 0, end: Math.min(count, OVERSCAN_LINES) };
  return visibleRange({
    count,
    rowHeight: geometry.lineHeight,
    listTop: geometry.listTop,
    viewTop: geometry.viewTop,
    viewHeight: geometry.viewHeight,
    overscan: OVERSCAN_LINES,
  });
}

/** The lines at a selection's two ends while it lies in the code, so that they stay rendered. */
function useSelectedEnds(code: RefObject<HTMLElement | null>): number[] {
  const [ends, setEnds] = useState<number[]>([]);
  useEffect(() => {
    const lineOf = (node: Node | null) => {
      const element = node instanceof HTMLElement ? node : (node?.parentElement ?? null);
      const line = element?.closest<HTMLElement>("[data-line]");
      return line && code.current?.contains(line) ? Number(line.dataset.line) : -1;
    };
    const onChange = () => {
      const selection = document.getSelection();
      const next =
        !selection || selection.isCollapsed
          ? []
          : [lineOf(selection.anchorNode), lineOf(selection.focusNode)].filter((line) => line >= 0);
      setEnds((previous) =>
        previous.length === next.length && previous.every((line, i) => line === next[i]) ? previous : next,
      );
    };
    document.addEventListener("selectionchange", onChange);
    return () => document.removeEventListener("selectionchange", onChange);
  }, [code]);
  return ends;
}

function tokenStyle(token: ColouredToken): CSSProperties | undefined {
  const style = token.fontStyle ?? 0;
  if (!token.color && style <= 0) return undefined;
  return {
    color: token.color,
    fontStyle: style & 1 ? "italic" : undefined,
    fontWeight: style & 2 ? "bold" : undefined,
    textDecoration: style & 4 ? "underline" : undefined,
  };
}

function lineContent(text: string, tokens: ColouredToken[] | undefined): ReactNode {
  if (!tokens) return text;
  return tokens.map((token, i) => (
    <span key={i} style={tokenStyle(token)}>
      {token.content}
    </span>
  ));
}

interface WindowedCodeProps {
  lines: readonly string[];
  language: string;
  wrap: boolean;
  markedLine: number | null;
  onMark: (line: number) => void;
  /** The viewer's scroll area. */
  area: RefObject<HTMLElement | null>;
  /** Whether to colour at all (not for plain text). */
  colour: boolean;
}

export function WindowedCode({ lines, language, wrap, markedLine, onMark, area, colour }: WindowedCodeProps) {
  const code = useRef<HTMLElement>(null);
  const range = useLineWindow(area, code, lines.length);
  const ends = useSelectedEnds(code);
  const { coloured } = usePieceColouring(colour ? lines : null, language);
  const runs = rowRuns(lines.length, range, ends);

  // The browser would copy only the lines in the page: the file's own text is copied instead.
  useEffect(() => {
    const onCopy = (event: ClipboardEvent) => {
      const element = code.current;
      const selection = document.getSelection();
      if (!element || !selection || selection.isCollapsed || selection.rangeCount === 0 || !event.clipboardData) return;
      const selected = selection.getRangeAt(0);
      if (!selected.intersectsNode(element)) return;
      const from = pointInLines(element, selected.startContainer, selected.startOffset, lines);
      const to = pointInLines(element, selected.endContainer, selected.endOffset, lines);
      event.clipboardData.setData("text/plain", textBetween(lines, from, to));
      event.preventDefault();
    };
    document.addEventListener("copy", onCopy);
    return () => document.removeEventListener("copy", onCopy);
  }, [lines]);

  const numberWidth = { minWidth: `${String(lines.length).length}ch` };
  const gutter: ReactNode[] = [];
  const text: ReactNode[] = [];
  let next = 0;
  for (const run of runs) {
    if (run.kind === "gap") {
      next += run.rows;
      const key = `gap:${next}`;
      gutter.push(<span key={key} className={styles.lineGap} aria-hidden="true" style={linesHigh(run.rows)} />);
      text.push(
        <span
          key={key}
          className={styles.lineGap}
          aria-hidden="true"
          data-line-gap-end={next}
          style={linesHigh(run.rows)}
        />,
      );
      continue;
    }
    next = run.to;
    for (let index = run.from; index < run.to; index++) {
      const line = index + 1;
      gutter.push(
        <button
          key={line}
          type="button"
          tabIndex={-1}
          className={styles.lineNumber}
          style={numberWidth}
          data-marked={markedLine === line || undefined}
          onClick={() => onMark(line)}
        >
          {line}
        </button>,
      );
      text.push(
        <span key={line} className={styles.line} data-line={index}>
          {lineContent(lines[index]!, coloured[index])}
        </span>,
      );
    }
  }
  return (
    <>
      <div className={styles.gutter} aria-label="Line numbers">
        {gutter}
      </div>
      <div className={styles.code} data-wrap={wrap || undefined} data-testid="file-viewer-code">
        {markedLine !== null ? (
          <div
            className={styles.lineMarker}
            data-testid="file-viewer-line-marker"
            style={{ top: `calc(${markedLine - 1} * var(--text-code-line-height) * var(--text-code-size))` }}
          />
        ) : null}
        <pre className={styles.plain}>
          <code ref={code} className={styles.lines}>
            {text}
          </code>
        </pre>
      </div>
    </>
  );
}

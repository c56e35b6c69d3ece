// Which rows of a long list are in or near the visible part of its scroll area, and the
// runs of rows and gaps that lay them out: the arithmetic of the windowed lists.

/** Lists up to this many rows render whole; windowing them would cost more than it saves. */
export const WINDOW_FROM_ROWS = 60;
/** Rows kept beyond each edge of the visible part, so a quick scroll or a Tab finds them there. */
export const OVERSCAN_ROWS = 8;
/** The row height assumed until a rendered row has been measured. */
export const ESTIMATED_ROW_PX = 40;

export interface WindowGeometry {
  count: number;
  rowHeight: number;
  /** Where the list's first row starts, measured from the top of the scroll area's content. */
  listTop: number;
  /** The scroll area's scroll offset and visible height. */
  viewTop: number;
  viewHeight: number;
  overscan?: number;
}

/** The half-open range of rows to render: those visible, widened by the overscan. */
export function visibleRange({
  count,
  rowHeight,
  listTop,
  viewTop,
  viewHeight,
  overscan = OVERSCAN_ROWS,
}: WindowGeometry): { start: number; end: number } {
  if (count === 0) return { start: 0, end: 0 };
  const height = Math.max(1, rowHeight);
  const first = Math.floor((viewTop - listTop) / height) - overscan;
  const last = Math.ceil((viewTop + viewHeight - listTop) / height) + overscan;
  const start = Math.min(count, Math.max(0, first));
  const end = Math.max(start, Math.min(count, last));
  return { start, end };
}

export type RowRun = { kind: "rows"; from: number; to: number } | { kind: "gap"; rows: number };

/**
 * The layout of the list: runs of rendered rows with gaps for the rows left out. Rows in
 * `keep` (the focused row, a row being revealed) are rendered even outside the range.
 */
export function rowRuns(count: number, range: { start: number; end: number }, keep: readonly number[] = []): RowRun[] {
  const extra = keep.filter((index) => index >= 0 && index < count && (index < range.start || index >= range.end));
  const spans = [
    ...extra.map((index) => ({ from: index, to: index + 1 })),
    ...(range.end > range.start ? [{ from: range.start, to: range.end }] : []),
  ];
  spans.sort((a, b) => a.from - b.from);
  const runs: RowRun[] = [];
  let next = 0;
  for (const span of spans) {
    if (span.to <= next) continue;
    const from = Math.max(span.from, next);
    if (from > next) runs.push({ kind: "gap", rows: from - next });
    runs.push({ kind: "rows", from, to: span.to });
    next = span.to;
  }
  if (next < count) runs.push({ kind: "gap", rows: count - next });
  return runs;
}

/** The scroll offset that puts a row in the middle of the visible part. */
export function centredScrollTop(index: number, rowHeight: number, listTop: number, viewHeight: number): number {
  return Math.max(0, listTop + index * rowHeight + rowHeight / 2 - viewHeight / 2);
}

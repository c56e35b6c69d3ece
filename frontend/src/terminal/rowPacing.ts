// The widget's rows drawn a bounded share per frame: a burst that changes the whole viewport
// every frame, each cell in its own colour, would otherwise make every frame a full redraw of
// thousands of styled elements, far past a frame's time on a loaded machine.
import type { Terminal } from "@xterm/xterm";
import type { Scheduler } from "./outputBatcher";

/**
 * The drawing script a frame allows (the rows' elements made and put in place); the browser's
 * style, layout and paint of those rows follow in the same frame and cost a few times as much.
 */
export const FRAME_DRAW_MS = 3;
/** Rows a frame draws before their cost is known: about a third of a usual pane. */
export const FIRST_FRAME_ROWS = 8;
/** However dear a row, a frame draws at least this many, so the screen always catches up. */
export const MIN_FRAME_ROWS = 2;
/**
 * While more rows wait than a keystroke's echo changes (a burst scrolling the pane), frames that
 * draw are at least this far apart: a burst then leaves most of the page's time to parsing it.
 */
export const BURST_DRAW_GAP_MS = 50;

/** What the widget's render service is given in place of its own per-frame scheduler. */
export interface PacedRows {
  refresh(start: number | undefined, end: number | undefined, rowCount: number): void;
  addRefreshCallback(callback: FrameRequestCallback): number;
  dispose(): void;
}

const animationFrames: Scheduler = {
  request: (callback) => requestAnimationFrame(callback),
  cancel: (handle) => cancelAnimationFrame(handle),
};

/**
 * Rows asked to be drawn are kept as a set; each frame draws as many of them as its share
 * allows, going on from where the frame before stopped, so rows further down are never starved
 * by rows at the top changing again. A row changed after it was drawn is asked again, so once
 * output stops every row ends showing the buffer as it is.
 */
export function createPacedRows(
  draw: (start: number, end: number) => void,
  pacing: { frames?: Scheduler; now?: () => number } = {},
): PacedRows {
  const frames = pacing.frames ?? animationFrames;
  const now = pacing.now ?? (() => performance.now());
  let dirty = new Uint8Array(0);
  let dirtyCount = 0;
  let next = 0;
  let msPerRow: number | null = null;
  let share = FIRST_FRAME_ROWS;
  let frame: number | null = null;
  let drewAt = -Infinity;
  let callbacks: FrameRequestCallback[] = [];

  const schedule = () => {
    frame ??= frames.request(onFrame);
    return frame;
  };

  const rowsThisFrame = (rowCount: number) => {
    if (msPerRow === null) return Math.min(rowCount, share);
    const fitting = Math.floor(FRAME_DRAW_MS / Math.max(msPerRow, 0.001));
    // A cheap frame of one or two rows says little of a full one: the share at most doubles a frame.
    share = Math.max(MIN_FRAME_ROWS, Math.min(rowCount, share * 2, fitting));
    return share;
  };

  const onFrame = () => {
    frame = null;
    const rowCount = dirty.length;
    const burst = dirtyCount > MIN_FRAME_ROWS;
    if (dirtyCount > 0 && (!burst || now() - drewAt >= BURST_DRAW_GAP_MS)) {
      let allowed = dirtyCount <= MIN_FRAME_ROWS ? dirtyCount : Math.min(dirtyCount, rowsThisFrame(rowCount));
      let drawn = 0;
      const startedAt = now();
      const from = next;
      // Contiguous runs of dirty rows from where the last frame stopped, wrapping at the bottom.
      for (let step = 0; step < rowCount && allowed > 0; ) {
        const row = (from + step) % rowCount;
        if (!dirty[row]) {
          step++;
          continue;
        }
        let end = row;
        while (end + 1 < rowCount && dirty[end + 1] && end - row + 1 < allowed) end++;
        for (let y = row; y <= end; y++) dirty[y] = 0;
        const count = end - row + 1;
        dirtyCount -= count;
        allowed -= count;
        drawn += count;
        step += count;
        draw(row, end);
        next = (end + 1) % rowCount;
      }
      if (drawn > 0) {
        drewAt = startedAt;
        const sample = (now() - startedAt) / drawn;
        msPerRow = msPerRow === null ? sample : (msPerRow + sample) / 2;
      }
      if (dirtyCount === 0) next = 0;
    }
    const waiting = callbacks;
    callbacks = [];
    const time = now();
    for (const callback of waiting) callback(time);
    if (dirtyCount > 0) schedule();
  };

  return {
    refresh(start, end, rowCount) {
      if (rowCount !== dirty.length) {
        const kept = dirty.subarray(0, Math.min(rowCount, dirty.length));
        dirty = new Uint8Array(rowCount);
        dirty.set(kept);
        dirtyCount = dirty.reduce((sum, bit) => sum + bit, 0);
        next = 0;
      }
      if (rowCount === 0) return;
      const first = Math.max(0, start ?? 0);
      const last = Math.min(rowCount - 1, end ?? rowCount - 1);
      for (let y = first; y <= last; y++)
        if (!dirty[y]) {
          dirty[y] = 1;
          dirtyCount++;
        }
      schedule();
    },
    addRefreshCallback(callback) {
      callbacks.push(callback);
      return schedule();
    },
    dispose() {
      if (frame !== null) frames.cancel(frame);
      frame = null;
      callbacks = [];
    },
  };
}

/** The widget's render service, as far as pacing reaches into it. */
interface RenderServiceInside {
  _renderDebouncer?: { dispose(): void };
  _renderRows?: (start: number, end: number) => void;
  _register?: (disposable: { dispose(): void }) => void;
  handleSelectionChanged?: (start: unknown, end: unknown, columnSelectMode: boolean) => void;
}

/**
 * Puts the paced scheduler in place of the widget's own; false when the widget is not built as
 * expected (another version), which then draws as it always did.
 */
export function paceRowDrawing(terminal: Terminal): boolean {
  const service = (terminal as unknown as { _core?: { _renderService?: RenderServiceInside } })._core?._renderService;
  if (!service || typeof service._renderRows !== "function" || !service._renderDebouncer) return false;
  const drawRows = service._renderRows;
  const paced = createPacedRows((start, end) => drawRows.call(service, start, end));
  service._renderDebouncer.dispose();
  service._renderDebouncer = paced;
  service._register?.(paced);
  // Each scroll asks the selection to be drawn again, and drawing it redraws every row: with no
  // selection before or after, nothing would change but the cost of a full redraw every frame.
  const drawSelection = service.handleSelectionChanged;
  if (typeof drawSelection === "function") {
    let selectionShown = true;
    service.handleSelectionChanged = (start, end, columnSelectMode) => {
      const shown = Boolean(start && end);
      if (!shown && !selectionShown) return;
      selectionShown = shown;
      drawSelection.call(service, start, end, columnSelectMode);
    };
  }
  return true;
}

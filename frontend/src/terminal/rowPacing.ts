// The widget's rows drawn a bounded share per frame: a burst that changes the whole viewport
// every frame, each cell in its own colour, would otherwise make every frame a full redraw of
// thousands of styled elements, far past a frame's time on a loaded machine.
import type { Terminal } from "@xterm/xterm";
import { messageTasks, type Scheduler } from "./outputBatcher";

/**
 * A drawing frame's time on the page's thread: the rows' elements made and put in place, and the
 * browser's style, layout and paint of them, which follow in the same task and cost several times
 * the script. Timed whole, a busy machine's slower frames shrink the share too.
 */
export const FRAME_DRAW_MS = 10;
/** Rows a frame draws before their cost is known: about a third of a usual pane. */
export const FIRST_FRAME_ROWS = 8;
/**
 * However dear a row, a frame draws at least this many, so the screen always catches up. One: a
 * row of cells each in its own colour costs a loaded machine tens of milliseconds to lay out.
 */
export const MIN_FRAME_ROWS = 1;
/** Rows a keystroke's echo changes: this few waiting are drawn in the next frame, all of them. */
export const ECHO_ROWS = 2;
/**
 * While more rows wait than an echo changes (a burst scrolling the pane), frames that draw are
 * at least this far apart: a burst then leaves most of the page's time to parsing it.
 */
export const BURST_DRAW_GAP_MS = 50;

/**
 * A task's time for measuring glyphs a row needs before it is drawn: the widget measures each new
 * glyph by laying it out, and done while a frame draws, each measure lays out the rows already put
 * in place too.
 */
export const GLYPH_MEASURE_MS = 4;

/** The glyphs rows need measured before they are drawn. */
export interface RowGlyphs {
  /**
   * Measures what `row` needs and is not measured yet while `now()` is before `until` (a past time
   * only looks); true once nothing is left to measure.
   */
  measure(row: number, until: number): boolean;
}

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
 * What a row costs to draw, in the elements it makes: the widget draws a span for each run of
 * cells in one style, so a row of cells each in its own colour weighs tens of times an empty one.
 */
export type RowWeight = (row: number) => number;

/**
 * Rows asked to be drawn are kept as a set; each frame draws as many of them as its share
 * allows, going on from where the frame before stopped, so rows further down are never starved
 * by rows at the top changing again. A row changed after it was drawn is asked again, so once
 * output stops every row ends showing the buffer as it is.
 */
export function createPacedRows(
  draw: (start: number, end: number) => void,
  pacing: { frames?: Scheduler; tasks?: Scheduler; now?: () => number; glyphs?: RowGlyphs; weight?: RowWeight } = {},
): PacedRows {
  const glyphs = pacing.glyphs;
  const frames = pacing.frames ?? animationFrames;
  let tasks = pacing.tasks ?? null;
  const now = pacing.now ?? (() => performance.now());
  let dirty = new Uint8Array(0);
  let dirtyCount = 0;
  let next = 0;
  const weight = pacing.weight ?? (() => 1);
  // Timed per unit of weight rather than per row: a burst's first frames draw near-empty rows,
  // whose cheapness says nothing of the full ones after them.
  let msPerWeight: number | null = null;
  let share = FIRST_FRAME_ROWS;
  let frame: number | null = null;
  let drewAt = -Infinity;
  let callbacks: FrameRequestCallback[] = [];
  // A frame being timed: its end is the first task after it.
  let timing: number | null = null;
  let measuring: number | null = null;

  const schedule = () => {
    frame ??= frames.request(onFrame);
    return frame;
  };
  const taskSoon = (task: () => void) => {
    tasks ??= messageTasks();
    return tasks.request(task);
  };

  /** Measures the glyphs of the rows waiting, from where drawing goes on, a task's time at a time. */
  const measureGlyphs = () => {
    measuring = null;
    const until = now() + GLYPH_MEASURE_MS;
    for (let step = 0; step < dirty.length; step++) {
      const row = (next + step) % dirty.length;
      if (dirty[row] && !glyphs!.measure(row, until)) {
        measuring = taskSoon(measureGlyphs);
        return;
      }
    }
    if (dirtyCount > 0) schedule();
  };

  /**
   * How many of the dirty rows from where drawing goes on fit in a frame's time, by their weight;
   * where all of them fit, every row does, so the share may still grow.
   */
  const rowsFitting = (rowCount: number, msEach: number) => {
    let fitting = 0;
    let ms = 0;
    for (let step = 0; step < rowCount; step++) {
      const row = (next + step) % rowCount;
      if (!dirty[row]) continue;
      ms += Math.max(1, weight(row)) * msEach;
      if (ms > FRAME_DRAW_MS) return fitting;
      fitting++;
    }
    return rowCount;
  };

  const rowsThisFrame = (rowCount: number) => {
    if (msPerWeight === null) return Math.min(rowCount, share);
    const fitting = rowsFitting(rowCount, Math.max(msPerWeight, 0.001));
    // A cheap frame of one or two rows says little of a full one: the share at most doubles a frame.
    share = Math.max(MIN_FRAME_ROWS, Math.min(rowCount, share * 2, fitting));
    return share;
  };

  const onFrame = () => {
    frame = null;
    const rowCount = dirty.length;
    const burst = dirtyCount > ECHO_ROWS;
    if (dirtyCount > 0 && (!burst || now() - drewAt >= BURST_DRAW_GAP_MS)) {
      let allowed = burst ? Math.min(dirtyCount, rowsThisFrame(rowCount)) : dirtyCount;
      let drawn = 0;
      let drawnWeight = 0;
      const startedAt = now();
      const from = next;
      // Contiguous runs of dirty rows from where the last frame stopped, wrapping at the bottom.
      // A row whose glyphs are not all measured yet waits, with the rows after it, for a task
      // that measures them.
      const ready = (row: number) => !glyphs || glyphs.measure(row, -Infinity);
      let unready = false;
      for (let step = 0; step < rowCount && allowed > 0; ) {
        const row = (from + step) % rowCount;
        if (!dirty[row]) {
          step++;
          continue;
        }
        if (!ready(row)) {
          unready = true;
          next = row;
          break;
        }
        let end = row;
        while (end + 1 < rowCount && dirty[end + 1] && end - row + 1 < allowed && ready(end + 1)) end++;
        unready = end + 1 < rowCount && dirty[end + 1] === 1 && end - row + 1 < allowed;
        for (let y = row; y <= end; y++) {
          dirty[y] = 0;
          drawnWeight += Math.max(1, weight(y));
        }
        const count = end - row + 1;
        dirtyCount -= count;
        allowed -= count;
        drawn += count;
        step += count;
        draw(row, end);
        next = (end + 1) % rowCount;
        if (unready) break;
      }
      if (unready && measuring === null) measuring = taskSoon(measureGlyphs);
      if (drawn > 0) {
        drewAt = startedAt;
        // The frame's style, layout and paint run after this callback, in the same task: it ends
        // when a task asked for now runs. One frame is timed at a time.
        if (timing === null) {
          const weighed = drawnWeight;
          timing = taskSoon(() => {
            timing = null;
            const sample = (now() - startedAt) / weighed;
            msPerWeight = msPerWeight === null ? sample : (msPerWeight + sample) / 2;
          });
        }
      }
      if (dirtyCount === 0) next = 0;
    }
    const waiting = callbacks;
    callbacks = [];
    const time = now();
    for (const callback of waiting) callback(time);
    // Rows waiting for their glyphs are asked again once they are measured.
    if (dirtyCount > 0 && measuring === null) schedule();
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
      if (timing !== null) tasks?.cancel(timing);
      if (measuring !== null) tasks?.cancel(measuring);
      frame = null;
      timing = null;
      measuring = null;
      callbacks = [];
    },
  };
}

/** The DOM renderer's glyph width cache, as far as pacing reaches into it. */
interface WidthCacheInside {
  get(chars: string, bold: boolean, italic: boolean): number;
  _flat?: Float32Array;
  _holey?: Map<string, number>;
}

/** The width cache's mark of a glyph not measured yet. */
const NOT_MEASURED = -9999;

/**
 * The glyphs of the widget's rows, measured into its own cache as it would measure them while
 * drawing. A glyph that measures nothing (a pane not laid out) is left to the drawing.
 */
function widgetRowGlyphs(terminal: Terminal, widthCache: () => WidthCacheInside | undefined): RowGlyphs {
  const unmeasurable = new Set<string>();
  let cell: ReturnType<Terminal["buffer"]["active"]["getNullCell"]> | undefined;
  const known = (cache: WidthCacheInside, chars: string, bold: boolean, italic: boolean) => {
    const flat = cache._flat!;
    if (!bold && !italic && chars.length === 1 && chars.charCodeAt(0) < flat.length)
      return flat[chars.charCodeAt(0)] !== NOT_MEASURED || unmeasurable.has(chars);
    const key = `${chars}${bold ? "B" : ""}${italic ? "I" : ""}`;
    return cache._holey!.has(key) || unmeasurable.has(key);
  };
  return {
    measure(row, until) {
      const cache = widthCache();
      if (!cache || !(cache._flat instanceof Float32Array) || !(cache._holey instanceof Map)) return true;
      const buffer = terminal.buffer.active;
      const line = buffer.getLine(buffer.viewportY + row);
      if (!line) return true;
      cell ??= buffer.getNullCell();
      for (let x = 0; x < line.length; x++) {
        if (!line.getCell(x, cell)) break;
        if (cell.getWidth() === 0) continue;
        let chars = cell.getChars() || " ";
        if (chars === " " && (cell.isUnderline() || cell.isOverline())) chars = "\xa0";
        const bold = cell.isBold() !== 0;
        const italic = cell.isItalic() !== 0;
        if (known(cache, chars, bold, italic)) continue;
        if (performance.now() >= until) return false;
        cache.get(chars, bold, italic);
        if (!known(cache, chars, bold, italic)) {
          const flat = !bold && !italic && chars.length === 1 && chars.charCodeAt(0) < cache._flat.length;
          unmeasurable.add(flat ? chars : `${chars}${bold ? "B" : ""}${italic ? "I" : ""}`);
        }
      }
      return true;
    },
  };
}

/**
 * A widget row's weight: its runs of cells in one colour up to its last written cell, each a
 * span the widget makes (an empty row weighs one).
 */
export function widgetRowWeight(terminal: Terminal): RowWeight {
  let cell: ReturnType<Terminal["buffer"]["active"]["getNullCell"]> | undefined;
  return (row) => {
    const buffer = terminal.buffer.active;
    const line = buffer.getLine(buffer.viewportY + row);
    if (!line) return 1;
    cell ??= buffer.getNullCell();
    let runs = 1;
    let weight = 1;
    let lastFg = 0;
    let lastFgMode = 0;
    let lastBg = 0;
    let lastBgMode = 0;
    for (let x = 0; x < line.length && line.getCell(x, cell); x++) {
      const fg = cell.getFgColor();
      const fgMode = cell.getFgColorMode();
      const bg = cell.getBgColor();
      const bgMode = cell.getBgColorMode();
      if (x > 0 && (fg !== lastFg || fgMode !== lastFgMode || bg !== lastBg || bgMode !== lastBgMode)) runs++;
      lastFg = fg;
      lastFgMode = fgMode;
      lastBg = bg;
      lastBgMode = bgMode;
      if (cell.getCode() !== 0) weight = runs;
    }
    return weight;
  };
}

/** The widget's render service, as far as pacing reaches into it. */
interface RenderServiceInside {
  _renderer?: { value?: { _widthCache?: WidthCacheInside } };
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
  const glyphs = widgetRowGlyphs(terminal, () => service._renderer?.value?._widthCache);
  const paced = createPacedRows((start, end) => drawRows.call(service, start, end), {
    glyphs,
    weight: widgetRowWeight(terminal),
  });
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

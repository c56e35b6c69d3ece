// Rows drawn a bounded share per frame, with a stand-in clock and frames; and the pacing put
// into a real widget.
import type { Terminal } from "@xterm/xterm";
import { beforeAll, describe, expect, it } from "vitest";
import {
  BURST_DRAW_GAP_MS,
  createPacedRows,
  FIRST_FRAME_ROWS,
  FRAME_DRAW_MS,
  GLYPH_MEASURE_MS,
  MIN_FRAME_ROWS,
  paceRowDrawing,
  type RowGlyphs,
  widgetRowWeight,
} from "./rowPacing";
import { loadTerminalKit } from "./terminalKit";

/**
 * Frames run by hand 16 ms apart, a clock that each drawn row moves on by `msPerRow` of script and
 * then, once the frame's script is done, by `renderMsPerRow` of the browser's style, layout and
 * paint; the tasks asked for run after the frame, and every draw is seen.
 */
function rig(
  rowCount: number,
  msPerRow: number,
  renderMsPerRow = 0,
  glyphs?: RowGlyphs,
  weight?: (row: number) => number,
) {
  let clock = 0;
  const waiting = new Map<number, () => void>();
  const tasks = new Map<number, () => void>();
  let handle = 0;
  const draws: { frame: number; at: number; start: number; end: number }[] = [];
  let frame = 0;
  let inFrame = false;
  const hand = (queue: Map<number, () => void>) => ({
    request: (callback: () => void) => (queue.set(++handle, callback), handle),
    cancel: (h: number) => void queue.delete(h),
  });
  const paced = createPacedRows(
    (start, end) => {
      draws.push({ frame, at: clock, start, end });
      for (let row = start; row <= end; row++) clock += (weight?.(row) ?? 1) * msPerRow;
    },
    { frames: hand(waiting), tasks: hand(tasks), now: () => clock, glyphs, weight },
  );
  const runFrame = () => {
    frame++;
    clock += 16;
    const callbacks = [...waiting.values()];
    waiting.clear();
    inFrame = true;
    callbacks.forEach((callback) => callback());
    inFrame = false;
    clock += rowsIn(frame) * renderMsPerRow;
    const after = [...tasks.values()];
    tasks.clear();
    after.forEach((task) => task());
  };
  const rowsIn = (f: number) => draws.filter((d) => d.frame === f).reduce((sum, d) => sum + d.end - d.start + 1, 0);
  return {
    paced,
    runFrame,
    draws,
    rowsIn,
    get frame() {
      return frame;
    },
    get pending() {
      return waiting.size + tasks.size;
    },
    get inFrame() {
      return inFrame;
    },
    now: () => clock,
    advance: (ms: number) => void (clock += ms),
    rowCount,
  };
}

describe("paced rows", () => {
  it("draws a burst's dear rows a share at a time and a gap apart, reaching every row, and ends with every row drawn after its last change", () => {
    const r = rig(24, 1);
    const lastChanged = new Array<number>(24).fill(0);
    for (let f = 0; f < 60; f++) {
      r.paced.refresh(0, 23, 24);
      lastChanged.fill(r.frame);
      r.runFrame();
    }
    const share = Math.floor(FRAME_DRAW_MS / 1);
    const drawingFrames = [...new Set(r.draws.map((d) => d.frame))];
    expect(drawingFrames.map((f) => r.rowsIn(f))).toEqual([
      FIRST_FRAME_ROWS,
      ...drawingFrames.slice(1).map(() => share),
    ]);
    const drawnAt = drawingFrames.map((f) => r.draws.find((d) => d.frame === f)!.at);
    for (let i = 1; i < drawnAt.length; i++)
      expect(drawnAt[i]! - drawnAt[i - 1]!).toBeGreaterThanOrEqual(BURST_DRAW_GAP_MS);
    // Rows low in the pane are drawn in the burst too, not only the top ones drawn again and again.
    const drawnInBurst = new Set(r.draws.filter((d) => d.frame > 10).flatMap((d) => range(d.start, d.end)));
    expect(drawnInBurst.size).toBe(24);
    while (r.pending > 0) r.runFrame();
    for (let row = 0; row < 24; row++) {
      const last = Math.max(...r.draws.filter((d) => d.start <= row && row <= d.end).map((d) => d.frame));
      expect(last).toBeGreaterThan(lastChanged[row]!);
    }
  });

  it.each([
    ["a row or two typed, however dear", 24, 40, [[5, 6]], [2]],
    [
      "a screenful of cheap rows, once their cost is known",
      24,
      0.01,
      [
        [0, 23],
        [0, 23],
        [0, 23],
        [0, 23],
      ],
      [8, 16, 24, 24],
    ],
    [
      "a screenful of rows dearer than a frame's share",
      24,
      40,
      [
        [0, 23],
        [0, 23],
      ],
      [8, MIN_FRAME_ROWS],
    ],
    [
      "a screenful of rows quick to make but dear to lay out and paint",
      24,
      0.01,
      [
        [0, 23],
        [0, 23],
        [0, 23],
      ],
      [8, Math.floor(FRAME_DRAW_MS / 1.01), Math.floor(FRAME_DRAW_MS / 1.01)],
      1,
    ],
  ])("draws %s", (_, rowCount, msPerRow, refreshes, drawnPerFrame, renderMsPerRow = 0) => {
    const r = rig(rowCount, msPerRow, renderMsPerRow);
    const seen: number[] = [];
    for (const [start, end] of refreshes) {
      r.paced.refresh(start, end, rowCount);
      do r.runFrame();
      while (r.rowsIn(r.frame) === 0 && r.pending > 0);
      seen.push(r.rowsIn(r.frame));
    }
    expect(seen).toEqual(drawnPerFrame);
  });

  it("draws a typed echo of two rows in the very next frame, also right after a frame that drew", () => {
    const r = rig(24, 0.01);
    r.paced.refresh(0, 0, 24);
    r.runFrame();
    expect(r.rowsIn(r.frame)).toBe(1);
    // The next keystroke's echo, a frame later: well within a burst's gap, but no burst.
    r.paced.refresh(5, 6, 24);
    r.runFrame();
    expect(r.rowsIn(r.frame)).toBe(2);
    expect(r.draws[1]!.at - r.draws[0]!.at).toBeLessThan(BURST_DRAW_GAP_MS);
  });

  it("draws nothing into a terminal gone once disposed with a frame asked for", () => {
    const r = rig(24, 1);
    r.paced.refresh(0, 3, 24);
    let called = false;
    r.paced.addRefreshCallback(() => (called = true));
    r.paced.dispose();
    r.runFrame();
    expect([r.draws, called, r.pending]).toEqual([[], false, 0]);
  });

  it("times rows by their weight, so a burst's first near-empty rows do not let the full rows after them overrun a frame", () => {
    // Each unit of a row's weight (a span the widget makes) costs 0.1 ms: an empty row weighs 1, a
    // row of cells each in its own colour 50.
    const weights = new Array<number>(24).fill(1);
    const r = rig(24, 0.1, 0, undefined, (row) => weights[row]!);
    r.paced.refresh(0, 23, 24);
    for (let f = 0; f < 10; f++) r.runFrame();
    const filledFrom = r.frame;
    weights.fill(50);
    for (let f = 0; f < 30; f++) {
      r.paced.refresh(0, 23, 24);
      r.runFrame();
    }
    const drawing = [...new Set(r.draws.filter((d) => d.frame > filledFrom).map((d) => d.frame))];
    expect(drawing.length).toBeGreaterThan(3);
    for (const f of drawing) expect(r.rowsIn(f) * 50 * 0.1).toBeLessThanOrEqual(FRAME_DRAW_MS);
  });

  it("runs the frame's callbacks once, after its rows, and asks no frame once nothing waits", () => {
    const r = rig(10, 1);
    const order: string[] = [];
    r.paced.refresh(0, 1, 10);
    r.paced.addRefreshCallback(() => order.push(`callback after ${r.draws.length} draws`));
    r.runFrame();
    r.runFrame();
    expect([order, r.pending]).toEqual([["callback after 1 draws"], 0]);
  });

  it("measures the glyphs rows lack on tasks of their own, a budget each, and draws no row before its glyphs", () => {
    // Rows 0-5 each show one glyph not measured yet, 3 ms to measure; the rest need nothing.
    const unmeasured = new Set([0, 1, 2, 3, 4, 5]);
    const measured = new Map<number, { frame: number; inFrame: boolean }>();
    let r: ReturnType<typeof rig> | null = null;
    const glyphs: RowGlyphs = {
      measure(row, until) {
        if (!unmeasured.has(row)) return true;
        if (r!.now() >= until) return false;
        measured.set(row, { frame: r!.frame, inFrame: r!.inFrame });
        r!.advance(3);
        unmeasured.delete(row);
        return true;
      },
    };
    r = rig(10, 0.1, 0, glyphs);
    r.paced.refresh(0, 9, 10);
    while (r.pending > 0) r.runFrame();
    expect([...measured.values()].filter((m) => m.inFrame)).toEqual([]);
    // Each task measures until its budget is spent: two glyphs of 3 ms in 4 ms.
    expect(GLYPH_MEASURE_MS).toBeLessThan(6);
    expect([...measured.values()].map((m) => m.frame)).toEqual([1, 1, 2, 2, 3, 3]);
    for (let row = 0; row < 10; row++) {
      const firstDraw = Math.min(...r.draws.filter((d) => d.start <= row && row <= d.end).map((d) => d.frame));
      expect([row, firstDraw > (measured.get(row)?.frame ?? 0)]).toEqual([row, true]);
    }
    expect(new Set(r.draws.flatMap((d) => range(d.start, d.end))).size).toBe(10);
  });

  it("keeps the rows asked for when the pane gets fewer rows, and draws none past its end", () => {
    const r = rig(24, 1);
    r.paced.refresh(0, 23, 24);
    r.paced.refresh(10, 30, 12);
    while (r.pending > 0) r.runFrame();
    const drawn = r.draws.flatMap((d) => range(d.start, d.end));
    expect([Math.max(...drawn), new Set(drawn).size]).toEqual([11, 12]);
  });
});

const range = (start: number, end: number) => Array.from({ length: end - start + 1 }, (_, i) => start + i);

describe("pacing a real widget", () => {
  beforeAll(() => loadTerminalKit());
  const frames = () =>
    new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
  const written = (terminal: Terminal, text: string) => new Promise<void>((resolve) => terminal.write(text, resolve));

  it("weighs a row by its runs of one style up to its last written cell", async () => {
    const kit = await loadTerminalKit();
    const terminal = new kit.Terminal({ rows: 5, cols: 20, allowProposedApi: true });
    const rows = [
      ["", 1],
      ["plain text", 1],
      ["\u001b[31ma\u001b[32mb\u001b[0m c", 3],
      ["\u001b[41mx\u001b[0my\u001b[44m\u001b[0m", 2],
      [[...Array(8)].map((_, k) => `\u001b[3${k}m#`).join("") + "\u001b[0m", 8],
    ] as const;
    await written(terminal, rows.map(([text]) => text).join("\r\n"));
    const weight = widgetRowWeight(terminal);
    expect(rows.map((_, row) => weight(row))).toEqual(rows.map(([, runs]) => runs));
    terminal.dispose();
  });

  it("measures the glyphs of new output on a task of its own, not in the frame that draws it", async () => {
    const kit = await loadTerminalKit();
    const terminal = new kit.Terminal({ rows: 4, cols: 30 });
    const host = document.createElement("div");
    document.body.appendChild(host);
    // The page here lays nothing out: glyphs measure by their text's length.
    const offsetWidth = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "offsetWidth")!;
    Object.defineProperty(HTMLElement.prototype, "offsetWidth", {
      configurable: true,
      get(this: HTMLElement) {
        return (this.textContent?.length ?? 0) * 8;
      },
    });
    const requestFrame = window.requestAnimationFrame;
    let inFrame = false;
    window.requestAnimationFrame = (callback) =>
      requestFrame((time) => {
        inFrame = true;
        try {
          callback(time);
        } finally {
          inFrame = false;
        }
      });
    try {
      terminal.open(host);
      expect(paceRowDrawing(terminal)).toBe(true);
      const cache = (
        terminal as unknown as {
          _core: {
            _renderService: { _renderer: { value: { _widthCache: { _measure(c: string, v: number): number } } } };
          };
        }
      )._core._renderService._renderer.value._widthCache;
      const measure = cache._measure.bind(cache);
      const measuredIn: { glyph: string; inFrame: boolean }[] = [];
      cache._measure = (glyph, variant) => {
        measuredIn.push({ glyph, inFrame });
        return measure(glyph, variant);
      };
      await written(terminal, "\u001b[1m漢字\u001b[0m ✳ │ wide");
      for (let i = 0; i < 4; i++) await frames();
      const glyphsOf = (list: typeof measuredIn) => list.map((m) => m.glyph.slice(0, 1));
      expect(glyphsOf(measuredIn)).toEqual(expect.arrayContaining(["漢", "字", "✳", "│"]));
      expect(glyphsOf(measuredIn.filter((m) => m.inFrame))).toEqual([]);
      const row = host.querySelector(".xterm-rows > div")?.textContent ?? "";
      expect(row.trimEnd()).toBe("漢字 ✳ │ wide");
    } finally {
      window.requestAnimationFrame = requestFrame;
      Object.defineProperty(HTMLElement.prototype, "offsetWidth", offsetWidth);
      terminal.dispose();
      host.remove();
    }
  });

  it("scrolled by output with nothing selected, draws each row once, not all once more for the selection", async () => {
    const kit = await loadTerminalKit();
    const terminal = new kit.Terminal({ rows: 10, cols: 40 });
    const host = document.createElement("div");
    document.body.appendChild(host);
    terminal.open(host);
    try {
      expect(paceRowDrawing(terminal)).toBe(true);
      await written(terminal, Array.from({ length: 30 }, (_, i) => `line ${i}`).join("\r\n"));
      await frames();
      await frames();
      const renderer = (
        terminal as unknown as {
          _core: { _renderService: { _renderer: { value: { renderRows(s: number, e: number): void } } } };
        }
      )._core._renderService._renderer.value;
      const drawRows = renderer.renderRows.bind(renderer);
      let drawn = 0;
      renderer.renderRows = (start, end) => {
        drawn += end - start + 1;
        drawRows(start, end);
      };
      await written(terminal, "\r\none more line");
      for (let i = 0; i < 4; i++) await frames();
      expect(drawn).toBeGreaterThan(0);
      expect(drawn).toBeLessThanOrEqual(10);
      expect(terminal.buffer.active.getLine(terminal.buffer.active.baseY + 9)?.translateToString(true)).toBe(
        "one more line",
      );
    } finally {
      terminal.dispose();
      host.remove();
    }
  });
});

// Rows drawn a bounded share per frame, with a stand-in clock and frames; and the pacing put
// into a real widget.
import type { Terminal } from "@xterm/xterm";
import { beforeAll, describe, expect, it } from "vitest";
import {
  BURST_DRAW_GAP_MS,
  createPacedRows,
  FIRST_FRAME_ROWS,
  FRAME_DRAW_MS,
  MIN_FRAME_ROWS,
  paceRowDrawing,
} from "./rowPacing";
import { loadTerminalKit } from "./terminalKit";

/** Frames run by hand 16 ms apart, a clock that each drawn row moves on by `msPerRow`, and every draw seen. */
function rig(rowCount: number, msPerRow: number) {
  let clock = 0;
  const waiting = new Map<number, () => void>();
  let handle = 0;
  const draws: { frame: number; at: number; start: number; end: number }[] = [];
  let frame = 0;
  const paced = createPacedRows(
    (start, end) => {
      draws.push({ frame, at: clock, start, end });
      clock += (end - start + 1) * msPerRow;
    },
    {
      frames: {
        request: (callback) => (waiting.set(++handle, callback), handle),
        cancel: (h) => void waiting.delete(h),
      },
      now: () => clock,
    },
  );
  const runFrame = () => {
    frame++;
    clock += 16;
    const callbacks = [...waiting.values()];
    waiting.clear();
    callbacks.forEach((callback) => callback());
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
      return waiting.size;
    },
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
  ])("draws %s", (_, rowCount, msPerRow, refreshes, drawnPerFrame) => {
    const r = rig(rowCount, msPerRow);
    const seen: number[] = [];
    for (const [start, end] of refreshes) {
      r.paced.refresh(start, end, rowCount);
      do r.runFrame();
      while (r.rowsIn(r.frame) === 0 && r.pending > 0);
      seen.push(r.rowsIn(r.frame));
    }
    expect(seen).toEqual(drawnPerFrame);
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

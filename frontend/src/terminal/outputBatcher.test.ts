// Output batching: a frame's chunks become one write in order, a burst is spread over
// frames no larger than the budget, and nothing is lost or split mid-character.
import { describe, expect, it } from "vitest";
import {
  createOutputBatcher,
  FRAME_PARSE_MS,
  FRAME_WRITE_CHARS,
  MAX_FRAME_CHARS,
  MIN_FRAME_CHARS,
  nextBatchChars,
  PARSE_WAIT_FRAMES,
  SLICE_CHARS,
  slices,
  type OutputSink,
  type Scheduler,
} from "./outputBatcher";

/** Frames run only when the test says so. */
function manualFrames() {
  let waiting: (() => void)[] = [];
  const scheduler: Scheduler = {
    request: (callback) => waiting.push(callback),
    cancel: (handle) => void (waiting[handle - 1] = () => {}),
  };
  const run = () => {
    const now = waiting;
    waiting = [];
    now.forEach((callback) => callback());
  };
  return { scheduler, run, asked: () => waiting.length };
}

/** A widget that confirms each write when told to, or at once; the empty writes that mark a parse's start are not kept. */
function recordingSink(confirmAtOnce = true) {
  const writes: string[] = [];
  const unconfirmed: (() => void)[] = [];
  const sink: OutputSink = {
    write(data, parsed) {
      if (data === "") return void parsed?.();
      writes.push(data);
      if (confirmAtOnce) parsed?.();
      else if (parsed) unconfirmed.push(parsed);
    },
  };
  return { sink, writes, confirm: () => unconfirmed.splice(0).forEach((done) => done()) };
}

describe("output batcher", () => {
  it("writes every chunk of a frame in one write, in order", () => {
    const frames = manualFrames();
    const { sink, writes } = recordingSink();
    const batcher = createOutputBatcher(() => sink, { frameChars: 1000, frames: frames.scheduler });
    for (let i = 0; i < 50; i++) batcher.push(`${i},`);
    expect([writes.length, frames.asked()]).toEqual([0, 1]);
    frames.run();
    expect(writes).toEqual([Array.from({ length: 50 }, (_, i) => `${i},`).join("")]);
    expect([batcher.pendingChars, frames.asked()]).toEqual([0, 0]);
  });

  it("spreads a burst over frames of at most the budget, each after the widget has parsed the last", () => {
    const frames = manualFrames();
    const { sink, writes, confirm } = recordingSink(false);
    const batcher = createOutputBatcher(() => sink, { frameChars: 4096, frames: frames.scheduler });
    const burst = Array.from({ length: 300 }, (_, i) => `line ${i} ${"x".repeat(i % 97)}\r\n`);
    burst.forEach((chunk) => batcher.push(chunk));
    frames.run();
    expect(writes).toHaveLength(1);
    // The widget is still parsing: the next frame waits rather than pile more on it.
    frames.run();
    expect(writes).toHaveLength(1);
    while (batcher.pendingChars > 0) {
      confirm();
      frames.run();
    }
    expect(writes.length).toBeGreaterThan(4);
    expect(writes.every((batch) => batch.length <= 4096)).toBe(true);
    expect(writes.join("")).toBe(burst.join(""));
  });

  it("keeps text while there is no widget and writes it once one arrives", () => {
    const frames = manualFrames();
    const { sink, writes } = recordingSink();
    let widget: OutputSink | null = null;
    const batcher = createOutputBatcher(() => widget, { frameChars: 1000, frames: frames.scheduler });
    batcher.push("early ");
    frames.run();
    expect([writes, batcher.pendingChars]).toEqual([[], 6]);
    widget = sink;
    batcher.push("late");
    frames.run();
    expect(writes).toEqual(["early late"]);
    batcher.push("again");
    batcher.pause();
    frames.run();
    expect(writes).toEqual(["early late"]);
    batcher.kick();
    frames.run();
    expect(writes).toEqual(["early late", "again"]);
  });

  it("never splits a character of two code units between writes", () => {
    const frames = manualFrames();
    const { sink, writes } = recordingSink();
    const batcher = createOutputBatcher(() => sink, { frameChars: 5, frames: frames.scheduler });
    const text = "abcd😀efgh😀😀i";
    batcher.push(text);
    while (batcher.pendingChars > 0) frames.run();
    expect(writes.join("")).toBe(text);
    for (const batch of writes) expect(batch).toBe(Array.from(batch).join(""));
    expect(writes.some((batch) => /[\uD800-\uDBFF]$/.test(batch))).toBe(false);
  });

  it("writes on after a while when the widget never confirms a batch", () => {
    const frames = manualFrames();
    const { sink, writes } = recordingSink(false);
    const batcher = createOutputBatcher(() => sink, { frameChars: 3, frames: frames.scheduler });
    batcher.push("abcdef");
    frames.run();
    for (let i = 0; i < PARSE_WAIT_FRAMES; i++) frames.run();
    expect(writes).toEqual(["abc", "def"]);
  });

  it("sizes batches by how quickly the widget parsed the last ones", () => {
    const frames = manualFrames();
    let clock = 0;
    let parseMsPerKChar = 1;
    // The size of each batch, whatever slices it reached the widget in: the empty write starts one.
    const writes: number[] = [];
    const sink: OutputSink = {
      write(data, parsed) {
        if (data === "") writes.push(0);
        else writes[writes.length - 1]! += data.length;
        clock += (data.length / 1024) * parseMsPerKChar;
        parsed?.();
      },
    };
    const batcher = createOutputBatcher(() => sink, { frames: frames.scheduler, now: () => clock });
    batcher.push("x".repeat(8 * 1024 * 1024));
    for (let i = 0; i < 12; i++) frames.run();
    // A slow widget (1 ms per thousand characters) gets batches that it parses in about the frame share.
    expect(writes[0]).toBe(FRAME_WRITE_CHARS);
    expect(Math.abs(writes.at(-1)! - FRAME_PARSE_MS * 1024)).toBeLessThan(1024);
    // A quick one gets larger batches, never past the cap.
    parseMsPerKChar = 0.001;
    for (let i = 0; i < 12; i++) frames.run();
    expect(writes.at(-1)).toBe(MAX_FRAME_CHARS);
  });
  it("hands a large batch to the widget in slices, in order, and takes the batch as parsed with its last slice", () => {
    const frames = manualFrames();
    const { sink, writes, confirm } = recordingSink(false);
    const batcher = createOutputBatcher(() => sink, { frameChars: 5 * SLICE_CHARS, frames: frames.scheduler });
    const text = Array.from({ length: 12_000 }, (_, i) => `line ${i}\r\n`).join("");
    batcher.push(text);
    frames.run();
    const first = writes.length;
    expect(first).toBeGreaterThan(1);
    expect(writes.every((slice) => slice.length <= SLICE_CHARS)).toBe(true);
    // Until the widget has parsed the whole batch, no frame writes more.
    frames.run();
    expect(writes).toHaveLength(first);
    while (batcher.pendingChars > 0) {
      confirm();
      frames.run();
    }
    expect(writes.join("")).toBe(text);
  });

  it("times the widget's parse alone, not the wait for its turn", () => {
    const frames = manualFrames();
    let clock = 0;
    const writes: number[] = [];
    const sink: OutputSink = {
      write(data, parsed) {
        // The widget gets to each write only after 50 ms of other work, then parses 1,000 characters a millisecond.
        if (data === "") clock += 50;
        else writes.push(data.length);
        clock += data.length / 1000;
        parsed?.();
      },
    };
    const batcher = createOutputBatcher(() => sink, { frames: frames.scheduler, now: () => clock });
    batcher.push("x".repeat(1024 * 1024));
    for (let i = 0; i < 12; i++) frames.run();
    expect(writes[0]).toBe(FRAME_WRITE_CHARS);
    expect(Math.abs(writes.at(-1)! - FRAME_PARSE_MS * 1000)).toBeLessThan(1000);
  });
});

describe("slices", () => {
  it.each([
    ["a short text stays whole", "abc", 4, ["abc"]],
    ["a long one is cut at the size", "abcdefghij", 4, ["abcd", "efgh", "ij"]],
    ["a character of two code units is never cut", "abc😀def", 4, ["abc", "😀de", "f"]],
    ["nor at a slice's very start", "😀😀😀", 3, ["😀", "😀", "😀"]],
  ])("%s", (_case, text, size, expected) => {
    expect(slices(text, size)).toEqual(expected);
  });
});

describe("nextBatchChars", () => {
  it.each([
    ["a batch parsed in the frame share stays", 64_000, 64_000, FRAME_PARSE_MS, 64_000],
    ["a batch that took twice the share shrinks", 64_000, 64_000, 2 * FRAME_PARSE_MS, 48_000],
    ["a short last batch says nothing of the pace", 64_000, 1_000, 100, 64_000],
    ["never below the floor", MIN_FRAME_CHARS, MIN_FRAME_CHARS, 1000, MIN_FRAME_CHARS],
    ["never above the cap", MAX_FRAME_CHARS, MAX_FRAME_CHARS, 0, MAX_FRAME_CHARS],
  ])("%s", (_case, current, written, parseMs, expected) => {
    expect(nextBatchChars(current, written, parseMs)).toBe(expected);
  });
});

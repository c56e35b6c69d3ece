// Output batching: a frame's chunks become one write in order, a burst is spread over
// frames no larger than the budget, and nothing is lost or split mid-character.
import { describe, expect, it } from "vitest";
import { createOutputBatcher, PARSE_WAIT_FRAMES, type OutputSink, type Scheduler } from "./outputBatcher";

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

/** A widget that confirms each write when told to, or at once. */
function recordingSink(confirmAtOnce = true) {
  const writes: string[] = [];
  const unconfirmed: (() => void)[] = [];
  const sink: OutputSink = {
    write(data, parsed) {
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
    const batcher = createOutputBatcher(() => sink, 1000, frames.scheduler);
    for (let i = 0; i < 50; i++) batcher.push(`${i},`);
    expect([writes.length, frames.asked()]).toEqual([0, 1]);
    frames.run();
    expect(writes).toEqual([Array.from({ length: 50 }, (_, i) => `${i},`).join("")]);
    expect([batcher.pendingChars, frames.asked()]).toEqual([0, 0]);
  });

  it("spreads a burst over frames of at most the budget, each after the widget has parsed the last", () => {
    const frames = manualFrames();
    const { sink, writes, confirm } = recordingSink(false);
    const batcher = createOutputBatcher(() => sink, 4096, frames.scheduler);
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
    const batcher = createOutputBatcher(() => widget, 1000, frames.scheduler);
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
    const batcher = createOutputBatcher(() => sink, 5, frames.scheduler);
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
    const batcher = createOutputBatcher(() => sink, 3, frames.scheduler);
    batcher.push("abcdef");
    frames.run();
    for (let i = 0; i < PARSE_WAIT_FRAMES; i++) frames.run();
    expect(writes).toEqual(["abc", "def"]);
  });
});

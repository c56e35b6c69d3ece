// Output pacing: text reaches the widget in order, whole and never split mid-character, one
// slice at a time on a task of its own, with no more parsing in a frame than its share.
import { describe, expect, it, vi } from "vitest";
import {
  createOutputBatcher,
  FIRST_SLICE_CHARS,
  FRAME_PARSE_MS,
  MIN_SLICE_CHARS,
  nextSliceChars,
  PARSE_WAIT_FRAMES,
  SLICE_CHARS,
  SLICE_PARSE_MS,
  type OutputSink,
  type Scheduler,
} from "./outputBatcher";

/** Frames or tasks that run only when the test says so. */
function manual() {
  let waiting: (() => void)[] = [];
  let handles = 0;
  const cancelled = new Set<number>();
  const callbacks = new Map<() => void, number>();
  const scheduler: Scheduler = {
    request: (callback) => {
      waiting.push(callback);
      callbacks.set(callback, ++handles);
      return handles;
    },
    cancel: (handle) => void cancelled.add(handle),
  };
  const run = () => {
    const now = waiting;
    waiting = [];
    now.forEach((callback) => {
      if (!cancelled.has(callbacks.get(callback)!)) callback();
    });
  };
  return { scheduler, run, asked: () => waiting.filter((callback) => !cancelled.has(callbacks.get(callback)!)).length };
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

/** Runs tasks, and frames when no task is waiting, until everything is written. */
function drain(batcher: { pendingChars: number }, frames: ReturnType<typeof manual>, tasks: ReturnType<typeof manual>) {
  for (let turns = 0; batcher.pendingChars > 0 && turns < 100_000; turns++) (tasks.asked() > 0 ? tasks : frames).run();
}

describe("output pacing", () => {
  it("writes the chunks of a frame together, in order", () => {
    const frames = manual();
    const tasks = manual();
    const { sink, writes } = recordingSink();
    const batcher = createOutputBatcher(() => sink, { frames: frames.scheduler, tasks: tasks.scheduler });
    for (let i = 0; i < 50; i++) batcher.push(`${i},`);
    expect([writes.length, frames.asked()]).toEqual([0, 1]);
    frames.run();
    expect(writes).toEqual([Array.from({ length: 50 }, (_, i) => `${i},`).join("")]);
    expect([batcher.pendingChars, tasks.asked()]).toEqual([0, 0]);
  });

  it("keeps one slice in the widget's hands and writes the next on a task of its own once it is parsed", () => {
    const frames = manual();
    const tasks = manual();
    const { sink, writes, confirm } = recordingSink(false);
    const batcher = createOutputBatcher(() => sink, {
      sliceChars: 1000,
      frames: frames.scheduler,
      tasks: tasks.scheduler,
      now: () => 0,
    });
    const burst = Array.from({ length: 300 }, (_, i) => `line ${i} ${"x".repeat(i % 97)}\r\n`).join("");
    batcher.push(burst);
    frames.run();
    expect(writes).toHaveLength(1);
    // Still parsing: neither a frame nor anything pushed meanwhile adds to it.
    frames.run();
    batcher.push("more");
    frames.run();
    expect([writes.length, tasks.asked()]).toEqual([1, 0]);
    // Parsed: the next slice is not written within the widget's own task, but on the next one.
    confirm();
    expect([writes.length, tasks.asked()]).toEqual([1, 1]);
    tasks.run();
    expect(writes).toHaveLength(2);
    for (let turns = 0; batcher.pendingChars > 0 && turns < 10_000; turns++) {
      confirm();
      tasks.run();
    }
    expect(writes.every((slice) => slice.length <= 1000)).toBe(true);
    expect(writes.join("")).toBe(`${burst}more`);
  });

  it("leaves the rest of a frame to the page once the widget has parsed its share", () => {
    const frames = manual();
    const tasks = manual();
    let clock = 0;
    const writes: string[] = [];
    const sink: OutputSink = {
      write(data, parsed) {
        if (data !== "") writes.push(data);
        clock += data.length / 1000;
        parsed?.();
      },
    };
    // Each slice takes 2 ms to parse.
    const batcher = createOutputBatcher(() => sink, {
      sliceChars: 2000,
      frames: frames.scheduler,
      tasks: tasks.scheduler,
      now: () => clock,
    });
    batcher.push("x".repeat(100_000));
    frames.run();
    while (tasks.asked() > 0) tasks.run();
    const perFrame = Math.ceil(FRAME_PARSE_MS / 2);
    expect(writes).toHaveLength(perFrame);
    expect(frames.asked()).toBe(1);
    frames.run();
    while (tasks.asked() > 0) tasks.run();
    expect(writes).toHaveLength(2 * perFrame);
    drain(batcher, frames, tasks);
    expect(writes.join("")).toBe("x".repeat(100_000));
  });

  it("keeps text while there is no widget, writes it once one arrives, and stops when paused", () => {
    const frames = manual();
    const tasks = manual();
    const { sink, writes, confirm } = recordingSink(false);
    let widget: OutputSink | null = null;
    const batcher = createOutputBatcher(() => widget, {
      sliceChars: 5,
      frames: frames.scheduler,
      tasks: tasks.scheduler,
    });
    batcher.push("early ");
    frames.run();
    expect([writes, batcher.pendingChars]).toEqual([[], 6]);
    widget = sink;
    batcher.push("late");
    frames.run();
    expect(writes).toEqual(["early"]);
    // Paused with a slice in the widget's hands: its confirmation writes nothing more.
    batcher.pause();
    confirm();
    tasks.run();
    frames.run();
    expect(writes).toEqual(["early"]);
    batcher.kick();
    drain(
      {
        get pendingChars() {
          confirm();
          return batcher.pendingChars;
        },
      },
      frames,
      tasks,
    );
    expect(writes.join("")).toBe("early late");
  });

  it("never splits a character of two code units between writes", () => {
    const frames = manual();
    const tasks = manual();
    const { sink, writes } = recordingSink();
    const batcher = createOutputBatcher(() => sink, {
      sliceChars: 5,
      frames: frames.scheduler,
      tasks: tasks.scheduler,
    });
    const text = "abcd😀efgh😀😀i";
    batcher.push(text.slice(0, 7));
    batcher.push(text.slice(7));
    drain(batcher, frames, tasks);
    expect(writes.join("")).toBe(text);
    expect(writes.some((slice) => /[\uD800-\uDBFF]$/.test(slice))).toBe(false);
  });

  it("writes on after a while when the widget never confirms a slice", () => {
    const frames = manual();
    const tasks = manual();
    const { sink, writes } = recordingSink(false);
    const batcher = createOutputBatcher(() => sink, {
      sliceChars: 3,
      frames: frames.scheduler,
      tasks: tasks.scheduler,
    });
    batcher.push("abcdef");
    frames.run();
    for (let i = 0; i < PARSE_WAIT_FRAMES - 1; i++) frames.run();
    expect(writes).toEqual(["abc"]);
    frames.run();
    expect(writes).toEqual(["abc", "def"]);
  });

  it("sizes slices by how quickly the widget parsed the last ones, timing the parse alone", () => {
    const frames = manual();
    const tasks = manual();
    let clock = 0;
    let parseMsPerKChar = 1;
    const writes: number[] = [];
    const sink: OutputSink = {
      write(data, parsed) {
        // The widget gets to each slice only after 50 ms of other work.
        if (data === "") clock += 50;
        else writes.push(data.length);
        clock += (data.length / 1024) * parseMsPerKChar;
        parsed?.();
      },
    };
    const batcher = createOutputBatcher(() => sink, {
      frames: frames.scheduler,
      tasks: tasks.scheduler,
      now: () => clock,
    });
    batcher.push("x".repeat(8 * 1024 * 1024));
    for (let i = 0; i < 12; i++) (tasks.asked() > 0 ? tasks : frames).run();
    // A slow widget (1 ms per thousand characters) gets slices it parses in about the aimed time.
    expect(writes[0]).toBe(FIRST_SLICE_CHARS);
    expect(Math.abs(writes.at(-1)! - SLICE_PARSE_MS * 1024)).toBeLessThan(256);
    // A quick one gets larger slices, never past the cap.
    parseMsPerKChar = 0.001;
    for (let i = 0; i < 12; i++) (tasks.asked() > 0 ? tasks : frames).run();
    expect(writes.at(-1)).toBe(SLICE_CHARS);
  });
});

describe("the page's message tasks", () => {
  /** The module loaded afresh with channels counted, so its one channel is made in this test. */
  async function freshCountingChannels() {
    const counted = { made: 0 };
    const Real = globalThis.MessageChannel;
    vi.stubGlobal(
      "MessageChannel",
      class extends Real {
        constructor() {
          super();
          counted.made += 1;
        }
      },
    );
    vi.resetModules();
    return { counted, module: await import("./outputBatcher") };
  }
  const restore = () => {
    vi.unstubAllGlobals();
    vi.resetModules();
  };

  it("serve every batcher through one channel, each slice reaching its own widget", async () => {
    try {
      const { counted, module } = await freshCountingChannels();
      const frames = manual();
      const widgets = [recordingSink(), recordingSink(), recordingSink()];
      const texts = widgets.map((_, i) => String(i).repeat(5 * FIRST_SLICE_CHARS));
      const batchers = widgets.map(({ sink }) =>
        module.createOutputBatcher(() => sink, { frames: frames.scheduler, now: () => 0 }),
      );
      batchers.forEach((batcher, i) => batcher.push(texts[i]!));
      frames.run();
      await vi.waitFor(() => expect(batchers.map((batcher) => batcher.pendingChars)).toEqual([0, 0, 0]));
      // Each widget was given its slices on tasks, not one frame each.
      expect(frames.asked()).toBeLessThanOrEqual(widgets.length);
      widgets.forEach(({ writes }, i) => {
        expect(writes.length).toBeGreaterThan(1);
        expect(writes.join("")).toBe(texts[i]);
      });
      expect(counted.made).toBe(1);
    } finally {
      restore();
    }
  });

  it("run each task asked for once and none cancelled, whoever asked", async () => {
    try {
      const { counted, module } = await freshCountingChannels();
      const ran: string[] = [];
      const first = module.messageTasks();
      const second = module.messageTasks();
      first.request(() => ran.push("a"));
      const cancelled = second.request(() => ran.push("cancelled"));
      second.request(() => ran.push("b"));
      second.cancel(cancelled);
      first.request(() => ran.push("c"));
      // One port delivers in order: once the last task asked for has run, the cancelled one's
      // message has come too and run nothing.
      await vi.waitFor(() => expect(ran).toEqual(["a", "b", "c"]));
      expect(counted.made).toBe(1);
    } finally {
      restore();
    }
  });
});

describe("nextSliceChars", () => {
  it.each([
    ["a slice parsed in the aimed time stays", 8_000, 8_000, SLICE_PARSE_MS, 8_000],
    ["a slice that took twice that shrinks", 8_000, 8_000, 2 * SLICE_PARSE_MS, 6_000],
    ["a short last slice says nothing of the pace", 8_000, 1_000, 100, 8_000],
    ["never below the floor", MIN_SLICE_CHARS, MIN_SLICE_CHARS, 1000, MIN_SLICE_CHARS],
    ["never above the cap", SLICE_CHARS, SLICE_CHARS, 0, SLICE_CHARS],
  ])("%s", (_case, current, written, parseMs, expected) => {
    expect(nextSliceChars(current, written, parseMs)).toBe(expected);
  });
});

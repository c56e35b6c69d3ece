// Terminal output gathered as it arrives and handed to the widget a slice at a time, each
// slice on a task of its own once the widget has parsed the one before, and no more in one
// frame than a share of it: a burst of megabytes is shown over many frames, and no single
// task holds the page for longer than a slice's parse.

/**
 * The first slice, before the widget's pace is known: small, since a widget just made
 * parses many times slower than a warm one (its code not yet optimised, its scrollback
 * still growing a line at a time).
 */
export const FIRST_SLICE_CHARS = 2 * 1024;
/** Slices grow or shrink with how quickly the widget parsed the last ones, aiming at this parse time. */
export const SLICE_PARSE_MS = 3;
export const MIN_SLICE_CHARS = 1024;
/**
 * The most one write hands the widget, however quick its last parses were: it parses each
 * write whole, and a slice sized by a quick parse may be parsed on a busy moment (a loaded
 * machine's styled burst parsed a 32 kB slice in over 50 ms).
 */
export const SLICE_CHARS = 16 * 1024;
/** The widget's parsing a frame allows before the next slice waits for the next frame, leaving the rest to drawing and input. */
export const FRAME_PARSE_MS = 8;
/** Frames to wait for the widget to confirm a slice before writing on regardless (a widget torn down never confirms). */
export const PARSE_WAIT_FRAMES = 60;

export interface OutputSink {
  write(data: string, parsed?: () => void): void;
}

export interface Scheduler {
  request(callback: () => void): number;
  cancel(handle: number): void;
}

const animationFrames: Scheduler = {
  request: (callback) => requestAnimationFrame(callback),
  cancel: (handle) => cancelAnimationFrame(handle),
};

let pageTasks: Scheduler | null = null;

/**
 * A task of its own for the next slice: a message, not a timer, since nested timers are held
 * back a few milliseconds each and a burst is hundreds of slices. One channel serves the whole
 * page (the terminals and the file viewer's colouring): a port that listens is never collected,
 * so a channel per batcher or per widget would stay for the page's life, one more with every
 * terminal opened.
 */
export function messageTasks(): Scheduler {
  pageTasks ??= newMessageTasks();
  return pageTasks;
}

function newMessageTasks(): Scheduler {
  const channel = new MessageChannel();
  const waiting = new Map<number, () => void>();
  let next = 0;
  channel.port1.onmessage = (event: MessageEvent<number>) => {
    const callback = waiting.get(event.data);
    waiting.delete(event.data);
    callback?.();
  };
  // Outside a browser (tests under Node) a port would keep the process alive.
  (channel.port1 as { unref?: () => void }).unref?.();
  return {
    request(callback) {
      const handle = ++next;
      waiting.set(handle, callback);
      channel.port2.postMessage(handle);
      return handle;
    },
    cancel: (handle) => void waiting.delete(handle),
  };
}

export interface OutputBatcher {
  /** Queues text; nothing is ever dropped, and order is kept. */
  push(text: string): void;
  /** Tries again to write, e.g. once a widget has arrived. */
  kick(): void;
  /** Characters queued and not yet handed to the widget. */
  readonly pendingChars: number;
  /** Cancels the frame and task asked for; text pushed later asks anew. */
  pause(): void;
  /** Forgets every queued character: the pane's session gave way to another, whose screen starts clear. */
  drop(): void;
}

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;

export interface SlicePacing {
  /** A fixed slice size; without it slices follow the widget's pace. */
  sliceChars?: number;
  frames?: Scheduler;
  /** Where a slice after the first in a frame is written from. */
  tasks?: Scheduler;
  now?: () => number;
}

/** The next slice size: what the last slice's parse rate gives in SLICE_PARSE_MS, moved halfway there. */
export function nextSliceChars(current: number, written: number, parseMs: number): number {
  if (written < current / 2) return current;
  const fitting = (written * SLICE_PARSE_MS) / Math.max(parseMs, 0.1);
  return Math.round(Math.min(SLICE_CHARS, Math.max(MIN_SLICE_CHARS, (current + fitting) / 2)));
}

/** `sink` answers the widget to write to, or null while there is none (the text then waits). */
export function createOutputBatcher(sink: () => OutputSink | null, pacing: SlicePacing = {}): OutputBatcher {
  const frames = pacing.frames ?? animationFrames;
  const now = pacing.now ?? (() => performance.now());
  let tasks = pacing.tasks ?? null;
  let sliceChars = pacing.sliceChars ?? FIRST_SLICE_CHARS;
  // A queue of chunks rather than one growing text: appending and taking stay cheap at any size.
  const chunks: string[] = [];
  let head = 0;
  let offset = 0;
  let pending = 0;
  let frame: number | null = null;
  let task: number | null = null;
  let waitedFrames = 0;
  // The widget's parse time spent since the frame began.
  let frameParseMs = 0;
  // Only the latest slice's confirmation counts: one from a slice given up on changes nothing.
  let current: { parsed: boolean } | null = null;

  const take = (limit: number): string => {
    const parts: string[] = [];
    let taken = 0;
    while (head < chunks.length && taken < limit) {
      const chunk = chunks[head]!;
      let end = Math.min(chunk.length, offset + (limit - taken));
      // A character made of two code units is never split between two writes.
      if (end < chunk.length && end > offset && isHighSurrogate(chunk.charCodeAt(end - 1))) end -= 1;
      if (end === offset) {
        if (taken > 0) break;
        end = Math.min(chunk.length, offset + 2);
      }
      parts.push(offset === 0 && end === chunk.length ? chunk : chunk.slice(offset, end));
      taken += end - offset;
      if (end === chunk.length) {
        head += 1;
        offset = 0;
      } else offset = end;
    }
    if (head > 1024 && head * 2 > chunks.length) {
      chunks.splice(0, head);
      head = 0;
    }
    pending -= taken;
    return parts.length === 1 ? parts[0]! : parts.join("");
  };

  const scheduleFrame = () => {
    if (frame !== null || pending === 0) return;
    frame = frames.request(onFrame);
  };

  const onFrame = () => {
    frame = null;
    frameParseMs = 0;
    // A slice's task already asked for writes the next one.
    if (pending === 0 || task !== null) return;
    if (current !== null && ++waitedFrames < PARSE_WAIT_FRAMES) {
      scheduleFrame();
      return;
    }
    writeSlice();
  };

  const onTask = () => {
    task = null;
    writeSlice();
  };

  const writeSlice = () => {
    const target = sink();
    // Without a widget the text waits for one (its arrival kicks).
    if (!target || pending === 0) return;
    const slice = take(sliceChars);
    const written = { parsed: false };
    current = written;
    waitedFrames = 0;
    // The widget parses on a task of its own, maybe behind other work: an empty write just
    // before the slice marks when the parse begins, so only the parse itself is timed.
    let startedAt = now();
    target.write("", () => (startedAt = now()));
    target.write(slice, () => {
      if (written.parsed) return;
      written.parsed = true;
      if (current !== written) return;
      current = null;
      const parseMs = now() - startedAt;
      frameParseMs += parseMs;
      if (pacing.sliceChars === undefined) sliceChars = nextSliceChars(sliceChars, slice.length, parseMs);
      if (pending === 0) return;
      // Written from here the slice would be parsed in this same task; it gets one of its own.
      if (frameParseMs < FRAME_PARSE_MS) {
        tasks ??= messageTasks();
        if (task === null) task = tasks.request(onTask);
      } else scheduleFrame();
    });
    // Should the widget never confirm, a later frame writes on.
    scheduleFrame();
  };

  return {
    push(text) {
      if (text === "") return;
      chunks.push(text);
      pending += text.length;
      scheduleFrame();
    },
    kick() {
      current = null;
      scheduleFrame();
    },
    get pendingChars() {
      return pending;
    },
    pause() {
      if (frame !== null) frames.cancel(frame);
      if (task !== null) tasks?.cancel(task);
      frame = null;
      task = null;
      // The slice in the widget's hands asks for nothing more once parsed.
      current = null;
    },
    drop() {
      chunks.length = 0;
      head = 0;
      offset = 0;
      pending = 0;
    },
  };
}

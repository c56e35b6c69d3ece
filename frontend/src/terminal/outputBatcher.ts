// Terminal output gathered as it arrives and written to the widget once per animation
// frame, at most a frame's worth at a time and only once the widget has parsed the last
// batch, so a burst of megabytes is shown over many frames instead of freezing one. A batch
// reaches the widget in slices of its own.

/**
 * The first batch, before the widget's pace is known: small, since a widget just made
 * parses many times slower than a warm one (its code not yet optimised, its scrollback
 * still growing a line at a time).
 */
export const FRAME_WRITE_CHARS = 4 * 1024;
/** Batches grow or shrink with how quickly the widget parsed the last ones, aiming at this share of a frame. */
export const FRAME_PARSE_MS = 8;
export const MIN_FRAME_CHARS = 2 * 1024;
export const MAX_FRAME_CHARS = 512 * 1024;
/**
 * The most one write hands the widget. The widget parses its queued writes in turns of a few
 * milliseconds and yields to the page between turns, but it parses each write whole: a batch
 * sized by a quick frame and then parsed on a busy machine, or while the page's code is still
 * cold, would otherwise hold the page for as long as its parse takes.
 */
export const SLICE_CHARS = 16 * 1024;
/** Frames to wait for the widget to confirm a batch before writing on regardless (a widget torn down never confirms). */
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

export interface OutputBatcher {
  /** Queues text; nothing is ever dropped, and order is kept. */
  push(text: string): void;
  /** Tries again to write, e.g. once a widget has arrived. */
  kick(): void;
  /** Characters queued and not yet handed to the widget. */
  readonly pendingChars: number;
  /** Cancels the frame asked for; text pushed later asks for a new one. */
  pause(): void;
}

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;

/** The text in pieces of at most `size` code units, none ending inside a character of two. */
export function slices(text: string, size: number = SLICE_CHARS): string[] {
  if (text.length <= size) return [text];
  const pieces: string[] = [];
  for (let start = 0; start < text.length; ) {
    let end = Math.min(text.length, start + size);
    if (end < text.length && isHighSurrogate(text.charCodeAt(end - 1))) end = end - 1 > start ? end - 1 : end + 1;
    pieces.push(text.slice(start, end));
    start = end;
  }
  return pieces;
}

export interface BatchSizing {
  /** A fixed batch size; without it batches follow the widget's pace. */
  frameChars?: number;
  frames?: Scheduler;
  now?: () => number;
}

/** The next batch size: what the last batch's parse rate gives in FRAME_PARSE_MS, moved halfway there. */
export function nextBatchChars(current: number, written: number, parseMs: number): number {
  if (written < current / 2) return current;
  const fitting = (written * FRAME_PARSE_MS) / Math.max(parseMs, 0.5);
  return Math.round(Math.min(MAX_FRAME_CHARS, Math.max(MIN_FRAME_CHARS, (current + fitting) / 2)));
}

/** `sink` answers the widget to write to, or null while there is none (the text then waits). */
export function createOutputBatcher(sink: () => OutputSink | null, sizing: BatchSizing = {}): OutputBatcher {
  const frames = sizing.frames ?? animationFrames;
  const now = sizing.now ?? (() => performance.now());
  let frameChars = sizing.frameChars ?? FRAME_WRITE_CHARS;
  // A queue of chunks rather than one growing text: appending and taking stay cheap at any size.
  const chunks: string[] = [];
  let head = 0;
  let offset = 0;
  let pending = 0;
  let frame: number | null = null;
  let parsing = false;
  let waitedFrames = 0;
  // Only the latest batch's confirmation counts: one from a batch given up on changes nothing.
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
    return parts.join("");
  };

  const schedule = () => {
    if (frame !== null || pending === 0) return;
    frame = frames.request(onFrame);
  };

  const onFrame = () => {
    frame = null;
    if (pending === 0) return;
    const target = sink();
    // Without a widget the text waits for one; while the last batch is still being parsed, the next frame tries.
    if (!target) return;
    if (parsing && ++waitedFrames < PARSE_WAIT_FRAMES) {
      schedule();
      return;
    }
    const batch = take(frameChars);
    const written = { parsed: false };
    current = written;
    parsing = true;
    waitedFrames = 0;
    // The widget parses on a task of its own, maybe behind other work: an empty write just
    // before the batch marks when the parse begins, so only the parse itself is timed.
    let startedAt = now();
    target.write("", () => (startedAt = now()));
    const pieces = slices(batch);
    pieces.forEach((piece, index) => {
      if (index < pieces.length - 1) return target.write(piece);
      target.write(piece, () => {
        if (written.parsed) return;
        written.parsed = true;
        if (current !== written) return;
        parsing = false;
        if (sizing.frameChars === undefined) frameChars = nextBatchChars(frameChars, batch.length, now() - startedAt);
      });
    });
    schedule();
  };

  return {
    push(text) {
      if (text === "") return;
      chunks.push(text);
      pending += text.length;
      schedule();
    },
    kick() {
      parsing = false;
      current = null;
      schedule();
    },
    get pendingChars() {
      return pending;
    },
    pause() {
      if (frame !== null) frames.cancel(frame);
      frame = null;
    },
  };
}

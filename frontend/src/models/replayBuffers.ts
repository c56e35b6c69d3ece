// Bounded text kept per terminal session (and per task) so that a pane opened
// later can replay what it missed. Buffers are mutated in place: output is the
// hottest path and nothing renders from them.

export const PER_BUFFER_BYTES = 2_000_000; // 10,000 scrollback lines of 200 bytes
export const TRIM_TARGET_BYTES = 1_500_000;
export const SESSION_CAP = 50;
export const TOTAL_BYTES = (SESSION_CAP + 2) * PER_BUFFER_BYTES;

/** The chunks that make up the last `chars` characters of a text kept as `chunks`, the first one cut to fit. */
export function lastChunks(chunks: readonly string[], chars: number): string[] {
  const taken: string[] = [];
  for (let i = chunks.length - 1, left = chars; i >= 0 && left > 0; i--) {
    const chunk = chunks[i]!;
    taken.push(chunk.length <= left ? chunk : chunk.slice(chunk.length - left));
    left -= Math.min(left, chunk.length);
  }
  return taken.reverse();
}

/**
 * One owner's or session's kept output: the chunks as they arrived, never joined,
 * so appending and trimming stay cheap at megabytes. The cap drops whole chunks
 * from the front and cuts into one only when it alone passes the cap.
 */
export class ReplayBuffer {
  private texts: string[] = [];
  private sizes: number[] = [];
  private head = 0;
  /** Characters (UTF-16 code units) held. */
  chars = 0;
  byteLength = 0;
  lastAppendedAt = 0;
  totalCharsAppended = 0;

  /** The kept text in order, a chunk at a time: what a pane replays through its batcher. */
  chunks(): string[] {
    return this.texts.slice(this.head);
  }

  /** The whole kept text as one string, for a consumer that truly needs one. */
  get data(): string {
    return this.chunks().join("");
  }

  /** The chunks of the last `chars` characters held (all of them when fewer are held). */
  tail(chars: number): string[] {
    return lastChunks(this.chunks(), chars);
  }

  /** The first `chars` characters held, as one string. */
  start(chars: number): string {
    const taken: string[] = [];
    let left = chars;
    for (let i = this.head; i < this.texts.length && left > 0; i++) {
      const text = this.texts[i]!;
      taken.push(text.length <= left ? text : text.slice(0, left));
      left -= Math.min(left, text.length);
    }
    return taken.join("");
  }

  add(text: string, bytes: number, at: "start" | "end"): void {
    if (at === "end") {
      this.texts.push(text);
      this.sizes.push(bytes);
    } else if (this.head > 0) {
      this.head -= 1;
      this.texts[this.head] = text;
      this.sizes[this.head] = bytes;
    } else {
      this.texts.unshift(text);
      this.sizes.unshift(bytes);
    }
    this.chars += text.length;
    this.byteLength += bytes;
    this.totalCharsAppended += text.length;
  }

  /** Drops the oldest text until about `target` bytes are left. */
  trimTo(target: number, cap: number): void {
    while (this.texts.length - this.head > 1 && this.byteLength - this.sizes[this.head]! >= target) this.dropHead();
    // Only a chunk that alone keeps the buffer past its cap is cut into.
    if (this.byteLength > cap) this.cutHead(this.byteLength - target);
    if (this.head > 1024 && this.head * 2 > this.texts.length) {
      this.texts.splice(0, this.head);
      this.sizes.splice(0, this.head);
      this.head = 0;
    }
  }

  private dropHead(): void {
    this.chars -= this.texts[this.head]!.length;
    this.byteLength -= this.sizes[this.head]!;
    this.texts[this.head] = "";
    this.head += 1;
  }

  private cutHead(excessBytes: number): void {
    const text = this.texts[this.head]!;
    const bytesPerChar = this.sizes[this.head]! / text.length;
    let cut = Math.min(text.length - 1, Math.ceil(excessBytes / bytesPerChar));
    // Never start the kept text inside a surrogate pair.
    const first = text.charCodeAt(cut);
    if (first >= 0xdc00 && first <= 0xdfff && cut + 1 < text.length) cut += 1;
    // Counting what goes rather than what stays: the smaller part of the text.
    const goes = utf8ByteLength(text.slice(0, cut));
    this.texts[this.head] = text.slice(cut);
    this.sizes[this.head] -= goes;
    this.chars -= cut;
    this.byteLength -= goes;
  }
}

const NON_ASCII = /[^\x00-\x7f]/;

/** UTF-8 size of a text, counted per code unit so no encoder runs on the hot path. */
export function utf8ByteLength(text: string): number {
  // Most terminal output is plain ASCII, which the regular expression engine finds far quicker than a loop.
  if (!NON_ASCII.test(text)) return text.length;
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code < 0x80) bytes += 1;
    else if (code < 0x800) bytes += 2;
    else if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i += 1;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}

export interface ReplayLimits {
  perBuffer: number;
  trimTarget: number;
  total: number;
}

const DEFAULT_LIMITS: ReplayLimits = { perBuffer: PER_BUFFER_BYTES, trimTarget: TRIM_TARGET_BYTES, total: TOTAL_BYTES };

type Kind = "owner" | "session";

/** The task (owner) buffers and the session buffers under one byte budget. */
export class ReplayBook {
  readonly owners = new Map<string, ReplayBuffer>();
  readonly sessions = new Map<string, ReplayBuffer>();
  bytes = 0;
  tick = 0;

  constructor(private readonly limits: ReplayLimits = DEFAULT_LIMITS) {}

  append(kind: Kind, key: string, text: string): void {
    this.grow(kind, key, text, "end");
  }

  /** Puts text before what the buffer holds: output the page missed before it started listening. */
  prepend(kind: Kind, key: string, text: string): void {
    this.grow(kind, key, text, "start");
  }

  clear(kind: Kind, key: string): void {
    const map = this.map(kind);
    const buffer = map.get(key);
    if (!buffer) return;
    this.bytes -= buffer.byteLength;
    map.delete(key);
  }

  get(kind: Kind, key: string): ReplayBuffer | undefined {
    return this.map(kind).get(key);
  }

  reset(): void {
    this.owners.clear();
    this.sessions.clear();
    this.bytes = 0;
    this.tick = 0;
  }

  private grow(kind: Kind, key: string, text: string, at: "start" | "end"): void {
    if (text === "") return;
    const map = this.map(kind);
    let buffer = map.get(key);
    if (!buffer) map.set(key, (buffer = new ReplayBuffer()));
    const before = buffer.byteLength;
    buffer.add(text, this.sizeOf(text), at);
    if (buffer.byteLength > this.limits.perBuffer) buffer.trimTo(this.limits.trimTarget, this.limits.perBuffer);
    this.bytes += buffer.byteLength - before;
    this.tick += 1;
    buffer.lastAppendedAt = this.tick;
    if (this.bytes > this.limits.total) this.evictOthers(buffer);
  }

  // The same text goes to a session's buffer and its owner's, one after the other: counted once.
  private lastSized = { text: "", bytes: 0 };

  private sizeOf(text: string): number {
    if (this.lastSized.text !== text) this.lastSized = { text, bytes: utf8ByteLength(text) };
    return this.lastSized.bytes;
  }

  private map(kind: Kind): Map<string, ReplayBuffer> {
    return kind === "owner" ? this.owners : this.sessions;
  }

  /** Drops the least recently written buffers, never the one just written, until within budget. */
  private evictOthers(written: ReplayBuffer): void {
    const others: [Kind, string, ReplayBuffer][] = [];
    for (const [key, buffer] of this.owners) if (buffer !== written) others.push(["owner", key, buffer]);
    for (const [key, buffer] of this.sessions) if (buffer !== written) others.push(["session", key, buffer]);
    others.sort((a, b) => a[2].lastAppendedAt - b[2].lastAppendedAt);
    for (const [kind, key] of others) {
      if (this.bytes <= this.limits.total) break;
      this.clear(kind, key);
    }
  }
}

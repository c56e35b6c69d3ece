// Bounded text kept per terminal session (and per task) so that a pane opened
// later can replay what it missed. Buffers are mutated in place: output is the
// hottest path and nothing renders from them.

export const PER_BUFFER_BYTES = 2_000_000; // 10,000 scrollback lines of 200 bytes
export const TRIM_TARGET_BYTES = 1_500_000;
export const SESSION_CAP = 50;
export const TOTAL_BYTES = (SESSION_CAP + 2) * PER_BUFFER_BYTES;

export interface ReplayBuffer {
  data: string;
  byteLength: number;
  lastAppendedAt: number;
  totalCharsAppended: number;
}

/** UTF-8 size of a text, counted per code unit so no encoder runs on the hot path. */
export function utf8ByteLength(text: string): number {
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
    if (!buffer) map.set(key, (buffer = { data: "", byteLength: 0, lastAppendedAt: 0, totalCharsAppended: 0 }));
    const before = buffer.byteLength;
    buffer.data = at === "end" ? buffer.data + text : text + buffer.data;
    buffer.byteLength += utf8ByteLength(text);
    buffer.totalCharsAppended += text.length;
    if (buffer.byteLength > this.limits.perBuffer) this.trim(buffer);
    this.bytes += buffer.byteLength - before;
    this.tick += 1;
    buffer.lastAppendedAt = this.tick;
    if (this.bytes > this.limits.total) this.evictOthers(buffer);
  }

  private map(kind: Kind): Map<string, ReplayBuffer> {
    return kind === "owner" ? this.owners : this.sessions;
  }

  private trim(buffer: ReplayBuffer): void {
    const bytesPerChar = buffer.byteLength / buffer.data.length;
    const keep = Math.max(1, Math.floor(this.limits.trimTarget / bytesPerChar));
    let start = Math.max(0, buffer.data.length - keep);
    // Never start the kept tail inside a surrogate pair.
    const first = buffer.data.charCodeAt(start);
    if (first >= 0xdc00 && first <= 0xdfff && start + 1 < buffer.data.length) start += 1;
    // Counting what goes rather than what stays: a quarter of the text instead of three quarters.
    buffer.byteLength -= utf8ByteLength(buffer.data.slice(0, start));
    buffer.data = buffer.data.slice(start);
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

// Every byte of terminal output comes out, once and in order, however it is cut up:
// decoded per session, kept in capped chunk lists, replayed to a pane that binds late.
import { describe, expect, it } from "vitest";
import { sharedStretch } from "./agentReplay";
import { DECODE_SLICE_CHARS, SessionDecoders, decodeInSlices } from "./ptyDecoding";
import { ReplayBook, utf8ByteLength } from "../models/replayBuffers";

const base64 = (bytes: number[]) => btoa(bytes.map((byte) => String.fromCharCode(byte)).join(""));
const utf8 = (text: string) => [...new TextEncoder().encode(text)];
/** What one decoder given all of a session's bytes at once makes of them. */
const whole = (bytes: number[]) => new TextDecoder().decode(new Uint8Array(bytes));

type Chunk = [session: string, bytes: number[]];

describe("decoding per session", () => {
  const mixed = utf8("a€😀é\r\n\u001b[32mok\u001b[0m");
  it.each<[string, Chunk[]]>([
    ["a character split at every byte", mixed.map((byte) => ["s1", [byte]])],
    [
      "plain ASCII after a split character completes it",
      [
        ["s1", [0xe2, 0x82]],
        ["s1", [0xac]],
        ["s1", utf8("AB")],
      ],
    ],
    [
      "plain ASCII after a cut-off character shows the cut as a replacement first",
      [
        ["s1", [0x41, 0xe2, 0x82]],
        ["s1", utf8("BC")],
        ["s1", utf8("D")],
      ],
    ],
    [
      "a stray continuation byte",
      [
        ["s1", utf8("x")],
        ["s1", [0x80]],
        ["s1", utf8("y")],
      ],
    ],
    [
      "two sessions each splitting a character, interleaved",
      [
        ["s1", [0x41, 0xe2]],
        ["s2", [0xf0, 0x9f]],
        ["s1", [0x82, 0xac]],
        ["s2", [0x98, 0x80, 0x21]],
        ["s1", utf8("B")],
      ],
    ],
  ])("%s", (_case, chunks) => {
    const decoders = new SessionDecoders();
    const text = new Map<string, string>();
    for (const [session, bytes] of chunks)
      text.set(session, (text.get(session) ?? "") + decoders.decode(session, base64(bytes)));
    for (const session of new Set(chunks.map(([s]) => s))) {
      const all = chunks.filter(([s]) => s === session).flatMap(([, bytes]) => bytes);
      expect((text.get(session) ?? "") + decoders.finish(session)).toBe(whole(all));
    }
  });

  it("draws the agent CLI's tool mark with a glyph the terminal's fonts have, split across chunks or not", async () => {
    const mark = utf8("\u23FA Read(file)\r\n");
    const decoders = new SessionDecoders();
    const live = mark.map((byte) => decoders.decode("s1", base64([byte]))).join("");
    expect(live).toBe("\u25CF Read(file)\r\n");
    expect((await decodeInSlices(base64(mark), async () => {})).join("")).toBe("\u25CF Read(file)\r\n");
  });

  it("decodes a long text in slices, waiting between them, as one decoder would at once", async () => {
    // Three-byte characters, so slices of base64 end inside characters.
    const text = `${"€".repeat(DECODE_SLICE_CHARS / 2)}tail`;
    let pauses = 0;
    const chunks = await decodeInSlices(base64(utf8(text)), async () => void pauses++);
    expect(chunks.join("")).toBe(text);
    expect([chunks.length > 1, pauses]).toEqual([true, chunks.length - 1]);
  });
});

describe("replay buffers", () => {
  const limits = { perBuffer: 100, trimTarget: 60, total: 10_000 };
  const texts = (count: number, make: (i: number) => string) => Array.from({ length: count }, (_, i) => make(i));

  it.each<[string, string[]]>([
    ["many small chunks past the cap", texts(40, (i) => `line ${i}\r\n`)],
    ["one chunk larger than the cap", ["x".repeat(250), "end"]],
    ["wide characters past the cap", texts(30, (i) => `é😀${i}`)],
    ["a chunk larger than the cap after small ones", ["a", "b", "é".repeat(120)]],
  ])("%s: the newest text, whole and in order, within the cap", (_case, chunks) => {
    const book = new ReplayBook(limits);
    for (const chunk of chunks) book.append("session", "s", chunk);
    const buffer = book.get("session", "s")!;
    const all = chunks.join("");
    expect(all.endsWith(buffer.data)).toBe(true);
    expect(buffer.byteLength).toBe(utf8ByteLength(buffer.data));
    expect(buffer.byteLength).toBeLessThanOrEqual(limits.perBuffer);
    expect(buffer.byteLength).toBeGreaterThanOrEqual(limits.trimTarget - 4);
    expect([buffer.chars, buffer.totalCharsAppended]).toEqual([buffer.data.length, all.length]);
    expect(book.bytes).toBe(buffer.byteLength);
  });

  it("gives a pane bound mid-stream exactly the characters it missed, chunk by chunk", () => {
    const book = new ReplayBook(limits);
    const chunks = ["first ", "sé", "cond 😀 ", "third"];
    for (const chunk of chunks) book.append("owner", "t1", chunk);
    const buffer = book.get("owner", "t1")!;
    const all = chunks.join("");
    for (let missed = 0; missed <= all.length + 2; missed++) {
      expect(buffer.tail(missed).join("")).toBe(missed === 0 ? "" : all.slice(-missed));
    }
    expect(buffer.start(9)).toBe(all.slice(0, 9));
  });

  it("puts an agent's history larger than the cap before the live text, losing only its oldest part", () => {
    const book = new ReplayBook(limits);
    book.append("session", "s", "live now");
    const history = texts(20, (i) => `history ${i}\r\n`);
    for (const chunk of [...history].reverse()) book.prepend("session", "s", chunk);
    const kept = book.get("session", "s")!.data;
    expect(kept.endsWith(`${history.at(-1)}live now`)).toBe(true);
    expect(`${history.join("")}live now`.endsWith(kept)).toBe(true);
    expect(utf8ByteLength(kept)).toBeLessThanOrEqual(limits.perBuffer);
  });
});

describe("the stretch an agent's history and the live text share", () => {
  it.each([
    ["none", "abc", "xyz", 0],
    ["all of the live text", "earlier now", "now", 3],
    ["the start of a longer live text", "earlier no", "now and more", 2],
    ["the longest of several", "abab", "ababx", 4],
    ["text that repeats itself", "a".repeat(9000), "a".repeat(9000), 8192],
  ])("%s", (_case, history, live, shared) => {
    expect(sharedStretch(history, live)).toBe(shared);
  });
});

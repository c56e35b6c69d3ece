// Large diffs go to the parser's thread and come back whole; a thread that fails leaves them to the page.
import { afterEach, describe, expect, it } from "vitest";
import { OFF_THREAD_FROM_CHARS, parseDiffOffThread, setParserThreadFactory, type ParserThread } from "./parseOffThread";
import { scanDiff, UNPACK_SLICE_LINES, unpackDiff } from "./parseDiff";
import { parseRequestReader, type ParseAnswer, type ParseRequest } from "./parseRequests";

/** A thread that answers as the real one does, across a structured clone, one task later. */
class LoopbackThread implements ParserThread {
  readonly received: ParseRequest[] = [];
  private onMessage: ((event: MessageEvent<ParseAnswer>) => void)[] = [];
  private onError: ((event: Event) => void)[] = [];
  private readonly read = parseRequestReader();
  constructor(private readonly broken = false) {}
  postMessage(request: ParseRequest): void {
    this.received.push(structuredClone(request));
    setTimeout(() => {
      if (this.broken) return this.onError.forEach((listener) => listener(new Event("error")));
      const answer = this.read(request);
      if (answer)
        this.onMessage.forEach((listener) => listener(new MessageEvent("message", { data: structuredClone(answer) })));
    });
  }
  addEventListener(type: "message" | "error", listener: never): void {
    if (type === "message") this.onMessage.push(listener);
    else this.onError.push(listener);
  }
  terminate(): void {}
}

function bigDiff(files: number): string {
  const body = Array.from({ length: 2_000 }, (_, i) => `+${"y".repeat(60)} ${i}`).join("\n");
  return Array.from(
    { length: files },
    (_, f) => `diff --git a/f${f} b/f${f}\nnew file mode 100644\n@@ -0,0 +1,2000 @@\n${body}\n`,
  ).join("");
}

afterEach(() => setParserThreadFactory(null));

describe("parseDiffOffThread", () => {
  it("parses a small diff on the page without starting the thread", async () => {
    let started = 0;
    setParserThreadFactory(() => {
      started++;
      return new LoopbackThread();
    });
    const files = await parseDiffOffThread("diff --git a/a b/a\n@@ -1 +1 @@\n-x\n+y\n");
    expect(files).toHaveLength(1);
    expect(started).toBe(0);
  });

  it("sends a large diff to one thread, started once, and matches each answer to its request", async () => {
    const threads: LoopbackThread[] = [];
    setParserThreadFactory(() => {
      const thread = new LoopbackThread();
      threads.push(thread);
      return thread;
    });
    const first = bigDiff(3);
    const second = bigDiff(5);
    expect(first.length).toBeGreaterThan(OFF_THREAD_FROM_CHARS);
    const [a, b] = await Promise.all([parseDiffOffThread(first), parseDiffOffThread(second)]);
    expect(threads).toHaveLength(1);
    // Each text went in pieces, the pieces of the two interleaved.
    const received = threads[0]!.received;
    expect(new Set(received.map((piece) => piece.id)).size).toBe(2);
    expect(received.filter((piece) => piece.last)).toHaveLength(2);
    expect(received.length).toBeGreaterThan(2);
    expect([a.length, b.length]).toEqual([3, 5]);
    expect(b[4]).toMatchObject({ path: "f4", changeKind: "added", additions: 2_000 });
  });

  it("parses on the page when the thread fails, and for every later diff", async () => {
    let started = 0;
    setParserThreadFactory(() => {
      started++;
      return new LoopbackThread(true);
    });
    expect(await parseDiffOffThread(bigDiff(2))).toHaveLength(2);
    expect(await parseDiffOffThread(bigDiff(1))).toHaveLength(1);
    expect(started).toBe(1);
  });

  it("parses on the page when no thread can start", async () => {
    setParserThreadFactory(() => {
      throw new Error("workers are not allowed here");
    });
    expect(await parseDiffOffThread(bigDiff(2))).toHaveLength(2);
  });

  it("builds the lines of a scan a slice at a time, the same as a parse in one go", () => {
    const text = bigDiff(13);
    const steps = unpackDiff(text, structuredClone(scanDiff(text)));
    let pauses = 0;
    let step = steps.next();
    for (; !step.done; step = steps.next()) pauses++;
    expect(pauses).toBe(Math.floor((13 * 2_000) / UNPACK_SLICE_LINES));
    expect(step.value.at(-1)!.hunks[0]!.lines.at(-1)).toEqual({
      kind: "add",
      text: `${"y".repeat(60)} 1999`,
      oldLineNo: null,
      newLineNo: 2_000,
    });
  });
});

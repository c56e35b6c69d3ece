// Parses diff text on the parser's own thread once it is large enough to stall the window:
// the thread scans it, and the page builds the lines a slice per turn. The thread starts on
// the first such diff, so a page that never shows one never loads it.
import { parseDiff, unpackDiff, type PackedDiff, type ParsedFile } from "./parseDiff";
import { requestPieces, type ParseAnswer, type ParseRequest } from "./parseRequests";

/** Below this many characters parsing takes less time than the hand-over to the thread. */
export const OFF_THREAD_FROM_CHARS = 256 * 1024;

export interface ParserThread {
  postMessage(request: ParseRequest): void;
  addEventListener(type: "message", listener: (event: MessageEvent<ParseAnswer>) => void): void;
  addEventListener(type: "error", listener: (event: Event) => void): void;
  terminate(): void;
}

type ThreadFactory = () => ParserThread | null;

function startParserThread(): ParserThread | null {
  if (typeof Worker === "undefined") return null;
  return new Worker(new URL("./diffParseWorker.ts", import.meta.url), {
    type: "module",
    name: "diff-parser",
  }) as ParserThread;
}

let startThread: ThreadFactory = startParserThread;
let thread: ParserThread | null = null;
let nextId = 1;
const waiting = new Map<number, { resolve: (files: ParsedFile[]) => void; text: string }>();

/** Replaces how the thread is started (the browser-free test runner has no workers). */
export function setParserThreadFactory(factory: ThreadFactory | null): void {
  thread?.terminate();
  thread = null;
  waiting.clear();
  startThread = factory ?? startParserThread;
}

// A thread that cannot start or dies leaves its diffs to the page: slower, never lost.
function parseHereInstead(): void {
  thread?.terminate();
  thread = null;
  startThread = () => null;
  const pending = [...waiting.values()];
  waiting.clear();
  for (const { resolve, text } of pending) resolve(parseDiff(text));
}

function parserThread(): ParserThread | null {
  if (thread) return thread;
  try {
    thread = startThread();
  } catch {
    thread = null;
  }
  if (!thread) return null;
  thread.addEventListener("message", (event) => {
    const answer = event.data;
    const entry = waiting.get(answer.id);
    if (!entry) return;
    waiting.delete(answer.id);
    // The parser does not throw on any text; an answer with an error means the thread is broken.
    if ("packed" in answer) void unpackInTurns(entry.text, answer.packed).then(entry.resolve);
    else entry.resolve(parseDiff(entry.text));
  });
  thread.addEventListener("error", () => parseHereInstead());
  return thread;
}

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

async function postInTurns(worker: ParserThread, pieces: ParseRequest[]): Promise<void> {
  for (const [index, piece] of pieces.entries()) {
    if (index > 0) await nextTurn();
    // A thread that failed meanwhile has handed its diffs back to the page.
    if (thread !== worker) return;
    worker.postMessage(piece);
  }
}

async function unpackInTurns(text: string, packed: PackedDiff): Promise<ParsedFile[]> {
  const steps = unpackDiff(text, packed);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
    await nextTurn();
  }
}

export function parseDiffOffThread(text: string): Promise<ParsedFile[]> {
  if (text.length < OFF_THREAD_FROM_CHARS) return Promise.resolve(parseDiff(text));
  const worker = parserThread();
  if (!worker) return Promise.resolve(parseDiff(text));
  const id = nextId++;
  return new Promise((resolve) => {
    waiting.set(id, { resolve, text });
    void postInTurns(worker, requestPieces(id, text));
  });
}

// What an agent wrote before this page bound its session (a reload, a second
// window, a task opened after its agent started): the back end keeps each
// agent's recent output, and the page puts it in front of what it heard live.
import { replayAgentTerminal } from "../commands/api/sessions";
import { useStageRunStore } from "../stores/stageRunStore";
import { decodeInSlices } from "./ptyDecoding";
import { lastChunks, PER_BUFFER_BYTES } from "../models/replayBuffers";
import { onTaskTabReleased } from "../events/taskTabReleases";

/** Beyond this the live text is long enough that the kept history can only repeat it. */
const OVERLAP_SEARCH_CHARS = 8_192;

/**
 * How many characters at the end of `history` the start of `live` repeats, the most
 * there are up to OVERLAP_SEARCH_CHARS: a prefix-function match, one pass over each,
 * so output that repeats itself costs no more than any other.
 */
export function sharedStretch(history: string, live: string): number {
  const length = Math.min(history.length, live.length, OVERLAP_SEARCH_CHARS);
  if (length === 0) return 0;
  const pattern = live.slice(0, length);
  const fallback = new Int32Array(length);
  for (let i = 1, k = 0; i < length; i++) {
    while (k > 0 && pattern.charCodeAt(i) !== pattern.charCodeAt(k)) k = fallback[k - 1]!;
    if (pattern.charCodeAt(i) === pattern.charCodeAt(k)) k += 1;
    fallback[i] = k;
  }
  let matched = 0;
  for (let i = history.length - length; i < history.length; i++) {
    const code = history.charCodeAt(i);
    while (matched > 0 && (matched === length || pattern.charCodeAt(matched) !== code))
      matched = fallback[matched - 1]!;
    if (pattern.charCodeAt(matched) === code) matched += 1;
  }
  return matched;
}

/**
 * The part of `history` that `live` does not already hold. Live output may have
 * started arriving while the history was read, so the history can end with the
 * beginning of `live`; that shared stretch is kept once.
 */
export function missingBefore(history: string, live: string): string {
  return history.slice(0, history.length - sharedStretch(history, live));
}

/** `chunks` without their last `chars` characters. */
function withoutLast(chunks: string[], chars: number): string[] {
  const kept = [...chunks];
  for (let left = chars; left > 0 && kept.length > 0; ) {
    const last = kept.pop()!;
    if (last.length > left) kept.push(last.slice(0, last.length - left));
    left -= Math.min(left, last.length);
  }
  return kept;
}

const asked = new Map<string, Promise<void>>();

/**
 * Fetches an agent session's kept output once per page and puts it before the
 * session's buffer; every caller waits for the one fetch, so a pane binds only
 * once the history is in.
 */
export function seedAgentReplay(sessionId: string): Promise<void> {
  let seeding = asked.get(sessionId);
  if (!seeding) asked.set(sessionId, (seeding = fetchInto(sessionId)));
  return seeding;
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

async function fetchInto(sessionId: string): Promise<void> {
  let answer: unknown;
  try {
    answer = await replayAgentTerminal(sessionId);
  } catch {
    return; // an older back end or an ended session: the pane shows what arrives from now on
  }
  if (typeof answer !== "string" || answer === "") return;
  // Megabytes of history decode over several tasks, so the page goes on drawing meanwhile.
  const history = await decodeInSlices(answer, nextTask);
  const hub = useStageRunStore.getState();
  const live = hub.getSessionBuffer(sessionId)?.start(OVERLAP_SEARCH_CHARS) ?? "";
  const shared = sharedStretch(lastChunks(history, OVERLAP_SEARCH_CHARS).join(""), live);
  // Put before the live text newest first, so that a history past the cap loses its oldest part;
  // what lies further back than a full buffer's worth of characters would only be dropped again.
  const missing = lastChunks(withoutLast(history, shared), PER_BUFFER_BYTES);
  for (const chunk of missing.reverse()) hub.prependSessionOutput(sessionId, chunk);
}

/** Lets a session's history be fetched again once its kept output was dropped. */
export function forgetAgentReplay(sessionId: string): void {
  asked.delete(sessionId);
}

onTaskTabReleased(({ endedSessionId }) => {
  if (endedSessionId) forgetAgentReplay(endedSessionId);
});

/** For tests: forget which sessions were asked. */
export function resetAgentReplay(): void {
  asked.clear();
}

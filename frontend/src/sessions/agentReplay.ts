// What an agent wrote before this page bound its session (a reload, a second
// window, a task opened after its agent started): the back end keeps each
// agent's recent output, and the page puts it in front of what it heard live.
import { replayAgentTerminal } from "../commands/api/sessions";
import { useStageRunStore } from "../stores/stageRunStore";
import { base64ToBytes } from "./ptyDecoding";

/** Beyond this the live text is long enough that the kept history can only repeat it. */
const OVERLAP_SEARCH_CHARS = 8_192;

/**
 * The part of `history` that `live` does not already hold. Live output may have
 * started arriving while the history was read, so the history can end with the
 * beginning of `live`; that shared stretch is kept once.
 */
export function missingBefore(history: string, live: string): string {
  for (let shared = Math.min(history.length, live.length, OVERLAP_SEARCH_CHARS); shared > 0; shared--) {
    if (history.endsWith(live.slice(0, shared))) return history.slice(0, history.length - shared);
  }
  return history;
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

async function fetchInto(sessionId: string): Promise<void> {
  let answer: unknown;
  try {
    answer = await replayAgentTerminal(sessionId);
  } catch {
    return; // an older back end or an ended session: the pane shows what arrives from now on
  }
  if (typeof answer !== "string" || answer === "") return;
  const history = new TextDecoder().decode(base64ToBytes(answer));
  const hub = useStageRunStore.getState();
  const live = hub.getSessionBuffer(sessionId)?.data ?? "";
  hub.prependSessionOutput(sessionId, missingBefore(history, live));
}

/** For tests: forget which sessions were asked. */
export function resetAgentReplay(): void {
  asked.clear();
}

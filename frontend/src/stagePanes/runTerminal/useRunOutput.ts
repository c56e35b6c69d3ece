// Feeds the run terminal's widget: after a remount only the output it has not shown yet; for a run
// this page started, what the page itself received of it; else the session's whole history from
// the back end; then live output a frame at a time.
import type { Terminal } from "@xterm/xterm";
import { useEffect } from "react";
import { replayRunTerminal } from "../../commands/api/sessions";
import { decodeInSlices } from "../../sessions/ptyDecoding";
import { PTY_DECODED_EVENT, type PtyDecodedDetail } from "../../sessions/useSessionHub";
import { useStageRunStore } from "../../stores/stageRunStore";
import { createOutputBatcher } from "../../terminal/outputBatcher";
import { resizeSession } from "../../terminal/resizeSession";
import { terminalPool } from "../../terminal/terminalPool";

export const SIZE_AFTER_TAIL_MS = 50;

// Sessions whose history a pane already replayed, by pane: a later mount writes only the tail.
const replayed = new Map<string, string>();

export function forgetRunReplay(paneId: string): void {
  replayed.delete(paneId);
}

export function sendRunSize(paneId: string, sessionId: string, terminal: Terminal): void {
  const size = terminalPool.getLastEmittedSize(paneId) ?? { cols: terminal.cols, rows: terminal.rows };
  resizeSession(sessionId, size.cols, size.rows);
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * `startedHere`: the run was started by this page, whose session hub then holds its output from its
 * first byte. The back end's history would race that output: a chunk can reach the page before the
 * history's answer and yet be missing from it, as the history is read apart from the output's road.
 */
export function useRunOutput(
  paneId: string,
  sessionId: string | null,
  terminal: Terminal | null,
  startedHere: boolean,
): void {
  useEffect(() => {
    if (!terminal || !sessionId) return;
    let cancelled = false;
    let liveAllowed = false;
    let sizeTimer: ReturnType<typeof setTimeout> | null = null;
    const output = createOutputBatcher(() => (cancelled ? null : terminal));
    const advance = (to: number) => terminalPool.advancePaneState(paneId, to);
    const pinned = () => terminalPool.getPaneState(paneId)?.pinnedAt ?? 0;

    const onDecoded = (event: Event) => {
      const { sessionId: from, decoded } = (event as CustomEvent<PtyDecodedDetail>).detail;
      if (from !== sessionId || !liveAllowed) return;
      output.push(decoded);
      advance(pinned() + decoded.length);
    };
    window.addEventListener(PTY_DECODED_EVENT, onDecoded);

    const buffer = useStageRunStore.getState().getSessionBuffer(sessionId);
    if (startedHere && replayed.get(paneId) !== sessionId) {
      // Its screen starts empty (a restart clears it first): the hub's output of it from its start.
      advance(0);
      replayed.set(paneId, sessionId);
    }
    if ((pinned() > 0 && buffer) || replayed.get(paneId) === sessionId) {
      const missing = buffer ? Math.min(buffer.totalCharsAppended - pinned(), buffer.chars) : 0;
      if (missing > 0) for (const chunk of buffer!.tail(missing)) output.push(chunk);
      advance(buffer?.totalCharsAppended ?? pinned());
      liveAllowed = true;
      sizeTimer = setTimeout(() => sendRunSize(paneId, sessionId, terminal), SIZE_AFTER_TAIL_MS);
    } else {
      replayRunTerminal(sessionId)
        .then(async (history) => {
          if (cancelled || typeof history !== "string" || history === "") return;
          for (const chunk of await decodeInSlices(history, nextTask)) if (!cancelled) output.push(chunk);
        })
        // A history that cannot be fetched leaves the screen empty; live output still comes through.
        .catch(() => {})
        .finally(() => {
          if (cancelled) return;
          advance(useStageRunStore.getState().getSessionBuffer(sessionId)?.totalCharsAppended ?? 0);
          replayed.set(paneId, sessionId);
          liveAllowed = true;
          sendRunSize(paneId, sessionId, terminal);
        });
    }

    return () => {
      cancelled = true;
      output.pause();
      if (sizeTimer !== null) clearTimeout(sizeTimer);
      window.removeEventListener(PTY_DECODED_EVENT, onDecoded);
    };
  }, [paneId, sessionId, terminal, startedHere]);
}

// The agent of a chat or build tab: its terminal binding, the automatic first start, Resume
// (also when asked for from elsewhere) and Stop, with the starting flag and the error to show.
import type { Terminal } from "@xterm/xterm";
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { abortStage } from "../commands/api/stages";
import { displayError, isSessionNotFound } from "../commands/errors";
import { useBackendEvent } from "../events/useBackendEvent";
import { seedAgentReplay } from "../sessions/agentReplay";
import { usePtySession, type PtySession } from "../sessions/usePtySession";
import { useStageRunStore } from "../stores/stageRunStore";
import type { SessionKind } from "./sessionTexts";
import { beginStart, startUnderWay, subscribeToStarts } from "./startsUnderWay";

/** What the pane needs of its record: whether a session ever ran, and a resume asked for elsewhere. */
export interface SessionRecordView {
  lastSessionId: string | null;
  pendingResume: boolean;
}

export interface SessionOwner {
  kind: SessionKind;
  ownerId: string;
  /** The record as the store holds it now; none until the store has it. */
  record: SessionRecordView | undefined;
  /** The live session's id while the owner has one. */
  liveSessionId: string | undefined;
  /** Whether the store holds the owner's record now; false once it was removed. */
  recordExists: () => boolean;
  start: (resumeSessionId: string | null) => Promise<unknown>;
  /** The agent CLI conversation to continue, or none. */
  resolveClaudeSessionId: () => Promise<string | null>;
  clearPendingResume: () => void;
  noRecordedSessionText: string;
}

export interface SessionAgent {
  setTerminal: (terminal: Terminal | null) => void;
  pty: PtySession;
  starting: boolean;
  error: string | null;
  resume: () => Promise<void>;
  stop: () => Promise<void>;
}

const sessionIdOf = (result: unknown): string | null => {
  const id = (result as { sessionId?: unknown } | null)?.sessionId;
  return typeof id === "string" && id !== "" ? id : null;
};

const swallowEnded = (failure: unknown) => {
  if (!isSessionNotFound(failure)) throw failure;
};

export function useSessionAgent(owner: SessionOwner): SessionAgent {
  const [terminal, setTerminal] = useState<Terminal | null>(null);
  const pty = usePtySession(owner.ownerId, terminal);
  const { kind, ownerId } = owner;
  const starting = useSyncExternalStore(subscribeToStarts, () => startUnderWay(kind, ownerId) !== undefined);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef(owner);
  latest.current = owner;
  const latestPty = useRef(pty);
  latestPty.current = pty;
  const autoTried = useRef(false);

  const launch = useCallback(async (resumeSessionId: string | null) => {
    const sessionId = sessionIdOf(await latest.current.start(resumeSessionId));
    if (!sessionId) return;
    // An owner removed while its agent started keeps no agent, and no run comes back for it.
    if (!latest.current.recordExists()) await abortStage(sessionId).then(undefined, swallowEnded);
    else latestPty.current.register(sessionId, latest.current.kind);
  }, []);

  /** Runs a start unless one of the owner is under way, and shows how it failed. */
  const runStart = useCallback(async (start: () => Promise<void>, onFailure?: () => void) => {
    const running = beginStart(latest.current.kind, latest.current.ownerId, start);
    if (!running) return;
    setError(null);
    await running.catch((failure: unknown) => {
      setError(displayError(failure));
      onFailure?.();
    });
  }, []);

  // A start begun before the pane was mounted again (its tab left and come back to) ends here.
  useEffect(() => {
    startUnderWay(kind, ownerId)?.catch((failure: unknown) => setError(displayError(failure)));
  }, [kind, ownerId]);

  // The first time the record is seen: a record that never had a session starts one; one that had
  // a session waits for Resume. A failed start may be tried again when the record next changes, and
  // so may one begun before the pane was mounted again, once it has ended.
  const record = owner.record;
  const live = owner.liveSessionId !== undefined;
  useEffect(() => {
    if (!record || autoTried.current || startUnderWay(latest.current.kind, latest.current.ownerId)) return;
    autoTried.current = true;
    if (record.lastSessionId || live) return;
    void runStart(
      () => launch(null),
      () => {
        autoTried.current = false;
      },
    );
    // Only a change of the record calls for another look; `live` is read as it is then.
  }, [record, launch, runStart]);

  const resume = useCallback(
    () =>
      runStart(async () => {
        const claudeSessionId = await latest.current.resolveClaudeSessionId();
        if (!claudeSessionId) throw new Error(latest.current.noRecordedSessionText);
        await launch(claudeSessionId);
      }),
    [launch, runStart],
  );

  // The record's last session, over before this page heard it (a reload, the app started again
  // after a quit that ended it): the pane shows what that agent printed, read-only, above Resume.
  const lastSessionId = record?.lastSessionId ?? null;
  const restoredFor = useRef<string | null>(null);
  useEffect(() => {
    if (!lastSessionId || live || restoredFor.current === lastSessionId) return;
    restoredFor.current = lastSessionId;
    // A session this page followed live has its output here already; fetched again it would show twice.
    const heard = useStageRunStore.getState().getSessionBuffer(lastSessionId) !== undefined;
    void (heard ? Promise.resolve() : seedAgentReplay(lastSessionId)).then(() => {
      // How it ended the record does not say, and the pane shows no end: it is over, that is all.
      if (latest.current.liveSessionId === undefined) latestPty.current.showEnded(lastSessionId, "completed", null);
    });
  }, [lastSessionId, live]);

  // A resume asked for elsewhere (the sidebar's menu): a live session needs none.
  const pendingResume = record?.pendingResume === true;
  useEffect(() => {
    if (!pendingResume) return;
    latest.current.clearPendingResume();
    if (!live) void resume();
  }, [pendingResume, live, resume]);

  // The back end replaces an agent that could not resume its conversation (or that crashed) with a
  // fresh one of the same owner; the replacement is the one to show, to stop and to resume later.
  useBackendEvent<{ sessionId: string; taskId: string }>("pty:retrying", (replaced) => {
    // The session hub makes it the owner's live one; the pane binds its terminal and run to it.
    if (!replaced || replaced.taskId !== latest.current.ownerId || typeof replaced.sessionId !== "string") return;
    latestPty.current.register(replaced.sessionId, latest.current.kind);
  });

  const stop = useCallback(async () => {
    const liveSession = latest.current.liveSessionId;
    try {
      // The pane's own binding stops what it shows; a live session it never bound is stopped by its id.
      if (liveSession === undefined || liveSession === latestPty.current.sessionId) await latestPty.current.abort();
      else await abortStage(liveSession).then(undefined, swallowEnded);
    } catch (failure) {
      setError(displayError(failure));
    }
  }, []);

  return { setTerminal, pty, starting, error, resume, stop };
}

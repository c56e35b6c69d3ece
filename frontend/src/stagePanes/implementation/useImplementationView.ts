// Which face the implementation pane shows (the status card overview or the terminal with the intel
// column), kept per task in the session hub and moved by the live sessions the backend lists.
import { useEffect, useRef } from "react";
import { findRunningSessionForStage, findRunningStageSession } from "../../sessions/stageAgents";
import { listSessions, type PtySessionInfo } from "../../sessions/useSessionHub";
import { agentAtWork, useStageRunStore } from "../../stores/stageRunStore";
import type { PtySession } from "../../sessions/usePtySession";
import { readView, STAGE, type ImplementationView } from "./implementationModel";

export const SESSION_POLL_TRIES = 5;
export const SESSION_POLL_GAP_MS = 400;
const ENDED = new Set(["aborted", "completed", "failed"]);

const listOrNone = () => listSessions().catch((): PtySessionInfo[] => []);

/** Asks for the session list up to five times, 400 ms apart, until `find` picks one; stops when cancelled. */
async function pollFor(
  find: (sessions: PtySessionInfo[]) => PtySessionInfo | undefined,
  cancelled: () => boolean,
): Promise<PtySessionInfo | null> {
  for (let attempt = 0; attempt < SESSION_POLL_TRIES; attempt++) {
    if (attempt > 0) await new Promise((done) => setTimeout(done, SESSION_POLL_GAP_MS));
    if (cancelled()) return null;
    const found = find(await listOrNone());
    if (cancelled()) return null;
    if (found) return found;
  }
  return null;
}

export function useImplementationView(taskId: string): [ImplementationView, (view: ImplementationView) => void] {
  // A retried agent is at work as the first was: its terminal stays the view.
  const runRunning = useStageRunStore((state) => agentAtWork(state.activeStages[taskId]));
  const stored = useStageRunStore((state) => state.implementationView[taskId]);
  const hasTerminalSession = useStageRunStore((state) => state.ptySessions[taskId] !== undefined);
  const view = readView({ runRunning, stored, hasTerminalSession });
  return [view, (next) => useStageRunStore.getState().setImplementationView(taskId, next)];
}

export interface ViewFollowing {
  taskId: string;
  view: ImplementationView;
  setView: (view: ImplementationView) => void;
  pty: PtySession;
  /** A start is under way: its session is not listed yet, and the view must not fall back meanwhile. */
  starting: boolean;
  /** All phases are done and the stage awaits approval: the terminal stays as the record of the run. */
  settled: boolean;
}

/** Moves the view with the sessions: to the terminal when an agent is found running, back to the overview when none is left. */
export function useViewFollowsSessions({ taskId, view, setView, pty, starting, settled }: ViewFollowing): void {
  const latest = useRef({ pty, setView });
  latest.current = { pty, setView };

  useEffect(() => {
    if (view !== "overview") return;
    let cancelled = false;
    void pollFor(
      (sessions) => findRunningSessionForStage(sessions, taskId, STAGE),
      () => cancelled,
    ).then((found) => {
      if (!found) return;
      const hub = useStageRunStore.getState();
      hub.setPtySession(taskId, found.sessionId);
      hub.setStageExecution(taskId, {
        taskId,
        stage: STAGE,
        status: "running",
        progress: 0,
        startedAt: new Date().toISOString(),
      });
      latest.current.setView("terminal");
    });
    return () => {
      cancelled = true;
    };
  }, [view, taskId]);

  useEffect(() => {
    if (view !== "terminal" || pty.reconnected || pty.status !== "pending") return;
    let cancelled = false;
    const current = pty.sessionId;
    void pollFor(
      (sessions) => findRunningSessionForStage(sessions, taskId, STAGE, current) ?? undefined,
      () => cancelled,
    ).then((found) => {
      if (found && found.sessionId !== current && latest.current.pty.status === "pending")
        latest.current.pty.register(found.sessionId, STAGE);
    });
    return () => {
      cancelled = true;
    };
  }, [view, pty.reconnected, pty.status, pty.sessionId, taskId]);

  useEffect(() => {
    if (view !== "terminal" || settled || starting || ENDED.has(pty.status)) return;
    let cancelled = false;
    void listOrNone().then((sessions) => {
      if (cancelled || findRunningStageSession(sessions, taskId)) return;
      if (!ENDED.has(latest.current.pty.status)) latest.current.setView("overview");
    });
    return () => {
      cancelled = true;
    };
  }, [view, settled, starting, pty.status, taskId]);
}

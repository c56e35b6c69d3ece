// Ties a terminal pane to its live backend session: replays what the pane missed,
// streams new output in frame-sized batches, and sends keystrokes and sizes back.
import type { Terminal } from "@xterm/xterm";
import { useCallback, useEffect, useRef, useState } from "react";
import { ptyWrite } from "../commands/api/sessions";
import { abortStage } from "../commands/api/stages";
import { isSessionNotFound } from "../commands/errors";
import { useBackendEvent } from "../events/useBackendEvent";
import { recordBreadcrumb, reportMessage } from "../reporting/crash";
import { EXIT_STATUS, PTY_DECODED_EVENT, type PtyDecodedDetail } from "./useSessionHub";
import { useBuildStore } from "../stores/buildStore";
import { useChatStore } from "../stores/chatStore";
import { useStageRunStore, type StageRunStatus } from "../stores/stageRunStore";
import { useTaskStore } from "../stores/taskStore";
import { createInputQueue } from "../terminal/inputQueue";
import { createOutputBatcher, type OutputBatcher } from "../terminal/outputBatcher";
import { forgetSessionSize, resizeSession } from "../terminal/resizeSession";
import { terminalPool } from "../terminal/terminalPool";

export type PaneStatus = "pending" | StageRunStatus;

/** The agent CLI sets this window title when it sits idle at its prompt. */
export const IDLE_TITLE = "\u001b]0;\u2733 Claude Code\u0007";
export const IDLE_AFTER_CHARS = 10_000;
export const IDLE_QUIET_MS = 5_000;
export const ACTIVITY_CHUNK_CHARS = 20;
export const RECONNECT_SIZE_DELAY_MS = 150;
const UNWATCHED_STAGES = new Set(["implementation", "scope", "build"]);

export interface PtySession {
  sessionId: string | null;
  status: PaneStatus;
  lastExitCode: number | null;
  reconnected: boolean;
  register: (sessionId: string, stage?: string) => void;
  /** Shows a run that ended before this pane bound it, with what its session kept; nothing is bound. */
  showEnded: (sessionId: string, status: StageRunStatus, exitCode: number | null) => void;
  write: (text: string) => Promise<void>;
  resize: (cols: number, rows: number) => void;
  abort: () => Promise<void>;
  complete: () => void;
}

const writeInOrder = createInputQueue(ptyWrite);

const swallowEnded = (error: unknown) => {
  if (!isSessionNotFound(error)) throw error;
};

/** The session a pane finds live at mount, with the status it starts in. */
function liveSessionAtMount(ownerId: string): { sessionId: string; status: PaneStatus } | null {
  const hub = useStageRunStore.getState();
  const sessionId = hub.ptySessions[ownerId];
  if (!sessionId) return null;
  if (useChatStore.getState().activeChats[ownerId] || useBuildStore.getState().activeBuilds[ownerId])
    return { sessionId, status: "running" };
  const run = hub.activeStages[ownerId];
  const currentStage = useTaskStore.getState().tasks[ownerId]?.stage;
  if (run && run.status === "running" && (currentStage === undefined || run.stage === currentStage))
    return { sessionId, status: run.status };
  return null;
}

function runIsForCurrentStage(ownerId: string): boolean {
  const run = useStageRunStore.getState().activeStages[ownerId];
  if (!run) return true;
  const currentStage = useTaskStore.getState().tasks[ownerId]?.stage;
  return currentStage === undefined || run.stage === currentStage;
}

export function usePtySession(ownerId: string, terminal: Terminal | null): PtySession {
  const [initial] = useState(() => liveSessionAtMount(ownerId));
  const [sessionId, setSessionId] = useState<string | null>(initial?.sessionId ?? null);
  const [status, setStatus] = useState<PaneStatus>(initial?.status ?? "pending");
  const [lastExitCode, setLastExitCode] = useState<number | null>(null);
  const [reconnected] = useState(initial !== null);

  const bound = useRef<string | null>(sessionId);
  const widget = useRef<Terminal | null>(terminal);
  widget.current = terminal;
  const liveAllowed = useRef(initial === null);
  const output = useRef<OutputBatcher | null>(null);
  output.current ??= createOutputBatcher(() => widget.current);
  const sizeWanted = useRef(false);
  const stageOfSession = useRef<string | undefined>(useStageRunStore.getState().activeStages[ownerId]?.stage);
  const watch = useRef({ on: false, chars: 0, timer: null as ReturnType<typeof setTimeout> | null });

  // Without a widget yet the text waits for one; it is never dropped.
  const writeSoon = useCallback((text: string) => output.current!.push(text), []);

  const reportSize = useCallback(
    (id: string) => {
      const size =
        terminalPool.getLastEmittedSize(ownerId) ??
        (widget.current ? { cols: widget.current.cols, rows: widget.current.rows } : null);
      if (size) resizeSession(id, size.cols, size.rows);
    },
    [ownerId],
  );

  const stopWatch = useCallback(() => {
    if (watch.current.timer !== null) clearTimeout(watch.current.timer);
    watch.current = { on: false, chars: 0, timer: null };
  }, []);

  /** Writes what the widget has not shown of the task's output since its pane was last pinned, and pins what it has. */
  const writeMissing = useCallback(() => {
    const buffer = useStageRunStore.getState().getPtyBuffer(ownerId);
    if (!buffer) return;
    const pinnedAt = terminalPool.getPaneState(ownerId)?.pinnedAt ?? 0;
    const missing = Math.min(buffer.totalCharsAppended - pinnedAt, buffer.chars);
    if (missing > 0) for (const chunk of buffer.tail(missing)) writeSoon(chunk);
    terminalPool.advancePaneState(ownerId, buffer.totalCharsAppended);
  }, [ownerId, writeSoon]);

  const writeSessionReplay = useCallback(
    (id: string) => {
      const hub = useStageRunStore.getState();
      // The task's output starts as all the session kept, so a widget made later (its tab
      // closed and opened again) replays the session from its start.
      if (!hub.getPtyBuffer(ownerId))
        for (const chunk of hub.getSessionBuffer(id)?.chunks() ?? []) hub.appendPtyOutput(ownerId, chunk);
      // Without a widget the pane's mount replays it.
      if (widget.current) writeMissing();
      liveAllowed.current = true;
    },
    [ownerId, writeMissing],
  );

  const register = useCallback(
    (id: string, stage?: string) => {
      // The hub may have bound this very session from its start event already: its output is
      // shown, and starting its buffer anew would show it twice.
      const sameSession = bound.current === id;
      bound.current = id;
      setSessionId(id);
      setLastExitCode(null);
      stageOfSession.current = stage;
      recordBreadcrumb("terminal", "pty session registered", { stage: stage ?? "scope" });
      stopWatch();
      if (!UNWATCHED_STAGES.has(stage ?? "scope")) watch.current.on = true;
      setStatus("running");
      const hub = useStageRunStore.getState();
      hub.setPtySession(ownerId, id);
      if (!sameSession) {
        // What waits for the widget is the last session's: shown after this one's start it would
        // open the new session's screen with the old one's last lines.
        output.current!.drop();
        hub.clearPtyBuffer(ownerId);
        terminalPool.advancePaneState(ownerId, 0);
      }
      hub.setStageExecution(ownerId, {
        taskId: ownerId,
        stage: stage ?? "scope",
        status: "running",
        progress: 0,
        startedAt: new Date().toISOString(),
      });
      forgetSessionSize(id);
      if (widget.current) reportSize(id);
      else sizeWanted.current = true;
      writeSessionReplay(id);
    },
    [ownerId, reportSize, stopWatch, writeSessionReplay],
  );

  const showEnded = useCallback(
    (id: string, ended: StageRunStatus, exitCode: number | null) => {
      if (bound.current !== null) return;
      setLastExitCode(exitCode);
      setStatus(ended);
      writeSessionReplay(id);
    },
    [writeSessionReplay],
  );

  // Replay what arrived while the pane was away, once a widget is there.
  useEffect(() => {
    if (!terminal) return;
    output.current!.kick();
    writeMissing();
    liveAllowed.current = true;
    if (sizeWanted.current && bound.current) {
      sizeWanted.current = false;
      reportSize(bound.current);
    }
    if (!reconnected || !bound.current) return;
    const id = bound.current;
    const timer = setTimeout(() => reportSize(id), RECONNECT_SIZE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [terminal, ownerId, reconnected, reportSize, writeMissing]);

  // Live output of the bound session.
  useEffect(() => {
    const onDecoded = (event: Event) => {
      const { sessionId: from, decoded } = (event as CustomEvent<PtyDecodedDetail>).detail;
      if (from !== bound.current || !liveAllowed.current) return;
      // Until the pane has its widget (its code may still be loading, or the pool's widget is not
      // yet taken for this stage) the task's buffer keeps this text and the widget's arrival
      // replays it from the pin: queued here too, it would show twice, ahead of what came before
      // it, or pinned on a pooled widget that taking it for a new stage then clears.
      // A widget given to the pane a moment ago has not been given the task's buffer yet (its
      // mount replays that once it is there): what the buffer holds beyond the pin goes first, or
      // this chunk would pin past text the widget never showed.
      if (widget.current && terminalPool.getPaneState(ownerId)) {
        writeMissing();
        writeSoon(decoded);
        terminalPool.advancePaneState(ownerId, (terminalPool.getPaneState(ownerId)?.pinnedAt ?? 0) + decoded.length);
      }
      const w = watch.current;
      if (!w.on) return;
      w.chars += decoded.length;
      if (w.timer !== null && decoded.length > ACTIVITY_CHUNK_CHARS && !decoded.includes(IDLE_TITLE)) {
        clearTimeout(w.timer);
        w.timer = null;
      }
      if (decoded.includes(IDLE_TITLE) && w.chars > IDLE_AFTER_CHARS) {
        if (w.timer !== null) clearTimeout(w.timer);
        w.timer = setTimeout(() => {
          w.timer = null;
          setStatus("completed");
          void useTaskStore.getState().refresh();
        }, IDLE_QUIET_MS);
      }
    };
    window.addEventListener(PTY_DECODED_EVENT, onDecoded);
    return () => window.removeEventListener(PTY_DECODED_EVENT, onDecoded);
  }, [ownerId, writeMissing, writeSoon]);

  // Late binding, and a new session bound by the hub for the current stage.
  useEffect(
    () =>
      useStageRunStore.subscribe((state) => {
        const next = state.ptySessions[ownerId];
        if (!next || next === bound.current) return;
        const run = state.activeStages[ownerId];
        if (bound.current === null) {
          if (!runIsForCurrentStage(ownerId)) return;
          bound.current = next;
          setSessionId(next);
          setStatus(run?.status ?? "running");
          writeSessionReplay(next);
        } else if (run && (run.status === "running" || run.status === "retrying") && runIsForCurrentStage(ownerId)) {
          // A crashed agent's retry takes its place: the pane follows the new session.
          register(next, run.stage);
        }
      }),
    [ownerId, register, writeSessionReplay],
  );

  useBackendEvent<{ sessionId: string; reason: string; exitCode: number | null; stage: string }>("pty:exit", (exit) => {
    if (!exit || exit.sessionId !== bound.current) return;
    const data = { reason: exit.reason, exitCode: exit.exitCode, stage: exit.stage };
    if (exit.reason === "timedOut" || exit.reason === "crashed")
      reportMessage("terminal", "pty session terminated abnormally", "warning", data);
    else recordBreadcrumb("terminal", "pty session exited", data);
    forgetSessionSize(exit.sessionId);
    stopWatch();
    setLastExitCode(exit.exitCode ?? null);
    setStatus(EXIT_STATUS[exit.reason] ?? "completed");
  });

  useEffect(
    () => () => {
      // What still waits here was pinned as the widget's yet never reached it: the pin goes back
      // by as much, or the pane that takes the pooled widget next would pass over that text.
      const unwritten = output.current!.pendingChars;
      output.current!.pause();
      const pinnedAt = terminalPool.getPaneState(ownerId)?.pinnedAt;
      if (unwritten > 0 && pinnedAt !== undefined)
        terminalPool.advancePaneState(ownerId, Math.max(0, pinnedAt - unwritten));
      stopWatch();
    },
    [ownerId, stopWatch],
  );

  const write = useCallback(async (text: string) => {
    if (!bound.current) return;
    await writeInOrder(bound.current, text).then(undefined, swallowEnded);
  }, []);

  const resize = useCallback((cols: number, rows: number) => {
    if (bound.current) resizeSession(bound.current, cols, rows);
  }, []);

  const abort = useCallback(async () => {
    if (!bound.current) return;
    await abortStage(bound.current).then(undefined, swallowEnded);
    setStatus("aborted");
    const hub = useStageRunStore.getState();
    const run = hub.activeStages[ownerId];
    if (run) hub.setStageExecution(ownerId, { ...run, status: "aborted" });
  }, [ownerId]);

  const complete = useCallback(() => {
    setStatus("completed");
    void useTaskStore.getState().refresh();
  }, []);

  return { sessionId, status, lastExitCode, reconnected, register, showEnded, write, resize, abort, complete };
}

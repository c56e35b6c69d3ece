// The window's one picture of live agent sessions: turns terminal, stage, chat,
// build and context events into store updates. Mounted once by the root.
import { useEffect } from "react";
import { listContextReadings, listPtySessions } from "../commands/api/sessions";
import { useBackendEvent } from "../events/useBackendEvent";
import { useAppStore } from "../stores/appStore";
import { useBuildStore } from "../stores/buildStore";
import { useChatStore, type ChatInsight } from "../stores/chatStore";
import { useContextReadingStore, type ContextReadingEvent } from "../stores/contextReadingStore";
import { useRunTerminalStore } from "../stores/runTerminalStore";
import { useStageRunStore, type StageRunStatus } from "../stores/stageRunStore";
import { terminalPool } from "../terminal/terminalPool";
import { forgetAgentReplay, seedAgentReplay } from "./agentReplay";
import { SessionDecoders } from "./ptyDecoding";

export const PTY_DECODED_EVENT = "korvane:pty-decoded";

export interface PtyDecodedDetail {
  sessionId: string;
  decoded: string;
}

export interface PtySessionInfo {
  sessionId: string;
  taskId: string;
  stage: string;
  status: string;
  command?: string | null;
  claudeSessionUuid?: string | null;
}

interface PtyExit {
  sessionId: string;
  taskId: string;
  stage: string;
  reason: string;
  exitCode: number | null;
}

export const EXIT_STATUS: Record<string, StageRunStatus> = {
  completed: "completed",
  aborted: "aborted",
  timedOut: "failed",
  crashed: "failed",
};

export async function listSessions(): Promise<PtySessionInfo[]> {
  const listed = await listPtySessions();
  return Array.isArray(listed) ? (listed as PtySessionInfo[]) : [];
}

/** A pane that mounts after this binding replays its owner's buffer: it starts with what the session kept. */
function seedOwnerBuffer({ taskId, sessionId }: { taskId: string; sessionId: string }): void {
  const hub = useStageRunStore.getState();
  const kept = hub.getSessionBuffer(sessionId);
  if (kept && !hub.getPtyBuffer(taskId)) for (const chunk of kept.chunks()) hub.appendPtyOutput(taskId, chunk);
}

function bindListedSession(info: PtySessionInfo): void {
  const hub = useStageRunStore.getState();
  // A chat's or build's pane replays as a stage's does.
  if (info.stage !== "run") seedOwnerBuffer(info);
  if (info.stage === "chat") {
    hub.setPtySession(info.taskId, info.sessionId);
    if (!useChatStore.getState().activeChats[info.taskId])
      useChatStore.getState().adoptListedSession(info.taskId, info.sessionId);
  } else if (info.stage === "build") {
    hub.setPtySession(info.taskId, info.sessionId);
    if (!useBuildStore.getState().activeBuilds[info.taskId])
      useBuildStore.getState().adoptListedSession(info.taskId, info.sessionId);
  } else if (info.stage === "run") {
    if (!useRunTerminalStore.getState().terminals[info.taskId])
      useRunTerminalStore.getState().attach(info.taskId, info.sessionId, info.command ?? "");
  } else {
    hub.setPtySession(info.taskId, info.sessionId);
    if (!hub.activeStages[info.taskId]) {
      hub.setStageExecution(info.taskId, {
        taskId: info.taskId,
        stage: info.stage,
        status: "running",
        progress: 0,
        startedAt: new Date().toISOString(),
      });
    }
  }
}

async function markEndedRunTerminals(): Promise<void> {
  const running = new Set((await listSessions()).filter((s) => s.status === "running").map((s) => s.sessionId));
  const runs = useRunTerminalStore.getState();
  for (const [taskId, terminal] of Object.entries(runs.terminals))
    if (!running.has(terminal.sessionId)) runs.markExited(taskId);
}

/** One decoder per session, shared by every mount of the hub in this window. */
const decoders = new SessionDecoders();

export function handlePtyOutput(sessionId: string, data: string): void {
  const decoded = decoders.decode(sessionId, data);
  if (decoded === "") return;
  window.dispatchEvent(new CustomEvent<PtyDecodedDetail>(PTY_DECODED_EVENT, { detail: { sessionId, decoded } }));
  const hub = useStageRunStore.getState();
  hub.appendSessionOutput(sessionId, decoded);
  const owner = hub.getTaskIdForSession(sessionId);
  if (owner !== undefined) hub.appendPtyOutput(owner, decoded);
}

export function handlePtyExit(exit: PtyExit): void {
  decoders.finish(exit.sessionId);
  if (exit.stage === "run") {
    useRunTerminalStore.getState().markExited(exit.taskId);
    return;
  }
  if (exit.stage === "chat") {
    const chat = useChatStore.getState().findChatBySession(exit.sessionId);
    if (chat) useChatStore.getState().markSessionEnded(chat.chatId);
  } else if (exit.stage === "build") {
    const build = useBuildStore.getState().findBuildBySession(exit.sessionId);
    if (build) useBuildStore.getState().markSessionEnded(build.buildId);
  }
  // A chat's or build's agent has its run too (its pane records one): it ends with the session,
  // or the window title would count the agent as running for good.
  const hub = useStageRunStore.getState();
  const taskId = hub.getTaskIdForSession(exit.sessionId);
  if (taskId === undefined) {
    forgetEndedOutput(exit);
    return;
  }
  const execution = hub.activeStages[taskId];
  const status = EXIT_STATUS[exit.reason];
  if (execution && status) hub.setStageExecution(taskId, { ...execution, status });
  if (!useAppStore.getState().openTabs.some((tab) => tab.id === taskId)) forgetEndedOutput(exit, taskId);
}

/**
 * An ended agent's output kept for replay, once no open tab shows it: a task tab opened later
 * shows an ended run as one closed after its end does. A chat's or build's stays with its record.
 */
function forgetEndedOutput(exit: PtyExit, taskId?: string): void {
  if (exit.stage === "chat" || exit.stage === "build") return;
  forgetAgentReplay(exit.sessionId);
  // A task's tie names this very session: the exit's task is found through it.
  if (taskId !== undefined) useStageRunStore.getState().forgetTaskSessionOutput(taskId);
  else useStageRunStore.getState().clearSessionBuffer(exit.sessionId);
}

/**
 * Ties an owner to a session that takes the place of its last one (a start, a crashed agent's
 * retry, a fresh agent in place of a refused resume): the last session's screen and kept output go
 * first, so the new agent draws on a clean screen and a pane that mounts later replays nothing of
 * the dead one's. A retry's screen is scrolled into the scrollback instead of wiped: the dead
 * agent's last words say why it was replaced. Done before the tie, which a mounted pane follows at
 * once.
 */
function bindSuccessor(taskId: string, sessionId: string, replaced: "started" | "retried" = "started"): void {
  const hub = useStageRunStore.getState();
  const previous = hub.getPtySession(taskId);
  if (previous !== undefined && previous !== sessionId) {
    if (replaced === "retried") terminalPool.startAfresh(taskId);
    else terminalPool.resetScrollback(taskId);
    hub.clearPtyBuffer(taskId);
  }
  // The agent may have spoken before this event came: that reached only its session's buffer, and
  // a pane that mounts bound to this session replays the task's.
  seedOwnerBuffer({ taskId, sessionId });
  hub.setPtySession(taskId, sessionId);
}

export function handleStageStarted({
  taskId,
  sessionId,
  stage,
}: {
  taskId: string;
  sessionId: string;
  stage: string;
}): void {
  const hub = useStageRunStore.getState();
  bindSuccessor(taskId, sessionId);
  hub.setStageExecution(taskId, { taskId, stage, status: "running", progress: 0, startedAt: new Date().toISOString() });
  if (stage === "implementation") hub.setImplementationView(taskId, "terminal");
  markEndedRunTerminals().catch(() => {});
}

export function useSessionHub(): void {
  useEffect(() => {
    listSessions().then(
      (sessions) =>
        sessions
          .filter((s) => s.status === "running")
          // A run terminal has its own replay; an agent's kept output is fetched before its pane binds.
          .forEach((s) =>
            s.stage === "run"
              ? bindListedSession(s)
              : void seedAgentReplay(s.sessionId).then(() => bindListedSession(s)),
          ),
      () => {},
    );
    listContextReadings().then(
      (readings) => useContextReadingStore.getState().hydrate(readings as Record<string, ContextReadingEvent>),
      () => {},
    );
  }, []);

  useBackendEvent<{ sessionId: string; data: string }>("pty:output", (p) => p && handlePtyOutput(p.sessionId, p.data));
  useBackendEvent<PtyExit>("pty:exit", (p) => p && handlePtyExit(p));
  useBackendEvent<{ sessionId: string; taskId: string; retryCount: number }>("pty:retrying", (p) => {
    if (!p) return;
    const hub = useStageRunStore.getState();
    bindSuccessor(p.taskId, p.sessionId, "retried");
    // A chat's or build's agent replaced by a fresh one lives on under its owner, tab open or not,
    // so Stop and the sidebar's live mark follow the new session.
    if (useChatStore.getState().chats[p.taskId]) useChatStore.getState().attachSession(p.taskId, p.sessionId);
    if (useBuildStore.getState().builds[p.taskId]) useBuildStore.getState().attachSession(p.taskId, p.sessionId);
    const execution = hub.activeStages[p.taskId];
    if (execution) hub.setStageExecution(p.taskId, { ...execution, status: "retrying", retryAttempt: p.retryCount });
  });
  useBackendEvent<{ taskId: string; sessionId: string; stage: string }>(
    "korvane:stage-started",
    (p) => p && handleStageStarted(p),
  );
  useBackendEvent<{ chatId: string; sessionId: string }>(
    "korvane:chat-started",
    (p) => p && useChatStore.getState().attachSession(p.chatId, p.sessionId),
  );
  useBackendEvent<{ buildId: string; sessionId: string }>(
    "korvane:build-started",
    (p) => p && useBuildStore.getState().attachSession(p.buildId, p.sessionId),
  );
  useBackendEvent<{ chatId: string; title: string }>("korvane:chat-title-changed", (p) => {
    const chat = p && useChatStore.getState().chats[p.chatId];
    if (!chat || chat.userRenamed || chat.title === p.title) return;
    useChatStore.getState().setChatTitle(p.chatId, p.title);
    useAppStore.getState().renameTab(p.chatId, p.title);
  });
  useBackendEvent<{ buildId: string; title: string }>("korvane:build-title-changed", (p) => {
    const build = p && useBuildStore.getState().builds[p.buildId];
    if (!build || build.userRenamed || build.title === p.title) return;
    useBuildStore.getState().setBuildTitle(p.buildId, p.title);
    useAppStore.getState().renameTab(build.tabId, p.title);
  });
  useBackendEvent<{ buildId: string; status: string }>(
    "korvane:build-status-changed",
    (p) => p && useBuildStore.getState().setStatus(p.buildId, p.status),
  );
  useBackendEvent<{ chatId: string; insight: ChatInsight }>(
    "korvane:chat-insight-recorded",
    (p) => p && useChatStore.getState().appendInsight(p.chatId, p.insight),
  );
  useBackendEvent<{ ownerKind: string; ownerId: string; stage: string | null; claudeSessionUuid: string }>(
    "context:session",
    (p) => p && useContextReadingStore.getState().applySessionStarted(p),
  );
  useBackendEvent<ContextReadingEvent>(
    "context:reading",
    (p) => p && useContextReadingStore.getState().applyReading(p),
  );
}

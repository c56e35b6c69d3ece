// The session hub and its stores, fed through the real bridge as the backend feeds them.
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import { useBuildStore } from "../stores/buildStore";
import { UNTITLED_CHAT, useChatStore } from "../stores/chatStore";
import { selectGauge, selectNudge, useContextReadingStore } from "../stores/contextReadingStore";
import { useRunTerminalStore } from "../stores/runTerminalStore";
import { useSessionStore } from "../stores/sessionStore";
import { useStageRunStore } from "../stores/stageRunStore";
import { FakeShell } from "../test/fakeShell";
import { resetAgentReplay, seedAgentReplay } from "./agentReplay";
import { ReplayBook, PER_BUFFER_BYTES, TRIM_TARGET_BYTES, utf8ByteLength } from "../models/replayBuffers";
import { PTY_DECODED_EVENT, useSessionHub, type PtyDecodedDetail } from "./useSessionHub";

const bytes64 = (...values: number[]) => btoa(String.fromCharCode(...values));
const text64 = (text: string) => bytes64(...new TextEncoder().encode(text));

let shell: FakeShell;
let listing: unknown[];
let decoded: PtyDecodedDetail[];
const onDecoded = (event: Event) => decoded.push((event as CustomEvent<PtyDecodedDetail>).detail);

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  listing = [];
  decoded = [];
  shell.on("list_pty_sessions", () => listing);
  shell.on("list_context_readings", () => ({}));
  for (const cmd of [
    "create_chat",
    "create_build",
    "set_chat_session",
    "append_chat_insight",
    "update_chat_title",
    "set_build_session",
    "set_build_status",
    "update_build_title",
  ])
    shell.on(cmd, () => null);
  window.addEventListener(PTY_DECODED_EVENT, onDecoded);
});

afterEach(async () => {
  cleanup();
  await shell.drain();
  window.removeEventListener(PTY_DECODED_EVENT, onDecoded);
  for (const store of [
    useStageRunStore,
    useChatStore,
    useBuildStore,
    useContextReadingStore,
    useRunTerminalStore,
    useSessionStore,
  ])
    store.getState().reset();
  useAppStore.setState({ openTabs: [] });
  FakeShell.uninstall();
});

async function mountHub() {
  function Root() {
    useSessionHub();
    return null;
  }
  render(<Root />);
  await shell.quiet();
}

async function emit(...events: [string, unknown][]) {
  act(() => {
    for (const [name, payload] of events) shell.emit(name, payload);
  });
  await shell.quiet();
}

describe("terminal output", () => {
  it("decodes a character split across chunks once, per session, even when sessions interleave", async () => {
    await mountHub();
    useStageRunStore.getState().setPtySession("task-a", "s1");
    const euro = [0xe2, 0x82, 0xac];
    const snowman = [0xe2, 0x98, 0x83];
    await emit(
      ["pty:output", { sessionId: "s1", data: bytes64(0x41, euro[0], euro[1]) }],
      ["pty:output", { sessionId: "s2", data: bytes64(snowman[0]) }],
      ["pty:output", { sessionId: "s1", data: bytes64(euro[2], 0x42) }],
      ["pty:output", { sessionId: "s2", data: bytes64(snowman[1], snowman[2]) }],
    );
    expect(decoded).toEqual([
      { sessionId: "s1", decoded: "A" },
      { sessionId: "s1", decoded: "€B" },
      { sessionId: "s2", decoded: "☃" },
    ]);
    const hub = useStageRunStore.getState();
    expect(hub.getSessionBuffer("s1")?.data).toBe("A€B");
    expect(hub.getSessionBuffer("s2")?.data).toBe("☃");
    expect(hub.getPtyBuffer("task-a")).toMatchObject({ data: "A€B", byteLength: 5, totalCharsAppended: 3 });
  });

  it("keeps output of a session that no owner is bound to, for a later pane", async () => {
    await mountHub();
    await emit(["pty:output", { sessionId: "loose", data: text64("hello") }]);
    expect(useStageRunStore.getState().getSessionBuffer("loose")?.data).toBe("hello");
    expect(useStageRunStore.getState().replay.owners.size).toBe(0);
  });
});

describe("replay buffers", () => {
  it.each([
    ["ascii", 5],
    ["é", 2],
    ["€", 3],
    ["😀", 4],
    ["a😀é€", 10],
    ["\ud800", 3],
  ])("%j is %i bytes", (text, size) => {
    expect(utf8ByteLength(text)).toBe(size);
    if (!text.includes("\ud800")) expect(size).toBe(new TextEncoder().encode(text).length);
  });

  it("keeps a tail of 1.5 MB worth of characters when one buffer passes 2 MB", () => {
    const book = new ReplayBook();
    book.append("session", "s", "x".repeat(PER_BUFFER_BYTES));
    book.append("session", "s", "é".repeat(10));
    const ascii = book.get("session", "s")!;
    expect(ascii.data.endsWith("é".repeat(10))).toBe(true);
    expect(ascii.byteLength).toBe(utf8ByteLength(ascii.data));
    expect(ascii.byteLength).toBeLessThanOrEqual(TRIM_TARGET_BYTES + 10);
    expect(ascii.totalCharsAppended).toBe(PER_BUFFER_BYTES + 10);
    expect(book.bytes).toBe(ascii.byteLength);
    book.append("session", "wide", "é".repeat(PER_BUFFER_BYTES / 2 + 1));
    expect(book.get("session", "wide")!.data.length).toBe(TRIM_TARGET_BYTES / 2);
  });

  it("drops the least recently written other buffers until the total is within budget, never the one just written", () => {
    const book = new ReplayBook({ perBuffer: 100, trimTarget: 75, total: 250 });
    book.append("owner", "old", "a".repeat(80));
    book.append("session", "mid", "b".repeat(80));
    book.append("owner", "new", "c".repeat(80));
    book.append("session", "mid", "b");
    expect(book.bytes).toBe(241);
    book.append("owner", "big", "d".repeat(95));
    expect([...book.owners.keys()]).toEqual(["big"]);
    expect([...book.sessions.keys()]).toEqual(["mid"]);
    expect(book.bytes).toBe(95 + 81);
    book.append("session", "huge", "e".repeat(99));
    expect(book.get("session", "huge")?.byteLength).toBe(99);
    expect(book.bytes).toBeLessThanOrEqual(250);
    book.clear("session", "huge");
    expect(book.bytes).toBe(
      [...book.owners.values(), ...book.sessions.values()].reduce((sum, b) => sum + b.byteLength, 0),
    );
  });
});

describe("stage runs", () => {
  const started = (sessionId: string) =>
    ["korvane:stage-started", { taskId: "t1", sessionId, stage: "implementation" }] as [string, unknown];

  it.each([
    ["completed", "completed"],
    ["aborted", "aborted"],
    ["timedOut", "failed"],
    ["crashed", "failed"],
  ])("an exit with reason %s marks the run %s", async (reason, status) => {
    await mountHub();
    await emit(started("s1"));
    await emit(["pty:exit", { sessionId: "s1", taskId: "t1", stage: "implementation", reason, exitCode: 1 }]);
    expect(useStageRunStore.getState().activeStages.t1.status).toBe(status);
  });

  it.each([
    ["open", "first"],
    ["closed", undefined],
  ])("an ended agent's output stays for replay only while its task's tab is %s", async (tab, kept) => {
    if (tab === "open") useAppStore.setState({ openTabs: [{ id: "t1", title: "T1", type: "task" }] });
    await mountHub();
    await emit(started("s1"), ["pty:output", { sessionId: "s1", data: text64("first") }]);
    await emit([
      "pty:exit",
      { sessionId: "s1", taskId: "t1", stage: "implementation", reason: "completed", exitCode: 0 },
    ]);
    const hub = useStageRunStore.getState();
    expect([hub.getPtyBuffer("t1")?.data, hub.getSessionBuffer("s1")?.data, hub.ptySessions.t1]).toEqual(
      kept ? [kept, kept, "s1"] : [undefined, undefined, undefined],
    );
    expect(hub.activeStages.t1.status).toBe("completed");
  });

  it("lets go of an ended session no task owns, and keeps a chat's", async () => {
    await mountHub();
    await emit(
      ["pty:output", { sessionId: "groomer", data: text64("groomed") }],
      ["pty:output", { sessionId: "chat-session", data: text64("talked") }],
    );
    await emit(
      ["pty:exit", { sessionId: "groomer", taskId: "", stage: "backlog-groomer", reason: "completed", exitCode: 0 }],
      ["pty:exit", { sessionId: "chat-session", taskId: "", stage: "chat", reason: "completed", exitCode: 0 }],
    );
    const hub = useStageRunStore.getState();
    expect(hub.getSessionBuffer("groomer")).toBeUndefined();
    expect(hub.getSessionBuffer("chat-session")?.data).toBe("talked");
  });

  it("starts a run on stage-started, and clears old output only when the session changes", async () => {
    await mountHub();
    await emit(started("s1"), ["pty:output", { sessionId: "s1", data: text64("first") }]);
    const hub = () => useStageRunStore.getState();
    expect(hub().activeStages.t1).toMatchObject({ stage: "implementation", status: "running", progress: 0 });
    expect(hub().implementationView.t1).toBe("terminal");
    await emit(started("s1"));
    expect(hub().getPtyBuffer("t1")?.data).toBe("first");
    await emit(started("s2"));
    expect(hub().getPtyBuffer("t1")).toBeUndefined();
    expect(hub().ptySessions.t1).toBe("s2");
  });

  it("moves a retried run to its new session", async () => {
    await mountHub();
    await emit(started("s1"), ["pty:retrying", { sessionId: "s9", taskId: "t1", retryCount: 2 }]);
    expect(useStageRunStore.getState().ptySessions.t1).toBe("s9");
    expect(useStageRunStore.getState().activeStages.t1).toMatchObject({ status: "retrying", retryAttempt: 2 });
  });

  it("moves a chat's or build's replaced agent to its new session under its owner", async () => {
    await mountHub();
    useChatStore.getState().createChat("chat-1", "chat-1", "Chat");
    useBuildStore.getState().createBuild("build-1", "build-1", "Build");
    await emit(
      ["korvane:chat-started", { chatId: "chat-1", sessionId: "c1" }],
      ["korvane:build-started", { buildId: "build-1", sessionId: "b1" }],
    );
    await emit(
      ["pty:retrying", { sessionId: "c2", taskId: "chat-1", retryCount: 1 }],
      ["pty:retrying", { sessionId: "b2", taskId: "build-1", retryCount: 1 }],
    );
    expect(useChatStore.getState().activeChats["chat-1"].sessionId).toBe("c2");
    expect(useBuildStore.getState().activeBuilds["build-1"].sessionId).toBe("b2");
    expect(useChatStore.getState().findChatBySession("c2")?.chatId).toBe("chat-1");
  });

  it("rebuilds the live picture from the session listing at mount, and marks ended run terminals", async () => {
    listing = [
      { sessionId: "p1", taskId: "t1", stage: "review", status: "running" },
      { sessionId: "c1", taskId: "chat-1", stage: "chat", status: "running" },
      { sessionId: "b1", taskId: "build-1", stage: "build", status: "running" },
      { sessionId: "r1", taskId: "t2", stage: "run", status: "running", command: "npm start" },
      { sessionId: "x1", taskId: "t3", stage: "design", status: "exited" },
    ];
    await mountHub();
    const hub = useStageRunStore.getState();
    expect(hub.ptySessions).toEqual({ t1: "p1", "chat-1": "c1", "build-1": "b1" });
    expect(hub.activeStages.t1).toMatchObject({ stage: "review", status: "running" });
    expect(useChatStore.getState().activeChats["chat-1"].sessionId).toBe("c1");
    expect(useBuildStore.getState().activeBuilds["build-1"].sessionId).toBe("b1");
    expect(useRunTerminalStore.getState().terminals.t2).toEqual({
      sessionId: "r1",
      alive: true,
      command: "npm start",
      startedHere: false,
    });
    listing = [];
    await emit(["korvane:stage-started", { taskId: "t5", sessionId: "p5", stage: "scope" }]);
    expect(useRunTerminalStore.getState().terminals.t2.alive).toBe(false);
  });
});

describe("chats and builds", () => {
  it("names an untitled chat after its first insight, cut to 60 characters, and never a renamed one", async () => {
    await mountHub();
    useChatStore.getState().createChat("c1", "c1", UNTITLED_CHAT);
    useChatStore.getState().createChat("c2", "c2", UNTITLED_CHAT);
    useChatStore.getState().setChatTitle("c2", "Mine", { userRenamed: true });
    const long = `  ${"Insight ".repeat(10)}`;
    await emit(
      ["korvane:chat-insight-recorded", { chatId: "c1", insight: { id: "i1", title: long } }],
      ["korvane:chat-insight-recorded", { chatId: "c1", insight: { id: "i1", title: "again" } }],
      ["korvane:chat-insight-recorded", { chatId: "c2", insight: { id: "i2", title: "Other" } }],
      ["korvane:chat-title-changed", { chatId: "c2", title: "Agent's name" }],
    );
    const chats = useChatStore.getState().chats;
    expect(chats.c1.title).toBe(long.trim().slice(0, 60).trimEnd());
    expect(chats.c1.insights).toHaveLength(1);
    expect(chats.c2.title).toBe("Mine");
    expect(shell.sent("append_chat_insight")).toHaveLength(2);
  });

  it("renames a chat and its tab when the agent names it", async () => {
    await mountHub();
    useAppStore.setState({ openTabs: [{ id: "c1", title: UNTITLED_CHAT, type: "chat" }] });
    useChatStore.getState().createChat("c1", "c1", UNTITLED_CHAT);
    await emit(["korvane:chat-title-changed", { chatId: "c1", title: "Parser bugs" }]);
    expect(useChatStore.getState().chats.c1.title).toBe("Parser bugs");
    expect(useAppStore.getState().openTabs[0].title).toBe("Parser bugs");
    expect(shell.sent("update_chat_title")[0].args).toEqual({ chatId: "c1", title: "Parser bugs", userRenamed: false });
  });

  it("keeps a store change when persisting it fails, and logs it", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    shell.commands.delete("create_chat");
    useChatStore.getState().createChat("c9", "c9", "Kept");
    await waitFor(() => {
      expect(useChatStore.getState().chats.c9.title).toBe("Kept");
      expect(warn).toHaveBeenCalledWith("[chats] IPC createChat failed: Command create_chat not found");
    });
  });

  it("runs a build while its session lives and idles it at exit", async () => {
    await mountHub();
    useBuildStore.setState({
      builds: {
        b1: {
          buildId: "b1",
          tabId: "tab-b1",
          lastSessionId: null,
          claudeSessionId: null,
          title: "",
          createdAt: "",
          status: "idle",
          worktreeId: null,
          filesModified: [],
          userRenamed: false,
          pendingResume: false,
        },
      },
    });
    await emit(["korvane:build-started", { buildId: "b1", sessionId: "bs" }]);
    expect(useBuildStore.getState().builds.b1.status).toBe("running");
    await emit(["pty:exit", { sessionId: "bs", taskId: "b1", stage: "build", reason: "completed", exitCode: 0 }]);
    expect(useBuildStore.getState().builds.b1.status).toBe("idle");
    expect(useBuildStore.getState().activeBuilds.b1).toBeUndefined();
    expect(shell.sent("set_build_status").map((p) => p.args.status)).toEqual(["running", "idle"]);
  });
});

describe("tab sessions", () => {
  it("queues a 51st running session and runs it when a running one is removed", () => {
    const store = useSessionStore.getState();
    const ids = Array.from({ length: 50 }, (_, i) => store.createSession("chat", `tab-${i}`));
    const queued = useSessionStore.getState().createSession("chat", "tab-50");
    expect(useSessionStore.getState().sessions[queued].status).toBe("queued");
    expect(useSessionStore.getState().concurrencyQueue).toEqual([queued]);
    useSessionStore.getState().removeSession(ids[7]);
    expect(useSessionStore.getState().sessions[queued].status).toBe("running");
    expect(useSessionStore.getState().concurrencyQueue).toEqual([]);
  });
});

describe("context readings", () => {
  const reading = (usedTokens: number, usedPercent: number, uuid = "u1") => ({
    claudeSessionUuid: uuid,
    ownerKind: "stage",
    ownerId: "t1",
    stage: "review",
    usedPercent,
    usedTokens,
    contextWindowSize: 1_000_000,
  });

  it.each([
    [250_000, 40, "warning"],
    [249_999, 69, "healthy"],
    [10, 70, "warning"],
  ])("%i tokens at %i %% is %s", (tokens, percent, status) => {
    useContextReadingStore.getState().applyReading(reading(tokens, percent));
    expect(selectGauge(useContextReadingStore.getState(), "stage", "t1", "review").status).toBe(status);
  });

  it("nudges on a warning once, forgets the nudge when healthy, and follows the owner's current session", async () => {
    await mountHub();
    await emit(["context:reading", reading(300_000, 30)]);
    expect(selectNudge(useContextReadingStore.getState(), "stage", "t1", "review")).toEqual({
      active: true,
      compactRequested: false,
      usedTokens: 300_000,
      claudeSessionUuid: "u1",
    });
    useContextReadingStore.getState().markCompactRequested("u1");
    await emit(["context:reading", reading(310_000, 31)]);
    expect(useContextReadingStore.getState().nudges.u1.compactRequested).toBe(true);
    await emit(["context:reading", reading(1000, 1)]);
    expect(useContextReadingStore.getState().nudges.u1).toBeUndefined();
    await emit(["context:session", { ownerKind: "stage", ownerId: "t1", stage: "review", claudeSessionUuid: "u2" }]);
    expect(selectGauge(useContextReadingStore.getState(), "stage", "t1", "review")).toEqual({
      status: "no-data",
      usedPercent: null,
      usedTokens: null,
      contextWindowSize: null,
    });
    await emit(["context:reading", { ...reading(5, 1, "u1"), isNull: true }]);
    expect(useContextReadingStore.getState().readings.u1).toBeUndefined();
  });
});

describe("binding a running agent after a reload", () => {
  beforeEach(() => resetAgentReplay());

  it("puts the agent's earlier output before the live output that came while it was fetched, and binds the task", async () => {
    listing = [
      { sessionId: "s1", taskId: "task-a", stage: "scope", status: "running" },
      { sessionId: "run-1", taskId: "task-a", stage: "run", status: "running", command: "npm test" },
    ];
    shell.on("replay_agent_terminal", ({ sessionId }) => {
      // The agent goes on writing while the page asks for what it wrote before.
      shell.emit("pty:output", { sessionId, data: text64("now") });
      return text64("welcome screen\r\nworking\r\nnow");
    });
    await mountHub();
    const hub = useStageRunStore.getState();
    expect(hub.getSessionBuffer("s1")?.data).toBe("welcome screen\r\nworking\r\nnow");
    expect(hub.ptySessions["task-a"]).toBe("s1");
    // A pane that mounts now replays the task's buffer, which holds the same.
    expect(hub.getPtyBuffer("task-a")?.data).toBe("welcome screen\r\nworking\r\nnow");
    expect(shell.sent("replay_agent_terminal").map((call) => call.args.sessionId)).toEqual(["s1"]);
  });

  it("asks once however many panes bind the session, and binds without history when the back end has none", async () => {
    shell.on("replay_agent_terminal", () => "");
    await Promise.all([seedAgentReplay("s2"), seedAgentReplay("s2")]);
    listing = [{ sessionId: "s2", taskId: "task-b", stage: "implementation", status: "running" }];
    await mountHub();
    expect(shell.sent("replay_agent_terminal")).toHaveLength(1);
    expect(useStageRunStore.getState().getSessionBuffer("s2")).toBeUndefined();
    expect(useStageRunStore.getState().ptySessions["task-b"]).toBe("s2");
  });
});

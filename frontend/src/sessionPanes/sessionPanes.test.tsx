// The chat and build panes over the real stores, session hub and terminal binding, with the back
// end's commands and events played by the fake shell.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { windowTitle } from "../workspace/windowTitle";
import { installBridge } from "../bridge/bridge";
import { resetAgentReplay } from "../sessions/agentReplay";
import { useSessionHub } from "../sessions/useSessionHub";
import { useAppStore } from "../stores/appStore";
import { useBuildStore, type BuildRecord } from "../stores/buildStore";
import { useChatStore, type ChatInsight, type ChatRecord } from "../stores/chatStore";
import { useContextReadingStore } from "../stores/contextReadingStore";
import { useStageRunStore } from "../stores/stageRunStore";
import { terminalPool } from "../terminal/terminalPool";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { BuildPane } from "./BuildPane";
import { ChatPane } from "./ChatPane";
import { SESSION_TEXTS, type SessionKind } from "./sessionTexts";

let shell: FakeShell;
let latestClaudeSession: unknown;
let sessionCount: number;
let releases: (() => Promise<void>)[];

const args = (command: string) => shell.sent(command).map((posted) => posted.args);
const OWNER = { chat: "c1", build: "b1" } as const;

function chatRecord(fields: Partial<ChatRecord> = {}): ChatRecord {
  return {
    chatId: "c1",
    tabId: "c1",
    lastSessionId: null,
    claudeSessionId: null,
    title: "Chat: Flaky login",
    createdAt: "2026-03-01T10:00:00.000Z",
    insights: [],
    promotedTaskIds: [],
    promotedInsightIds: [],
    userRenamed: false,
    pendingResume: false,
    ...fields,
  };
}

function buildRecord(fields: Partial<BuildRecord> = {}): BuildRecord {
  return {
    buildId: "b1",
    tabId: "b1",
    lastSessionId: null,
    claudeSessionId: null,
    title: "Refactoring the reconnect path",
    createdAt: "2026-03-01T10:00:00.000Z",
    status: "idle",
    worktreeId: null,
    filesModified: [],
    userRenamed: false,
    pendingResume: false,
    ...fields,
  };
}

/** The owner's record in its store and its tab open, as the sidebar leaves them. */
function withOwner(kind: SessionKind, fields: Partial<ChatRecord & BuildRecord> = {}) {
  if (kind === "chat") {
    const chat = chatRecord(fields);
    useChatStore.setState({ chats: { c1: chat } });
    useAppStore.setState({ openTabs: [{ id: "c1", title: chat.title, type: "chat" }], activeTabId: "c1" });
  } else {
    const build = buildRecord(fields);
    useBuildStore.setState({ builds: { b1: build } });
    useAppStore.setState({ openTabs: [{ id: "b1", title: build.title, type: "build" }], activeTabId: "b1" });
  }
}

/** Starts answer as the back end does: the started event first, then the new session. */
function startAnswer(kind: SessionKind) {
  return (a: Record<string, unknown>) => {
    const sessionId = `s-${++sessionCount}`;
    const ownerId = kind === "chat" ? a.chatId : a.buildId;
    shell.emit(
      `korvane:${kind}-started`,
      kind === "chat" ? { chatId: ownerId, sessionId } : { buildId: ownerId, sessionId },
    );
    return kind === "chat" ? { sessionId, chatId: ownerId } : { sessionId, buildId: ownerId };
  };
}

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  latestClaudeSession = null;
  sessionCount = 0;
  releases = [];
  shell
    .on("list_pty_sessions", () => [])
    .on("list_context_readings", () => ({}))
    .on("get_latest_claude_session", () => latestClaudeSession)
    .on("start_chat_session", startAnswer("chat"))
    .on("start_build_session", startAnswer("build"));
  for (const command of [
    "remove_chat",
    "remove_build",
    "pty_resize",
    "pty_write",
    "abort_stage",
    "set_chat_session",
    "update_chat_title",
    "append_chat_insight",
    "set_build_session",
    "set_build_status",
    "update_build_title",
  ])
    shell.on(command, () => null);
});

afterEach(async () => {
  // A start left held would stay under way for the next test's pane.
  for (const release of releases) await release();
  cleanup();
  await shell.drain();
  terminalPool.clear();
  resetAgentReplay();
  for (const store of [useStageRunStore, useChatStore, useBuildStore, useContextReadingStore]) store.getState().reset();
  useAppStore.setState({ openTabs: [], activeTabId: null });
  FakeShell.uninstall();
});

/** The window's session hub, listening before the pane opens. */
async function mountHub() {
  function Hub() {
    useSessionHub();
    return null;
  }
  render(<Hub />);
  await shell.listening("korvane:chat-started");
  await shell.listening("korvane:build-started");
  await shell.listening("pty:exit");
}

const paneOf = (kind: SessionKind) => (kind === "chat" ? <ChatPane chatId="c1" /> : <BuildPane buildId="b1" />);

async function openPane(kind: SessionKind) {
  await mountHub();
  const pane = render(paneOf(kind));
  await screen.findByTestId(`${kind}-pane`);
  return pane;
}

/**
 * Holds the back end's answers to one command, as a slow start would, until the returned release;
 * every other command answers at once. Released, each answers as the shell would: its events first.
 */
function holdAnswers(command: string): () => Promise<void> {
  const handler = (
    window as unknown as {
      webkit: { messageHandlers: { korvane: { postMessage: (message: { cmd: string }) => void } } };
    }
  ).webkit.messageHandlers.korvane;
  const post = handler.postMessage;
  const heldFrom = shell.posted.length;
  handler.postMessage = (message) => {
    if (message.cmd !== command) return post(message);
    shell.autoReply = false;
    post(message);
    shell.autoReply = true;
  };
  let released = false;
  const release = async () => {
    if (released) return;
    released = true;
    handler.postMessage = post;
    const answers = shell.posted
      .slice(heldFrom)
      .filter((posted) => posted.cmd === command)
      .map((posted) => ({ id: posted.id, ...shell.answer(posted.cmd, posted.args) }));
    // The events the answers sent reach the page first, as the shell sends them before the reply.
    await shell.quiet();
    act(() => shell.deliver(answers));
    await shell.quiet();
  };
  releases.push(release);
  return release;
}

const liveOf = (kind: SessionKind) =>
  kind === "chat" ? useChatStore.getState().activeChats.c1 : useBuildStore.getState().activeBuilds.b1;
const startCommand = (kind: SessionKind) => `start_${kind}_session`;
const startArgs = (kind: SessionKind, resumeSessionId: string | null) =>
  kind === "chat" ? { chatId: "c1", resumeSessionId } : { buildId: "b1", resumeSessionId };

describe.each(["chat", "build"] as const)("the %s pane's agent", (kind) => {
  const texts = SESSION_TEXTS[kind];

  it("starts by itself, once, the first time a record without a session is seen, and binds the session", async () => {
    withOwner(kind);
    await openPane(kind);
    await waitFor(() => expect(liveOf(kind)?.sessionId).toBe("s-1"));
    expect(args(startCommand(kind))).toEqual([startArgs(kind, null)]);
    expect(useStageRunStore.getState().ptySessions[OWNER[kind]]).toBe("s-1");
    const header = screen.getByTestId("session-header");
    expect(within(header).getByText("Live")).toBeTruthy();
    expect(within(header).getByRole("button", { name: texts.stop }).textContent).toBe("Stop");
    expect(within(header).queryByRole("button", { name: texts.resume })).toBeNull();
    // The record changes with the session it got; that is no reason to start again.
    await act(() => shell.settleBeforeAbsence());
    expect(args(startCommand(kind))).toHaveLength(1);
  });

  it("starts once under StrictMode, whose effects run twice", async () => {
    withOwner(kind);
    await mountHub();
    render(<StrictMode>{paneOf(kind)}</StrictMode>);
    await waitFor(() => expect(liveOf(kind)?.sessionId).toBe("s-1"));
    await act(() => shell.settleBeforeAbsence());
    expect(args(startCommand(kind))).toEqual([startArgs(kind, null)]);
  });

  it.each([
    ["its first start", {}, () => {}],
    ["a resume", { lastSessionId: "s-old" }, () => fireEvent.click(screen.getByRole("button", { name: texts.resume }))],
  ])(
    "while %s is under way shows Starting without Resume, mounted again too, and starts nothing more",
    async (_case, fields, begin) => {
      latestClaudeSession = { claudeSessionUuid: "c-latest" };
      withOwner(kind, fields);
      const release = holdAnswers(startCommand(kind));
      const first = await openPane(kind);
      begin();
      await waitFor(() => expect(args(startCommand(kind))).toHaveLength(1));
      const header = () => screen.getByTestId("session-header");
      const showsStarting = () => {
        expect(within(header()).getByText("Starting")).toBeTruthy();
        expect(within(header()).queryByRole("button", { name: texts.resume })).toBeNull();
        expect(within(header()).queryByText("Live")).toBeNull();
      };
      showsStarting();
      // The record changes meanwhile: no reason for another start.
      act(() => {
        if (kind === "chat") useChatStore.getState().setChatTitle("c1", "Chat: Login retries");
        else useBuildStore.getState().setStatus("b1", "needs-you");
      });
      await act(() => shell.settleBeforeAbsence());

      // Another tab shown and this one again: the pane is mounted anew while the start goes on.
      first.unmount();
      render(paneOf(kind));
      await screen.findByTestId(`${kind}-pane`);
      showsStarting();
      // A resume asked for from the sidebar meanwhile joins the start under way.
      act(() => (kind === "chat" ? useChatStore.getState() : useBuildStore.getState()).requestResume(OWNER[kind]));
      await act(() => shell.settleBeforeAbsence());
      expect(args(startCommand(kind))).toHaveLength(1);

      await release();
      await waitFor(() => expect(within(header()).getByText("Live")).toBeTruthy());
      expect(within(header()).queryByText("Starting")).toBeNull();
      expect(screen.getByTestId(`${kind}-pane`).querySelector("[data-session]")?.getAttribute("data-session")).toBe(
        "s-1",
      );
      expect(args(startCommand(kind))).toHaveLength(1);
    },
  );

  it("shows the failure of a start begun before the pane was mounted again", async () => {
    shell.on(startCommand(kind), () => new CommandFailure("claude is not installed"));
    withOwner(kind);
    const release = holdAnswers(startCommand(kind));
    const first = await openPane(kind);
    await waitFor(() => expect(args(startCommand(kind))).toHaveLength(1));
    first.unmount();
    render(paneOf(kind));
    await release();
    expect((await screen.findByRole("alert")).textContent).toBe("claude is not installed");
    expect(screen.queryByText("Starting")).toBeNull();
    expect(args(startCommand(kind))).toHaveLength(1);
  });

  it("removed while its agent starts, stops that agent and keeps nothing of it", async () => {
    withOwner(kind);
    const release = holdAnswers(startCommand(kind));
    const pane = await openPane(kind);
    await waitFor(() => expect(args(startCommand(kind))).toHaveLength(1));
    // As the sidebar's Remove does: the record goes and its tab closes.
    act(() =>
      kind === "chat" ? useChatStore.getState().removeChat("c1") : useBuildStore.getState().removeBuild("b1"),
    );
    pane.unmount();
    await release();
    await waitFor(() => expect(args("abort_stage")).toEqual([{ sessionId: "s-1" }]));
    const runs = useStageRunStore.getState();
    expect([liveOf(kind), runs.activeStages[OWNER[kind]], runs.ptySessions[OWNER[kind]]]).toEqual([
      undefined,
      undefined,
      undefined,
    ]);
    expect(kind === "chat" ? useChatStore.getState().chats : useBuildStore.getState().builds).toEqual({});
    expect(shell.sent(`set_${kind}_session`)).toEqual([]);
  });

  it.each([
    ["completed", "completed"],
    ["crashed", "failed"],
  ])("ends its run when the agent exits (%s), so the window title no longer counts it", async (reason, status) => {
    withOwner(kind);
    await openPane(kind);
    await waitFor(() => expect(liveOf(kind)?.sessionId).toBe("s-1"));
    act(() => shell.emit("korvane:stage-started", { taskId: "t1", sessionId: "s-stage", stage: "implementation" }));
    await waitFor(() =>
      expect(windowTitle(useStageRunStore.getState().activeStages, {})).toBe("korvane> — 2 agents running"),
    );
    act(() =>
      shell.emit("pty:exit", {
        sessionId: "s-1",
        taskId: OWNER[kind],
        stage: kind,
        reason,
        exitCode: reason === "completed" ? 0 : 1,
      }),
    );
    await waitFor(() => expect(useStageRunStore.getState().activeStages[OWNER[kind]]?.status).toBe(status));
    expect(windowTitle(useStageRunStore.getState().activeStages, {})).toBe("korvane> — Implementing");
    expect(liveOf(kind)).toBeUndefined();
  });

  it("first seen live without a recorded session, starts nothing when that session has ended", async () => {
    // The window opened on a running agent before the records were loaded, and the record never
    // got the session: it had one all the same, so it waits for the builder.
    shell
      .on("list_pty_sessions", () => [{ sessionId: "s-listed", taskId: OWNER[kind], stage: kind, status: "running" }])
      .on("replay_agent_terminal", () => "");
    await mountHub();
    // The listed session is bound before the record is seen, as when the window opened on it.
    await waitFor(() => expect(useStageRunStore.getState().ptySessions[OWNER[kind]]).toBe("s-listed"));
    withOwner(kind);
    render(paneOf(kind));
    await waitFor(() => expect(liveOf(kind)?.sessionId).toBe("s-listed"));
    act(() =>
      shell.emit("pty:exit", {
        sessionId: "s-listed",
        taskId: OWNER[kind],
        stage: kind,
        reason: "completed",
        exitCode: 0,
      }),
    );
    await waitFor(() => expect(liveOf(kind)).toBeUndefined());
    act(() => {
      if (kind === "chat") useChatStore.getState().setChatTitle("c1", "Chat: Login retries");
      else useBuildStore.getState().setStatus("b1", "needs-you");
    });
    await act(() => shell.settleBeforeAbsence());
    expect(shell.sent(startCommand(kind))).toEqual([]);
  });

  it("reopened with a recorded session, waits for Resume and starts nothing", async () => {
    withOwner(kind, { lastSessionId: "s-before-restart" });
    await openPane(kind);
    const resume = screen.getByRole("button", { name: texts.resume });
    expect([resume.textContent, resume.getAttribute("title")]).toEqual(["Resume", texts.resume]);
    await act(() => shell.settleBeforeAbsence());
    expect(screen.queryByText("Live")).toBeNull();
    expect(shell.sent(startCommand(kind))).toEqual([]);
  });

  it("reopened after the app quit over its live agent, shows what that agent printed, and starts nothing", async () => {
    // What the back end kept of the session the quit ended: the conversation's four turns.
    const printed = "you: why does login fail?\r\nagent: the token expires early\r\nyou: fix it\r\nagent: done\r\n";
    shell.on("replay_agent_terminal", (a) => (a.sessionId === "s-before-restart" ? btoa(printed) : ""));
    withOwner(kind, { lastSessionId: "s-before-restart" });
    await openPane(kind);
    await waitFor(() => expect(useStageRunStore.getState().getPtyBuffer(OWNER[kind])?.data).toBe(printed));
    expect(args("replay_agent_terminal")).toEqual([{ sessionId: "s-before-restart" }]);
    // Read-only until the builder resumes: over, and nothing bound that typing would reach.
    const column = screen.getByTestId(`${kind}-pane`).querySelector("[data-session]");
    expect([column?.getAttribute("data-session"), column?.getAttribute("data-status")]).toEqual(["", "completed"]);
    expect(screen.getByRole("button", { name: texts.resume })).toBeTruthy();
    await act(() => shell.settleBeforeAbsence());
    expect(shell.sent(startCommand(kind))).toEqual([]);
  });

  it.each([
    ["the newest agent CLI session of the owner", { claudeSessionUuid: "c-latest" }, null, "c-latest"],
    ["the record's own session id when the history has none", null, "c-recorded", "c-recorded"],
  ])("resumes with %s", async (_case, latest, recorded, resumed) => {
    latestClaudeSession = latest;
    withOwner(kind, { lastSessionId: "s-old", claudeSessionId: recorded });
    await openPane(kind);
    fireEvent.click(screen.getByRole("button", { name: texts.resume }));
    await waitFor(() => expect(liveOf(kind)?.sessionId).toBe("s-1"));
    expect(args("get_latest_claude_session")).toEqual([{ ownerKind: kind, ownerId: OWNER[kind], stage: null }]);
    expect(args(startCommand(kind))).toEqual([startArgs(kind, resumed)]);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("without any recorded agent CLI session, says so and starts nothing", async () => {
    withOwner(kind, { lastSessionId: "s-old" });
    await openPane(kind);
    fireEvent.click(screen.getByRole("button", { name: texts.resume }));
    expect((await screen.findByRole("alert")).textContent).toBe(texts.noRecordedSession);
    expect(shell.sent(startCommand(kind))).toEqual([]);
    // Starting is over: Resume is offered again.
    expect(screen.getByRole("button", { name: texts.resume })).toBeTruthy();
  });

  it("shows a failed first start and tries again when the record next changes", async () => {
    shell.on(startCommand(kind), () => new CommandFailure("claude is not installed"));
    withOwner(kind);
    await openPane(kind);
    expect((await screen.findByRole("alert")).textContent).toBe("claude is not installed");
    expect(screen.queryByText("Starting")).toBeNull();
    shell.on(startCommand(kind), startAnswer(kind));
    act(() => {
      if (kind === "chat") useChatStore.getState().setChatTitle("c1", "Chat: Login retries");
      else useBuildStore.getState().setStatus("b1", "needs-you");
    });
    await waitFor(() => expect(liveOf(kind)?.sessionId).toBe("s-1"));
    expect(args(startCommand(kind))).toHaveLength(2);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("stops the live session through its terminal binding and offers Resume once it has ended", async () => {
    withOwner(kind);
    await openPane(kind);
    await waitFor(() => expect(liveOf(kind)).toBeTruthy());
    fireEvent.click(screen.getByRole("button", { name: texts.stop }));
    await waitFor(() => expect(args("abort_stage")).toEqual([{ sessionId: "s-1" }]));
    act(() =>
      shell.emit("pty:exit", { sessionId: "s-1", taskId: OWNER[kind], stage: kind, reason: "aborted", exitCode: null }),
    );
    expect(await screen.findByRole("button", { name: texts.resume })).toBeTruthy();
    expect(screen.queryByText("Live")).toBeNull();
  });

  it("follows the fresh agent the back end puts in place of one that could not resume, and stops that one", async () => {
    latestClaudeSession = { claudeSessionUuid: "c-gone" };
    withOwner(kind, { lastSessionId: "s-old" });
    await openPane(kind);
    await shell.listening("pty:retrying");
    fireEvent.click(screen.getByRole("button", { name: texts.resume }));
    await waitFor(() => expect(liveOf(kind)?.sessionId).toBe("s-1"));
    act(() =>
      shell.emit("pty:retrying", {
        sessionId: "s-fresh",
        taskId: OWNER[kind],
        retryCount: 0,
        previousSessionId: "s-1",
      }),
    );
    await waitFor(() => expect(liveOf(kind)?.sessionId).toBe("s-fresh"));
    const record = kind === "chat" ? useChatStore.getState().chats.c1 : useBuildStore.getState().builds.b1;
    expect([record?.lastSessionId, useStageRunStore.getState().ptySessions[OWNER[kind]]]).toEqual([
      "s-fresh",
      "s-fresh",
    ]);
    // Recorded once, by the session hub; the pane binds its terminal to it and runs it again.
    expect(args(`set_${kind}_session`)).toEqual([
      { [`${kind}Id`]: OWNER[kind], sessionId: "s-1" },
      { [`${kind}Id`]: OWNER[kind], sessionId: "s-fresh" },
    ]);
    expect(screen.getByTestId(`${kind}-pane`).querySelector("[data-session]")?.getAttribute("data-session")).toBe(
      "s-fresh",
    );
    expect(useStageRunStore.getState().activeStages[OWNER[kind]]).toMatchObject({ stage: kind, status: "running" });
    fireEvent.click(screen.getByRole("button", { name: texts.stop }));
    await waitFor(() => expect(args("abort_stage")).toEqual([{ sessionId: "s-fresh" }]));
  });

  it("resumes when a resume was asked for elsewhere, and only clears the request of a live session", async () => {
    latestClaudeSession = { claudeSessionUuid: "c-latest" };
    withOwner(kind, { lastSessionId: "s-old" });
    const store = kind === "chat" ? useChatStore.getState() : useBuildStore.getState();
    store.requestResume(OWNER[kind]);
    await openPane(kind);
    await waitFor(() => expect(args(startCommand(kind))).toEqual([startArgs(kind, "c-latest")]));
    const record = () => (kind === "chat" ? useChatStore.getState().chats.c1 : useBuildStore.getState().builds.b1);
    expect(record()?.pendingResume).toBe(false);

    await waitFor(() => expect(liveOf(kind)).toBeTruthy());
    act(() => store.requestResume(OWNER[kind]));
    await act(() => shell.settleBeforeAbsence());
    expect(record()?.pendingResume).toBe(false);
    expect(args(startCommand(kind))).toHaveLength(1);
  });
});

describe.each(["chat", "build"] as const)("renaming a %s", (kind) => {
  const texts = SESSION_TEXTS[kind];
  const before = kind === "chat" ? "Chat: Flaky login" : "Refactoring the reconnect path";
  const titleCommand = `update_${kind}_title`;

  async function edit(typed: string) {
    withOwner(kind, { lastSessionId: "s-old" });
    await openPane(kind);
    const titleButton = screen.getByRole("button", { name: `${texts.renameCurrent}"${before}"` });
    expect(titleButton.getAttribute("title")).toBe("Click to rename");
    fireEvent.click(titleButton);
    const field = screen.getByRole("textbox", { name: texts.renameField }) as HTMLInputElement;
    expect(field.value).toBe(before);
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: typed } });
    return field;
  }

  const ends: Record<string, (field: HTMLInputElement) => void> = {
    Enter: (field) => fireEvent.keyDown(field, { key: "Enter" }),
    "leaving the field": (field) => fireEvent.blur(field),
    "pressing save": () => {
      const save = screen.getByRole("button", { name: texts.saveName });
      expect(save.getAttribute("title")).toBe("Save (Enter)");
      fireEvent.pointerDown(save);
      fireEvent.click(save);
    },
  };

  it.each(Object.keys(ends))("saves the trimmed new name on %s, once, in the record and the open tab", async (end) => {
    const field = await edit("  Login retries  ");
    ends[end]!(field);
    await waitFor(() => expect(args(titleCommand)).toHaveLength(1));
    expect(args(titleCommand)[0]).toEqual({ [`${kind}Id`]: OWNER[kind], title: "Login retries", userRenamed: true });
    expect(useAppStore.getState().openTabs[0]?.title).toBe("Login retries");
    expect(screen.getByRole("button", { name: `${texts.renameCurrent}"Login retries"` })).toBeTruthy();
  });

  it.each([
    ["the same name", before, "Enter"],
    ["blanks", "   ", "Enter"],
    ["a new name given up with Escape", "Login retries", "Escape"],
  ])("changes nothing for %s", async (_case, typed, key) => {
    const field = await edit(typed);
    fireEvent.keyDown(field, { key });
    fireEvent.blur(field);
    await act(() => shell.settleBeforeAbsence());
    expect(shell.sent(titleCommand)).toEqual([]);
    expect(useAppStore.getState().openTabs[0]?.title).toBe(before);
    expect(screen.queryByRole("textbox", { name: texts.renameField })).toBeNull();
    expect(screen.getByRole("button", { name: `${texts.renameCurrent}"${before}"` })).toBeTruthy();
  });
});

describe("the chat's insights", () => {
  const recorded = (id: string, kind: string, title: string, extra: Partial<ChatInsight> = {}): ChatInsight => ({
    id,
    kind,
    title,
    summary: `${title}, in short.`,
    fileRefs: [],
    ...extra,
  });
  const INSIGHTS = [
    recorded("f1", "finding", "Retries hide the failure", { fileRefs: ["src/auth/retry.ts", "src/auth/token.ts"] }),
    recorded("d1", "decision", "Refresh tokens early"),
    recorded("f2", "finding", "The clock runs ahead"),
    recorded("x1", "musing", "Not a kind the panel knows"),
    recorded("b1", "bug", "Token expires before refresh"),
  ];

  const panel = () => screen.getByRole("complementary", { name: "Chat insights" });
  // The groups' headings, under the panel's own.
  const headings = () =>
    within(panel())
      .queryAllByRole("heading", { level: 3 })
      .map((heading) => heading.textContent);
  const rowTitles = (group: string) =>
    within(within(panel()).getByRole("region", { name: group }))
      .getAllByRole("button")
      .map((row) => row.textContent);

  it("groups them by kind in the kinds' order, the newest first, and opens one to its details", async () => {
    withOwner("chat", {
      lastSessionId: "s-old",
      insights: INSIGHTS,
      promotedInsightIds: ["f1"],
      promotedTaskIds: ["T-3"],
    });
    await openPane("chat");
    expect(panel().hasAttribute("data-recording-allow")).toBe(true);
    expect(within(panel()).getByRole("note", { name: "4 insights" }).textContent).toBe("· 4");
    expect(headings()).toEqual(["Findings", "Decisions", "Bugs"]);
    expect(rowTitles("Findings")).toEqual(["FINDINGThe clock runs ahead", "FINDINGRetries hide the failure"]);

    const row = within(panel()).getByRole("button", { name: /Retries hide the failure/ });
    expect(row.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(row);
    const details = document.getElementById(row.getAttribute("aria-controls")!)!;
    expect(details.textContent).toBe(
      "Retries hide the failure, in short.Files: src/auth/retry.ts, src/auth/token.tsPromoted to a task",
    );
    fireEvent.click(within(panel()).getByRole("button", { name: /Refresh tokens early/ }));
    expect(within(panel()).getByText("Refresh tokens early, in short.").parentElement?.textContent).toBe(
      "Refresh tokens early, in short.",
    );

    expect(within(panel()).getByRole("note", { name: "1 task(s) promoted from this chat" }).textContent).toBe(
      "1 task promoted",
    );
    expect(
      (within(panel()).getByRole("button", { name: "Create task from this chat" }) as HTMLButtonElement).disabled,
    ).toBe(false);
  });

  it("follows new insights as they are recorded, the first one naming an untitled chat", async () => {
    withOwner("chat", { lastSessionId: "s-old", title: "Chat: New chat" });
    await openPane("chat");
    expect(within(panel()).getByText("No insights yet — the agent will note them as you talk.")).toBeTruthy();
    expect(
      (within(panel()).getByRole("button", { name: "Create task from this chat" }) as HTMLButtonElement).disabled,
    ).toBe(true);
    expect(within(panel()).queryByRole("note", { name: /promoted from this chat/ })).toBeNull();

    await shell.listening("korvane:chat-insight-recorded");
    act(() =>
      shell.emit("korvane:chat-insight-recorded", {
        chatId: "c1",
        insight: recorded("b9", "bug", "Logout loses the draft"),
      }),
    );
    await waitFor(() => expect(headings()).toEqual(["Bugs"]));
    expect(screen.getByRole("button", { name: 'Rename chat — current name "Logout loses the draft"' })).toBeTruthy();
    expect(
      (within(panel()).getByRole("button", { name: "Create task from this chat" }) as HTMLButtonElement).disabled,
    ).toBe(false);
  });

  it("ties each row to its details by an id of the page's own, whatever id the agent gave", async () => {
    // Spaces split the list of ids that aria-controls holds.
    withOwner("chat", { lastSessionId: "s-old", insights: [recorded("f 1", "finding", "Spaced id")] });
    await openPane("chat");
    const row = within(panel()).getByRole("button", { name: /Spaced id/ });
    fireEvent.click(row);
    const controlled = row
      .getAttribute("aria-controls")!
      .split(/\s+/)
      .map((id) => document.getElementById(id));
    expect(controlled.map((element) => element?.textContent)).toEqual(["Spaced id, in short."]);
  });

  it("counts the tasks made from the chat in the plural", async () => {
    withOwner("chat", { lastSessionId: "s-old", insights: INSIGHTS, promotedTaskIds: ["T-3", "T-4"] });
    await openPane("chat");
    expect(within(panel()).getByRole("note", { name: "2 task(s) promoted from this chat" }).textContent).toBe(
      "2 tasks promoted",
    );
  });
});

describe("the build's insights column", () => {
  it("holds its two placeholders and nothing else", async () => {
    withOwner("build", { lastSessionId: "s-old" });
    await openPane("build");
    const column = screen.getByRole("complementary", { name: "Build insights" });
    expect([column.getAttribute("data-build-id"), column.hasAttribute("data-recording-allow")]).toEqual(["b1", true]);
    expect(
      within(within(column).getByRole("region", { name: "Insight stream" })).getByRole("heading").textContent,
    ).toBe("Stream");
    expect(within(column).getByText("Insights will appear here as the build works.")).toBeTruthy();
    expect(
      within(within(column).getByRole("region", { name: "Files touched and patterns" })).getByRole("heading")
        .textContent,
    ).toBe("Files and patterns");
    expect(within(column).getByText("Touched files and patterns will be listed here.")).toBeTruthy();
  });
});

// The terminal pool with real terminal widgets, and the pane binding to live sessions.
import type { Terminal } from "@xterm/xterm";
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { handlePtyExit, handlePtyOutput, handleStageStarted, useSessionHub } from "../sessions/useSessionHub";
import { useAppStore } from "../stores/appStore";
import { useStageRunStore } from "../stores/stageRunStore";
import { useTaskStore } from "../stores/taskStore";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { forgetSessionSize, resizeSession } from "./resizeSession";
import { TerminalView } from "./TerminalView";
import { FIRST_SLICE_CHARS, SLICE_CHARS } from "./outputBatcher";
import { loadTerminalKit, loadedTerminalKit } from "./terminalKit";
import { ATTACH_FAILED, POOL_KEEP, TERMINAL_WAY_OUT, TerminalPool, terminalPool } from "./terminalPool";
import { ANNOUNCE_LINES, ANNOUNCE_MS, ANNOUNCEMENTS_KEPT, LINE_CHARS, OUTPUT_LOG_LABEL } from "./outputAnnouncer";
import { IDLE_QUIET_MS, IDLE_TITLE, usePtySession, type PtySession } from "../sessions/usePtySession";

const screenText = (terminal: Terminal): string => {
  const lines: string[] = [];
  for (let i = 0; i < terminal.buffer.active.length; i++)
    lines.push(terminal.buffer.active.getLine(i)?.translateToString(true) ?? "");
  return lines.join("\n").trimEnd();
};
const written = (terminal: Terminal, text: string) => new Promise<void>((resolve) => terminal.write(text, resolve));
const frames = () =>
  act(() => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));
const box = () => {
  const element = document.createElement("div");
  document.body.appendChild(element);
  return element;
};

let shell: FakeShell;
// The widget's code is fetched on first need; the pool's own tests start with it present.
beforeAll(() => loadTerminalKit());
beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  shell
    .on("pty_resize", () => null)
    .on("pty_write", () => null)
    .on("list_pty_sessions", () => [])
    .on("list_context_readings", () => ({}))
    .on("list_tasks", () => []);
});
afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  terminalPool.clear();
  useStageRunStore.getState().reset();
  useTaskStore.getState().reset();
  useAppStore.setState({ openTabs: [], activeTabId: null });
  await shell.drain();
  FakeShell.uninstall();
  document.body.innerHTML = "";
});

describe("TerminalPool", () => {
  it("evicts the detached entry attached longest ago once six are kept", () => {
    const pool = new TerminalPool();
    for (let i = 0; i < POOL_KEEP; i++) pool.acquire(`p${i}`, box());
    for (const pane of ["p3", "p1", "p4", "p2", "p5"]) pool.release(pane);
    pool.acquire("p6", box());
    expect(pool.size).toBe(POOL_KEEP);
    expect(pool.has("p3")).toBe(false);
    expect(["p0", "p1", "p2", "p4", "p5", "p6"].every((p) => pool.has(p))).toBe(true);
    pool.clear();
  });

  it("grows past six rather than evict an attached entry", () => {
    const pool = new TerminalPool();
    for (let i = 0; i <= POOL_KEEP; i++) pool.acquire(`p${i}`, box());
    expect(pool.size).toBe(POOL_KEEP + 1);
    pool.clear();
  });

  it("clears a pane re-acquired for another stage, and keeps its scrollback for the same stage", async () => {
    const pool = new TerminalPool();
    const first = pool.acquire("t1", box(), "design");
    expect(first.isFreshConstruct).toBe(true);
    await written(first.terminal, "design output");
    pool.advancePaneState("t1", 13);
    pool.release("t1");
    const same = pool.acquire("t1", box(), "design");
    expect([same.isFreshConstruct, same.crossStageReset, screenText(same.terminal)]).toEqual([
      false,
      false,
      "design output",
    ]);
    pool.release("t1");
    const next = pool.acquire("t1", box(), "architecture");
    await written(next.terminal, "");
    expect([next.crossStageReset, screenText(next.terminal), pool.getPaneState("t1")]).toEqual([
      true,
      "",
      { pinnedAt: 0 },
    ]);
    pool.clear();
  });

  it("parks a released host off screen, keeps it recorded-blocked, and gives input to the current sink only", () => {
    const pool = new TerminalPool();
    const { host, terminal } = pool.acquire("c1", box());
    expect(host.getAttribute("data-korvane-pooled-terminal")).toBe("c1");
    expect(host.hasAttribute("data-recording-block")).toBe(true);
    const typed: string[] = [];
    pool.setDataSink("c1", (data) => typed.push(data));
    terminal.input("ls\r");
    pool.release("c1");
    terminal.input("lost");
    expect(typed).toEqual(["ls\r"]);
    expect(host.parentElement?.hasAttribute("data-korvane-terminal-pool-anchor")).toBe(true);
    expect(pool.attachedPane).toBeNull();
    pool.clear();
  });

  it("tells the way out of the terminal with its input, not only in the shortcuts dialog", () => {
    const pool = new TerminalPool();
    const { host, terminal } = pool.acquire("w1", box());
    const described = terminal.textarea?.getAttribute("aria-describedby") ?? "";
    expect(described).not.toBe("");
    expect(host.querySelector(`[id="${described}"]`)?.textContent).toBe(TERMINAL_WAY_OUT);
    expect(TERMINAL_WAY_OUT).toContain("Escape, then Tab or Shift+Tab");
    pool.clear();
  });

  it("lets Shift+Tab leave after Escape when the Shift's own keydown comes between, as a keyboard sends them", () => {
    const pool = new TerminalPool();
    const { terminal } = pool.acquire("k1", box());
    const typed: string[] = [];
    pool.setDataSink("k1", (data) => typed.push(data));
    const input = terminal.textarea!;
    /** A key as the browser hands it to the widget's input; true when the widget kept it from the page. */
    const key = (key: string, init: KeyboardEventInit = {}) => {
      const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
      input.dispatchEvent(event);
      input.dispatchEvent(new KeyboardEvent("keyup", { key, bubbles: true, cancelable: true, ...init }));
      return event.defaultPrevented;
    };
    // Inside, Shift+Tab is the agent's (a back-tab to it).
    expect([
      key("Shift", { shiftKey: true, code: "ShiftLeft", keyCode: 16 }),
      key("Tab", { shiftKey: true, code: "Tab", keyCode: 9 }),
    ]).toEqual([false, true]);
    expect(typed).toEqual(["\x1b[Z"]);
    typed.length = 0;
    // Escape reaches the agent, and the Shift+Tab after it is the page's: the widget sends nothing and
    // leaves the key to the browser, which moves the focus out.
    expect(key("Escape", { code: "Escape", keyCode: 27 })).toBe(true);
    expect(key("Shift", { shiftKey: true, code: "ShiftLeft", keyCode: 16 })).toBe(false);
    expect(key("Tab", { shiftKey: true, code: "Tab", keyCode: 9 })).toBe(false);
    expect(typed).toEqual(["\x1b"]);
    pool.clear();
  });

  it("tells a screen reader what the agent prints, politely, in steps and only while the pane is shown", async () => {
    const pool = new TerminalPool();
    const { host, terminal } = pool.acquire("o1", box());
    const log = host.querySelector<HTMLElement>('[role="log"]')!;
    expect([log.getAttribute("aria-live"), log.getAttribute("aria-label")]).toEqual(["polite", OUTPUT_LOG_LABEL]);
    // The widget itself stays out of its screen-reader mode, which slows every frame it draws.
    expect(terminal.options.screenReaderMode).toBeFalsy();
    const told = () => Array.from(log.children, (announcement) => announcement.textContent);
    const started = Date.now();
    await written(terminal, "Reading the scope\r\nWriting greet.txt\r\n");
    await written(terminal, "Ran 3 tests\r\n");
    expect(told()).toEqual([]);
    await waitFor(() => expect(told()).toEqual(["Reading the scope\nWriting greet.txt\nRan 3 tests"]), {
      timeout: 3 * ANNOUNCE_MS,
    });
    expect(Date.now() - started).toBeGreaterThanOrEqual(ANNOUNCE_MS - 50);
    // Only what changed is told again; the line being typed at the cursor is not.
    await written(terminal, "All passed\r\n> hel");
    await waitFor(() => expect(told()).toHaveLength(2), { timeout: 3 * ANNOUNCE_MS });
    expect(told()[1]).toBe("All passed");
    // Detached, it tells nothing; shown again, only what comes after.
    pool.release("o1");
    await written(terminal, "\r\nwhile away\r\n");
    pool.acquire("o1", box());
    await written(terminal, "back again\r\n");
    await waitFor(() => expect(told()).toHaveLength(3), { timeout: 3 * ANNOUNCE_MS });
    expect(told()[2]).toBe("back again");
    pool.clear();
  });

  it("keeps the screen reader's log bounded however much the agent prints", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    const pool = new TerminalPool();
    const { host, terminal } = pool.acquire("o2", box());
    const log = host.querySelector<HTMLElement>('[role="log"]')!;
    for (let round = 0; round < ANNOUNCEMENTS_KEPT * 3; round += 1) {
      const lines = Array.from({ length: 40 }, (_, line) => `round ${round} line ${line} ${"x".repeat(400)}`);
      terminal.write(`${lines.join("\r\n")}\r\n`);
      await vi.advanceTimersByTimeAsync(ANNOUNCE_MS + 10);
    }
    expect(log.childElementCount).toBe(ANNOUNCEMENTS_KEPT);
    for (const announcement of log.children) {
      const lines = announcement.textContent!.split("\n");
      expect(lines.length).toBeLessThanOrEqual(ANNOUNCE_LINES);
      // A long line wraps across rows; each row is cut to a sentence's length.
      for (const line of lines) expect(line.length).toBeLessThanOrEqual(LINE_CHARS + 1);
    }
    pool.clear();
    expect(host.querySelector('[role="log"]')).toBeNull();
  });

  it("falls back to the default renderer when WebGL cannot start", () => {
    const pool = new TerminalPool();
    pool.acquire("p", box());
    expect(() => pool.loadWebglIfNeeded("p")).not.toThrow();
    expect(pool.hasWebgl("p")).toBe(false);
    pool.clear();
  });

  it("tries the WebGL renderer only where the shell has not said that no GPU draws the page", () => {
    const kit = loadedTerminalKit()!;
    const flag = globalThis as { __KORVANE_WEBVIEW_GPU__?: boolean };
    expect(kit.WebglAddon).not.toBeNull();
    const made = vi.spyOn(kit as { WebglAddon: NonNullable<typeof kit.WebglAddon> }, "WebglAddon");
    const pool = new TerminalPool();
    try {
      for (const [said, tried] of [
        [false, 0],
        [true, 1],
        [undefined, 1],
      ] as const) {
        made.mockClear();
        if (said === undefined) delete flag.__KORVANE_WEBVIEW_GPU__;
        else flag.__KORVANE_WEBVIEW_GPU__ = said;
        pool.acquire("p", box());
        pool.loadWebglIfNeeded("p");
        expect([said, made.mock.calls.length, pool.hasWebgl("p")]).toEqual([said, tried, false]);
        pool.release("p");
      }
    } finally {
      delete flag.__KORVANE_WEBVIEW_GPU__;
      made.mockRestore();
      pool.clear();
    }
  });

  it("stops a terminal's cursor blinking while it waits detached", () => {
    const pool = new TerminalPool();
    const { terminal } = pool.acquire("p", box());
    terminal.options.cursorBlink = true;
    pool.loadWebglIfNeeded("p");
    pool.release("p");
    expect(terminal.options.cursorBlink).toBe(false);
    pool.clear();
  });

  it("retries a failed attach once with a fresh entry, then gives up", () => {
    const pool = new TerminalPool();
    let failures = 1;
    const flaky = box();
    const append = flaky.appendChild.bind(flaky);
    flaky.appendChild = <T extends Node>(node: T): T => {
      if (failures-- > 0) throw new Error("detached document");
      return append(node);
    };
    expect(pool.acquire("p", flaky).isFreshConstruct).toBe(true);
    failures = 2;
    pool.release("p");
    expect(() => pool.acquire("q", flaky)).toThrow(ATTACH_FAILED);
    expect(pool.has("q")).toBe(false);
    pool.clear();
  });

  it("reports a size once until it changes", () => {
    const pool = new TerminalPool();
    pool.acquire("p", box());
    expect([
      pool.shouldEmitResize("p", 80, 24),
      pool.shouldEmitResize("p", 80, 24),
      pool.shouldEmitResize("p", 81, 24),
    ]).toEqual([true, false, true]);
    expect(pool.getLastEmittedSize("p")).toEqual({ cols: 81, rows: 24 });
    pool.clear();
  });
});

describe("resizeSession", () => {
  it("sends a size to a session only when it changed", async () => {
    resizeSession("s1", 100, 30);
    resizeSession("s1", 100, 30);
    resizeSession("s1", 101, 30);
    forgetSessionSize("s1");
    resizeSession("s1", 101, 30);
    await waitFor(() =>
      expect(shell.sent("pty_resize").map((p) => p.args)).toEqual([
        { sessionId: "s1", cols: 100, rows: 30 },
        { sessionId: "s1", cols: 101, rows: 30 },
        { sessionId: "s1", cols: 101, rows: 30 },
      ]),
    );
  });
});

describe("pane binding", () => {
  let binding: PtySession;
  let widget: Terminal | null;

  function Pane({ ownerId, stage }: { ownerId: string; stage: string }) {
    const [terminal, setTerminal] = useState<Terminal | null>(null);
    binding = usePtySession(ownerId, terminal);
    widget = terminal;
    return (
      <TerminalView
        paneId={ownerId}
        stage={stage}
        onData={(data) => void binding.write(data).catch(() => {})}
        onResize={binding.resize}
        onTerminalReady={setTerminal}
        onTerminalDispose={() => setTerminal(null)}
      />
    );
  }
  /** A pane whose widget comes only once `show` is set, as one whose widget code is still loading. */
  function LatePane({ stage, show }: { stage: string; show: boolean }) {
    const [terminal, setTerminal] = useState<Terminal | null>(null);
    binding = usePtySession("t1", terminal);
    widget = terminal;
    return show ? (
      <TerminalView
        paneId="t1"
        stage={stage}
        onData={() => {}}
        onResize={() => {}}
        onTerminalReady={setTerminal}
        onTerminalDispose={() => setTerminal(null)}
      />
    ) : null;
  }
  function Hub() {
    useSessionHub();
    return null;
  }
  /** The widget's screen once a frame has handed it what waited and it has parsed all it holds. */
  async function shown(): Promise<string> {
    await frames();
    await written(widget!, "");
    return screenText(widget!);
  }

  function liveReviewSession() {
    useTaskStore.setState({ tasks: { t1: { id: "t1", title: "T", stage: "review", status: "active", type: "task" } } });
    const hub = useStageRunStore.getState();
    hub.setPtySession("t1", "s1");
    hub.setStageExecution("t1", {
      taskId: "t1",
      stage: "review",
      status: "running",
      progress: 0,
      startedAt: new Date().toISOString(),
    });
  }

  it("reconnects to a live session and, reopened later, shows only what it missed", async () => {
    liveReviewSession();
    handlePtyOutput("s1", btoa("early "));
    const view = render(<Pane ownerId="t1" stage="review" />);
    await frames();
    expect(binding.reconnected).toBe(true);
    expect(binding.status).toBe("running");
    act(() => handlePtyOutput("s1", btoa("live ")));
    await frames();
    view.unmount();
    handlePtyOutput("s1", btoa("while-away"));
    render(<Pane ownerId="t1" stage="review" />);
    expect(await shown()).toBe("early live while-away");
  });

  it("gives a closed tab's widget back while its session runs, and opened again replays the session from its start", async () => {
    useTaskStore.setState({ tasks: { t1: { id: "t1", title: "T", stage: "review", status: "active", type: "task" } } });
    // Output the session printed before the pane registered it reaches only the session's buffer.
    handlePtyOutput("s2", btoa("before-register "));
    useAppStore.getState().openTab({ id: "t1", title: "T", type: "task" });
    const first = render(<Pane ownerId="t1" stage="review" />);
    await frames();
    act(() => binding.register("s2", "review"));
    act(() => handlePtyOutput("s2", btoa("live ")));
    await frames();
    const closed = widget!;
    act(() => useAppStore.getState().closeTab("t1"));
    first.unmount();
    expect([terminalPool.has("t1"), closed.element?.isConnected ?? false]).toEqual([false, false]);
    handlePtyOutput("s2", btoa("while-closed"));
    useAppStore.getState().openTab({ id: "t1", title: "T", type: "task" });
    render(<Pane ownerId="t1" stage="review" />);
    await frames();
    await written(widget!, "");
    expect(widget).not.toBe(closed);
    expect(binding.status).toBe("running");
    expect(screenText(widget!)).toBe("before-register live while-closed");
    act(() => handlePtyOutput("s2", btoa(" after")));
    expect(await shown()).toBe("before-register live while-closed after");
  });

  it("shows a burst larger than a batch whole and in order, spread over several writes", async () => {
    liveReviewSession();
    const view = render(<Pane ownerId="t1" stage="review" />);
    await frames();
    const writes: number[] = [];
    const write = widget!.write.bind(widget!);
    vi.spyOn(widget!, "write").mockImplementation((data, parsed) => {
      writes.push(data.length);
      write(data, parsed);
    });
    // More than the first slice holds, so it must take more than one write.
    const lines = Array.from(
      { length: 3000 },
      (_, i) => `burst line ${String(i).padStart(5, "0")} ${"=".repeat(40)}\r\n`,
    );
    expect(lines.join("").length).toBeGreaterThan(FIRST_SLICE_CHARS);
    act(() => {
      for (let i = 0; i < lines.length; i += 100) handlePtyOutput("s1", btoa(lines.slice(i, i + 100).join("")));
    });
    await waitFor(
      async () => {
        await frames();
        expect(writes.reduce((sum, length) => sum + length, 0)).toBe(lines.join("").length);
        // The widget parses slowly on a busy machine.
      },
      { timeout: 15_000 },
    );
    await written(widget!, "");
    expect(writes.length).toBeGreaterThan(1);
    expect(Math.max(...writes)).toBeLessThanOrEqual(SLICE_CHARS);
    const shown = screenText(widget!).split("\n");
    expect(shown.at(-1)).toBe(lines.at(-1)!.trimEnd());
    expect(shown.at(-2)).toBe(lines.at(-2)!.trimEnd());
    view.unmount();
  });

  it("keeps output replayed before the widget exists and shows it once the widget is there", async () => {
    handlePtyOutput("s9", btoa("before-the-widget"));
    const view = render(<LatePane stage="design" show={false} />);
    act(() => binding.register("s9", "design"));
    await frames();
    view.rerender(<LatePane stage="design" show={true} />);
    expect(await shown()).toBe("before-the-widget");
  });

  it("shows output that arrived live before the widget once, replayed or not", async () => {
    handlePtyOutput("s9", btoa("before-register "));
    const view = render(<LatePane stage="scope" show={false} />);
    act(() => binding.register("s9", "scope"));
    // The agent speaks while the widget's code is still loading.
    act(() => handlePtyOutput("s9", btoa("live-before-widget")));
    await frames();
    view.rerender(<LatePane stage="scope" show={true} />);
    expect(await shown()).toBe("before-register live-before-widget");
    act(() => handlePtyOutput("s9", btoa(" after")));
    expect(await shown()).toBe("before-register live-before-widget after");
  });

  it("shows every line once when the hub binds first and output lands between the pane's widget and its replay", async () => {
    useTaskStore.setState({ tasks: { t1: { id: "t1", title: "T", stage: "scope", status: "active", type: "task" } } });
    const view = render(
      <>
        <Hub />
        <LatePane stage="scope" show={false} />
      </>,
    );
    await shell.quiet();
    // The stage's start event binds the pane before the start command's answer registers the same session.
    act(() => shell.emit("korvane:stage-started", { taskId: "t1", sessionId: "s9", stage: "scope" }));
    act(() => handlePtyOutput("s9", btoa("first ")));
    act(() => binding.register("s9", "scope"));
    // The widget's host is taken from the pool a moment before the pane learns of the widget,
    // and the agent speaks in that moment.
    terminalPool.acquire("t1", box(), "scope");
    act(() => handlePtyOutput("s9", btoa("second ")));
    view.rerender(
      <>
        <Hub />
        <LatePane stage="scope" show={true} />
      </>,
    );
    expect(await shown()).toBe("first second");
    act(() => handlePtyOutput("s9", btoa("third")));
    expect(await shown()).toBe("first second third");
  });

  it("shows the output once when the start command's answer registers the session the hub already bound", async () => {
    useTaskStore.setState({ tasks: { t1: { id: "t1", title: "T", stage: "scope", status: "active", type: "task" } } });
    render(
      <>
        <Hub />
        <Pane ownerId="t1" stage="scope" />
      </>,
    );
    await shell.quiet();
    await frames();
    act(() => shell.emit("korvane:stage-started", { taskId: "t1", sessionId: "s9", stage: "scope" }));
    act(() => handlePtyOutput("s9", btoa("said once")));
    await frames();
    act(() => binding.register("s9", "scope"));
    expect(await shown()).toBe("said once");
  });

  it("sends typed input to the bound session, swallowing an ended session only", async () => {
    liveReviewSession();
    render(<Pane ownerId="t1" stage="review" />);
    await frames();
    await act(() => binding.write("yes\r"));
    shell.on("pty_write", () => new CommandFailure("Session not found: s1"));
    await act(() => binding.write("late"));
    shell.on("pty_write", () => new CommandFailure("Failed to lock PTY manager: poisoned"));
    await expect(binding.write("x")).rejects.toBe("Failed to lock PTY manager: poisoned");
    expect(shell.sent("pty_write").map((p) => p.args)).toEqual([
      { sessionId: "s1", data: "yes\r" },
      { sessionId: "s1", data: "late" },
      { sessionId: "s1", data: "x" },
    ]);
  });

  it("binds late to a session the hub starts for the task's current stage", async () => {
    useTaskStore.setState({ tasks: { t1: { id: "t1", title: "T", stage: "design", status: "active", type: "task" } } });
    render(
      <>
        <Hub />
        <Pane ownerId="t1" stage="design" />
      </>,
    );
    await waitFor(() => expect(binding.status).toBe("pending"));
    act(() => shell.emit("korvane:stage-started", { taskId: "t1", sessionId: "s7", stage: "design" }));
    await waitFor(() => expect([binding.sessionId, binding.status]).toEqual(["s7", "running"]));
    act(() => shell.emit("pty:output", { sessionId: "s7", data: btoa("designing") }));
    await shell.quiet();
    expect(await shown()).toBe("designing");
    act(() =>
      shell.emit("pty:exit", { sessionId: "s7", taskId: "t1", stage: "design", reason: "crashed", exitCode: 139 }),
    );
    await waitFor(() => expect([binding.status, binding.lastExitCode]).toEqual(["failed", 139]));
  });

  it("shows a review session as completed 5 s after it prints the idle title past 12,000 characters", async () => {
    useTaskStore.setState({ tasks: { t1: { id: "t1", title: "T", stage: "review", status: "active", type: "task" } } });
    render(<Pane ownerId="t1" stage="review" />);
    await frames();
    act(() => binding.register("s3", "review"));
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    act(() => handlePtyOutput("s3", btoa("x".repeat(12_000))));
    act(() => handlePtyOutput("s3", btoa(unescape(encodeURIComponent(IDLE_TITLE)))));
    act(() => vi.advanceTimersByTime(IDLE_QUIET_MS - 1));
    expect(binding.status).toBe("running");
    act(() => vi.advanceTimersByTime(1));
    expect(binding.status).toBe("completed");
    expect(shell.sent("list_tasks")).toHaveLength(1);
  });

  it("keeps running when the agent talks again after the idle title", async () => {
    render(<Pane ownerId="t1" stage="review" />);
    await frames();
    act(() => binding.register("s4", "review"));
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    act(() => handlePtyOutput("s4", btoa("y".repeat(10_001) + unescape(encodeURIComponent(IDLE_TITLE)))));
    act(() => vi.advanceTimersByTime(1_000));
    act(() => handlePtyOutput("s4", btoa("the agent resumed and is printing more")));
    act(() => vi.advanceTimersByTime(IDLE_QUIET_MS * 2));
    expect(binding.status).toBe("running");
  });

  describe("a stage handed on to the next stage's agent", () => {
    const atStage = (stage: string) =>
      useTaskStore.setState({ tasks: { t1: { id: "t1", title: "T", stage, status: "active", type: "task" } } });
    /** The stage's agent runs in the task's pane and has spoken; the task's tab stays open. */
    async function agentSpoke(stage: string) {
      atStage(stage);
      useAppStore.getState().openTab({ id: "t1", title: "T", type: "task" });
      const view = render(<LatePane key={stage} stage={stage} show={true} />);
      await frames();
      act(() => handleStageStarted({ taskId: "t1", sessionId: "s1", stage }));
      act(() => handlePtyOutput("s1", btoa(`${stage}d\r\n`)));
      await frames();
      return view;
    }
    /** The scope agent has spoken and ended. */
    async function scopeEnded() {
      const view = await agentSpoke("scope");
      act(() => handlePtyExit({ sessionId: "s1", taskId: "t1", stage: "scope", reason: "completed", exitCode: 0 }));
      return view;
    }
    /**
     * The old agent's burst, more than one slice: `start` runs in the very frame that hands the
     * widget its first slice, so that slice is still unparsed and the rest still queued.
     */
    async function startAmidTheOldBurst(start: () => void) {
      const burst = Array.from({ length: 2000 }, (_, i) => `old line ${i}\r\n`).join("");
      expect(burst.length).toBeGreaterThan(FIRST_SLICE_CHARS * 2);
      act(() => handlePtyOutput("s1", btoa(burst)));
      await new Promise<void>((resolve) =>
        requestAnimationFrame(() => {
          act(start);
          resolve();
        }),
      );
    }

    it.each([
      ["the next stage, in its own pane", "scope", "implementation"],
      ["the same stage started again, in the same pane", "release", "release"],
    ])("opens %s with none of the old session's queued lines", async (_, from, to) => {
      const view = await agentSpoke(from);
      await startAmidTheOldBurst(() => handleStageStarted({ taskId: "t1", sessionId: "s2", stage: to }));
      atStage(to);
      view.rerender(<LatePane key={to} stage={to} show={true} />);
      act(() => handlePtyOutput("s2", btoa("new session")));
      expect(await shown()).toBe("new session");
    });

    it("shows the new agent's first line when it came before the start event and the pane mounts after both", async () => {
      const view = await scopeEnded();
      act(() => handlePtyOutput("s2", btoa("first line\r\n")));
      act(() => handleStageStarted({ taskId: "t1", sessionId: "s2", stage: "implementation" }));
      atStage("implementation");
      view.rerender(<LatePane key="implementation" stage="implementation" show={true} />);
      await frames();
      act(() => handlePtyOutput("s2", btoa("second line")));
      expect(await shown()).toBe("first line\nsecond line");
    });

    it("shows a line that came before the new pane's widget once, though the widget is cleared of the last stage", async () => {
      const view = await scopeEnded();
      atStage("implementation");
      view.rerender(<LatePane key="implementation" stage="implementation" show={false} />);
      act(() => handleStageStarted({ taskId: "t1", sessionId: "s2", stage: "implementation" }));
      act(() => handlePtyOutput("s2", btoa("first line\r\n")));
      await frames();
      view.rerender(<LatePane key="implementation" stage="implementation" show={true} />);
      await frames();
      act(() => handlePtyOutput("s2", btoa("second line")));
      expect(await shown()).toBe("first line\nsecond line");
    });
  });

  describe("a crashed agent's retry", () => {
    const retried = (sessionId: string, previousSessionId: string) =>
      act(() =>
        shell.emit("pty:retrying", {
          sessionId,
          taskId: "t1",
          retryCount: 1,
          previousSessionId,
          exitCode: 137,
          maxRetries: 2,
          stage: "implementation",
        }),
      );
    /** The implementation agent has drawn its screen in the task's pane, with the hub listening. */
    async function agentDrew(screen: string) {
      useTaskStore.setState({
        tasks: { t1: { id: "t1", title: "T", stage: "implementation", status: "active", type: "task" } },
      });
      useAppStore.getState().openTab({ id: "t1", title: "T", type: "task" });
      const view = render(
        <>
          <Hub />
          <LatePane stage="implementation" show={true} />
        </>,
      );
      await shell.listening("pty:retrying");
      await frames();
      act(() => handleStageStarted({ taskId: "t1", sessionId: "s1", stage: "implementation" }));
      act(() => handlePtyOutput("s1", btoa(screen)));
      await frames();
      return view;
    }
    // The new agent draws from the screen's top as the CLI does: over what is left, words of both mix.
    const FRESH = "\u001b[Hit stays fine";
    /** The rows in sight, below the scrollback. */
    async function inSight(): Promise<string> {
      await shown();
      const buffer = widget!.buffer.active;
      const lines: string[] = [];
      for (let i = buffer.baseY; i < buffer.baseY + widget!.rows; i++)
        lines.push(buffer.getLine(i)?.translateToString(true) ?? "");
      return lines.join("\n").trimEnd();
    }

    it("starts the new session on a clean screen in the open pane, the last one's words in the scrollback", async () => {
      // The dead agent had drawn in its full screen, in a colour and with a scroll margin, and its
      // last words (why it ended) are on the main screen.
      await agentDrew("\u001b[?1049h\u001b[2;5r\u001b[31mworking on the sources\r\nsecond line");
      act(() => handlePtyOutput("s1", btoa("\u001b[?1049lNo conversation found\r\n")));
      await frames();
      retried("s2", "s1");
      await frames();
      act(() => handlePtyOutput("s2", btoa(FRESH)));
      expect(await inSight()).toBe("it stays fine");
      expect(await shown()).toContain("No conversation found");
      // Nothing of the dead agent's modes stays: the new text is in the default colour.
      const cell = widget!.buffer.active.getLine(widget!.buffer.active.baseY)?.getCell(0);
      expect(cell?.isFgDefault()).toBe(true);
    });

    it("drops the dead agent's lines still queued for the widget when the retry comes amid them", async () => {
      await agentDrew("working\r\n");
      const burst = Array.from({ length: 2000 }, (_, i) => `old line ${i}\r\n`).join("");
      expect(burst.length).toBeGreaterThan(FIRST_SLICE_CHARS * 2);
      act(() => handlePtyOutput("s1", btoa(burst)));
      await new Promise<void>((resolve) =>
        requestAnimationFrame(() => {
          retried("s2", "s1");
          resolve();
        }),
      );
      act(() => handlePtyOutput("s2", btoa(FRESH)));
      expect(await inSight()).toBe("it stays fine");
    });

    it("shows only the new session, and what it said before the retry was told, in a pane opened after it", async () => {
      const view = await agentDrew("working on the sources\r\n");
      view.rerender(
        <>
          <Hub />
          <LatePane stage="implementation" show={false} />
        </>,
      );
      await frames();
      act(() => handlePtyOutput("s2", btoa("early ")));
      retried("s2", "s1");
      act(() => handlePtyOutput("s2", btoa("and fine")));
      view.rerender(
        <>
          <Hub />
          <LatePane stage="implementation" show={true} />
        </>,
      );
      // The kept widget shows the new session alone; the dead one's words went up into its scrollback.
      expect(await inSight()).toBe("early and fine");
      expect((await shown()).split("\n").filter((line) => line !== "")).toEqual([
        "working on the sources",
        "early and fine",
      ]);
    });
  });

  it("shows output still waiting in a pane's queue when another pane of the same stage takes the widget", async () => {
    useTaskStore.setState({
      tasks: { t1: { id: "t1", title: "T", stage: "implementation", status: "active", type: "task" } },
    });
    const view = render(
      <>
        <Hub />
        <Pane key="first" ownerId="t1" stage="implementation" />
      </>,
    );
    await shell.quiet();
    await frames();
    act(() => shell.emit("korvane:stage-started", { taskId: "t1", sessionId: "s2", stage: "implementation" }));
    await frames();
    // The agent's first line is queued for the next frame, and the pane goes before that frame.
    act(() => handlePtyOutput("s2", btoa("first line\r\n")));
    view.rerender(
      <>
        <Hub />
        <Pane key="second" ownerId="t1" stage="implementation" />
      </>,
    );
    act(() => handlePtyOutput("s2", btoa("second line")));
    expect(await shown()).toBe("first line\nsecond line");
  });

  it("registers a new session: clears the old output and starts a run", async () => {
    render(<Pane ownerId="t1" stage="release" />);
    await frames();
    useStageRunStore.getState().appendPtyOutput("t1", "stale");
    act(() => binding.register("s5", "release"));
    const hub = useStageRunStore.getState();
    expect(hub.getPtyBuffer("t1")).toBeUndefined();
    expect(hub.ptySessions.t1).toBe("s5");
    expect(hub.activeStages.t1).toMatchObject({ stage: "release", status: "running" });
    await waitFor(() => expect(shell.sent("pty_resize").some((p) => p.args.sessionId === "s5")).toBe(true));
  });
});

// The run terminal over the real stores, bridge and terminal widgets: where its command comes
// from, the dialog that sets or confirms it, starting, stopping, restarting and its output.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { Terminal } from "@xterm/xterm";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../../bridge/bridge";
import { handlePtyOutput } from "../../sessions/useSessionHub";
import { useAppStore } from "../../stores/appStore";
import { useRunTerminalStore } from "../../stores/runTerminalStore";
import { useStageRunStore } from "../../stores/stageRunStore";
import { useToastStore } from "../../stores/toastStore";
import { releaseRunTerminal } from "../../taskActions/releaseRunTerminal";
import { loadTerminalKit } from "../../terminal/terminalKit";
import { terminalPool } from "../../terminal/terminalPool";
import { CommandFailure, FakeShell } from "../../test/fakeShell";
import { CONFIRMED_RUN_COMMANDS_KEY, rememberConfirmedRunCommand } from "./runCommand";
import { CHANGED_RUN_INTRO, FIRST_RUN_INTRO, RunCommandDialog, SAVED_HELP, UNSAVED_HELP } from "./RunCommandDialog";
import { RUN_LIMIT_TEXT, restartRun, startRun } from "./runFlows";
import { RunTerminalPanel } from "./RunTerminalPanel";

let shell: FakeShell;
let config: unknown;
let sessions: number;
const args = (command: string) => shell.sent(command).map((posted) => posted.args);
const toasts = () => useToastStore.getState().toasts.map((toast) => [toast.message, toast.variant]);

beforeAll(() => loadTerminalKit());
beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  config = { project: { name: "demo" }, repo: { runCommand: "npm start", baseBranch: "main" } };
  sessions = 0;
  useAppStore.setState({ projectPath: "/repo" });
  shell
    .on("read_config", () => config)
    .on("write_config", (a) => {
      config = a.config;
      return null;
    })
    .on("suggest_run_command", () => "pnpm dev")
    .on("start_run_terminal", (a) => ({ sessionId: `run-${++sessions}`, taskId: a.taskId }))
    .on("replay_run_terminal", () => "")
    .on("abort_stage", () => null)
    .on("pty_resize", () => null)
    .on("pty_write", () => null);
});

afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  await shell.drain();
  terminalPool.clear();
  useRunTerminalStore.getState().reset();
  useStageRunStore.getState().reset();
  useToastStore.setState({ toasts: [] });
  window.localStorage.clear();
  FakeShell.uninstall();
});

describe("starting a run", () => {
  it.each([
    {
      name: "a command this machine confirmed runs at once",
      stored: "npm start",
      confirmed: "npm start",
      dialog: null,
      started: ["npm start"],
    },
    {
      name: "a command changed in the shared configuration asks first, prefilled",
      stored: "npm run serve",
      confirmed: "npm start",
      dialog: { suggestion: "npm run serve", confirming: true },
      started: [],
    },
    {
      name: "a command never confirmed here asks first",
      stored: "npm start",
      confirmed: null,
      dialog: { suggestion: "npm start", confirming: true },
      started: [],
    },
    {
      name: "no command asks with the suggestion",
      stored: null,
      confirmed: "npm start",
      dialog: { suggestion: "pnpm dev", confirming: false },
      started: [],
    },
  ])("$name", async ({ stored, confirmed, dialog, started }) => {
    config = stored === null ? { project: {} } : { repo: { runCommand: `  ${stored} ` } };
    if (confirmed) rememberConfirmedRunCommand(confirmed);
    await startRun("t1");
    const request = useRunTerminalStore.getState().dialog;
    expect(request ? { suggestion: request.suggestion, confirming: request.confirming } : null).toEqual(dialog);
    expect(args("start_run_terminal").map((a) => a.command)).toEqual(started);
  });

  it("counts an unreadable configuration and a failed suggestion as nothing known", async () => {
    shell
      .on("read_config", () => new CommandFailure("config.yaml is not valid YAML"))
      .on("suggest_run_command", () => new CommandFailure("no worktree"));
    await startRun("t1");
    expect(useRunTerminalStore.getState().dialog).toEqual({ taskId: "t1", suggestion: "", confirming: false });
  });

  it("does nothing while the task's run is alive", async () => {
    useRunTerminalStore.getState().attach("t1", "run-0", "npm start");
    await startRun("t1");
    expect(shell.sent("read_config")).toEqual([]);
  });

  it.each([
    ["Concurrency limit reached: 4 sessions running", RUN_LIMIT_TEXT],
    ["spawn failed: no such folder", "Couldn't start the run: spawn failed: no such folder"],
  ])("tells a refused start (%s) in a toast", async (refusal, text) => {
    rememberConfirmedRunCommand("npm start");
    shell.on("start_run_terminal", () => new CommandFailure(refusal));
    await startRun("t1");
    expect(toasts()).toEqual([[text, "error"]]);
    expect(useRunTerminalStore.getState().terminals).toEqual({});
  });

  it("keeps the confirmed command per project", async () => {
    rememberConfirmedRunCommand("npm start");
    useAppStore.setState({ projectPath: "/other" });
    await startRun("t1");
    expect(useRunTerminalStore.getState().dialog?.confirming).toBe(true);
    window.localStorage.setItem(CONFIRMED_RUN_COMMANDS_KEY, "{not json");
    useRunTerminalStore.getState().closeDialog();
    await startRun("t1");
    expect(useRunTerminalStore.getState().dialog?.confirming).toBe(true);
  });
});

describe("run-command dialog", () => {
  const openWith = (suggestion: string, confirming = false) => {
    useRunTerminalStore.getState().openDialog("t1", suggestion, confirming);
    render(<RunCommandDialog taskId="t1" active />);
  };
  const field = () => screen.getByLabelText("Run command") as HTMLInputElement;

  it("stores the command, creating the repo part, runs it, and the next start runs it at once", async () => {
    config = { project: { name: "demo" } };
    openWith("pnpm dev");
    expect(screen.getByText(FIRST_RUN_INTRO)).toBeTruthy();
    expect(field().value).toBe("pnpm dev");
    fireEvent.change(field(), { target: { value: "  pnpm dev --host  " } });
    fireEvent.click(screen.getByRole("button", { name: "Save and run" }));
    await waitFor(() => expect(useRunTerminalStore.getState().dialog).toBeNull());
    expect(config).toEqual({ project: { name: "demo" }, repo: { runCommand: "pnpm dev --host" } });
    expect(useRunTerminalStore.getState().terminals.t1).toEqual({
      sessionId: "run-1",
      alive: true,
      command: "pnpm dev --host",
      startedHere: true,
    });
    useRunTerminalStore.getState().markExited("t1");
    releaseRunTerminal("t1");
    await startRun("t1");
    expect(args("start_run_terminal").map((a) => a.command)).toEqual(["pnpm dev --host", "pnpm dev --host"]);
  });

  it("keeps the other settings of the repo part and says when the command is new here", async () => {
    openWith("npm start", true);
    expect(screen.getByText(CHANGED_RUN_INTRO)).toBeTruthy();
    fireEvent.submit(field());
    await waitFor(() => expect(useRunTerminalStore.getState().dialog).toBeNull());
    expect(config).toEqual({ project: { name: "demo" }, repo: { runCommand: "npm start", baseBranch: "main" } });
  });

  it("says a failed save, never promising it is saved, and runs once without saving on the next press", async () => {
    shell.on("write_config", () => new CommandFailure("permission denied"));
    openWith("npm start");
    fireEvent.click(screen.getByRole("button", { name: "Save and run" }));
    expect((await screen.findByRole("alert")).textContent).toContain(
      "Couldn't save the run command: permission denied",
    );
    expect(screen.queryByText(SAVED_HELP)).toBeNull();
    expect(screen.getByText(UNSAVED_HELP)).toBeTruthy();
    expect(shell.sent("start_run_terminal")).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Run once" }));
    await waitFor(() => expect(useRunTerminalStore.getState().dialog).toBeNull());
    expect([shell.sent("write_config").length, args("start_run_terminal")]).toEqual([
      1,
      [{ taskId: "t1", command: "npm start" }],
    ]);
    expect(window.localStorage.getItem(CONFIRMED_RUN_COMMANDS_KEY)).toBeNull();
  });

  it("shows a refused start inside the dialog and stays open", async () => {
    shell.on("start_run_terminal", () => new CommandFailure("Concurrency limit reached"));
    openWith("npm start");
    fireEvent.click(screen.getByRole("button", { name: "Save and run" }));
    expect((await screen.findByRole("alert")).textContent).toBe(RUN_LIMIT_TEXT);
    expect(useRunTerminalStore.getState().dialog?.taskId).toBe("t1");
  });

  it("cannot submit a blank command, and shows only while its pane is active and the request is its task's", () => {
    openWith("   ");
    expect(screen.getByRole("button", { name: "Save and run" })).toHaveProperty("disabled", true);
    cleanup();
    render(<RunCommandDialog taskId="t1" active={false} />);
    expect(screen.queryByLabelText("Run command")).toBeNull();
    cleanup();
    render(<RunCommandDialog taskId="t2" active />);
    expect(screen.queryByLabelText("Run command")).toBeNull();
  });
});

// Real terminal widgets are slow to build on a busy machine; waiting longer changes no outcome.
const PATIENCE = { timeout: 10_000 };

describe("run terminal panel", () => {
  const button = (name: string) => screen.getByRole("button", { name });
  // A button is busy until its action has wholly finished, even once the store already shows the new state.
  const press = async (name: string) => {
    await waitFor(() => expect(button(name)).toHaveProperty("disabled", false), PATIENCE);
    fireEvent.click(button(name));
  };

  it("shows the command before it runs, then runs, stops and restarts it in a new session on a cleared screen", async () => {
    rememberConfirmedRunCommand("npm start");
    render(<RunTerminalPanel taskId="t1" />);
    const panel = screen.getByRole("complementary", { name: "Run terminal" });
    await waitFor(() => expect(screen.getByTestId("run-command").textContent).toBe("npm start"), PATIENCE);
    expect(panel.dataset.state).toBe("idle");
    await press("Start run terminal");
    await waitFor(() => expect(panel.dataset.state).toBe("alive"), PATIENCE);
    const reset = vi.spyOn(terminalPool, "resetScrollback");
    await press("Stop run terminal");
    await waitFor(() => expect(panel.dataset.state).toBe("exited"), PATIENCE);
    expect(screen.getByText("Exited")).toBeTruthy();
    expect(args("abort_stage")).toEqual([{ sessionId: "run-1" }]);
    await press("Restart run terminal");
    await waitFor(() => expect(useRunTerminalStore.getState().terminals.t1?.sessionId).toBe("run-2"), PATIENCE);
    expect(reset).toHaveBeenCalledWith("t1:run");
    expect(args("start_run_terminal")).toEqual([
      { taskId: "t1", command: "npm start" },
      { taskId: "t1", command: "npm start" },
    ]);
    reset.mockRestore();
  });

  it("says when no command is set, and marks the run exited when its process ends", async () => {
    config = {};
    useRunTerminalStore.getState().attach("t2", "run-9", "make serve");
    render(
      <>
        <RunTerminalPanel taskId="t1" />
        <RunTerminalPanel taskId="t2" />
      </>,
    );
    await waitFor(
      () =>
        expect(screen.getAllByTestId("run-command").map((c) => c.textContent)).toEqual([
          "No run command set yet",
          "make serve",
        ]),
      PATIENCE,
    );
    act(() =>
      shell.emit("pty:exit", { sessionId: "run-9", taskId: "t2", stage: "run", reason: "completed", exitCode: 0 }),
    );
    await waitFor(() => expect(useRunTerminalStore.getState().terminals.t2.alive).toBe(false));
  });

  it("replays the session's history once, then after a remount writes only the output it missed", async () => {
    shell.on("replay_run_terminal", () => btoa("history\r\n"));
    useRunTerminalStore.getState().attach("t1", "run-1", "npm start");
    const { unmount } = render(<RunTerminalPanel taskId="t1" />);
    await waitFor(() => expect(args("replay_run_terminal")).toEqual([{ sessionId: "run-1" }]), PATIENCE);
    await waitFor(() => expect(terminalPool.getPaneState("t1:run")).not.toBeNull(), PATIENCE);
    act(() => handlePtyOutput("run-1", btoa("live\r\n")));
    await waitFor(() => expect(terminalPool.getPaneState("t1:run")?.pinnedAt).toBe("live\r\n".length), PATIENCE);
    unmount();
    act(() => handlePtyOutput("run-1", btoa("away\r\n")));
    render(<RunTerminalPanel taskId="t1" />);
    await waitFor(
      () => expect(terminalPool.getPaneState("t1:run")?.pinnedAt).toBe("live\r\naway\r\n".length),
      PATIENCE,
    );
    expect(shell.sent("replay_run_terminal")).toHaveLength(1);
  });

  it("shows a started run's first output that reached the page before the start's answer, though the back end's history lacks it", async () => {
    // The output event and the history's answer come by different roads: the event can come first,
    // and the history be read before the chunk was kept.
    const shown = () => {
      const terminal = (window as unknown as Record<string, { entries: Map<string, { terminal: Terminal }> }>)[
        "__korvane_terminal_pool_v1__"
      ].entries.get("t1:run")?.terminal;
      const lines: string[] = [];
      for (let i = 0; i < (terminal?.buffer.active.length ?? 0); i++)
        lines.push(terminal!.buffer.active.getLine(i)?.translateToString(true) ?? "");
      return lines.join("\n");
    };
    shell.on("start_run_terminal", (a) => {
      const sessionId = `run-${++sessions}`;
      handlePtyOutput(sessionId, btoa(`first words of ${sessionId}\r\n`));
      return { sessionId, taskId: a.taskId };
    });
    rememberConfirmedRunCommand("npm start");
    render(<RunTerminalPanel taskId="t1" />);
    await press("Start run terminal");
    await waitFor(() => expect(shown()).toContain("first words of run-1"), PATIENCE);
    act(() => handlePtyOutput("run-1", btoa("then more\r\n")));
    await waitFor(() => expect(shown()).toContain("then more"), PATIENCE);
    await press("Stop run terminal");
    await press("Restart run terminal");
    await waitFor(() => expect(shown()).toContain("first words of run-2"), PATIENCE);
    expect(shown()).not.toContain("first words of run-1");
    expect(shown().match(/first words of run-2/g)).toHaveLength(1);
  });

  it("does nothing on restart while the run is alive", async () => {
    useRunTerminalStore.getState().attach("t1", "run-1", "npm start");
    await restartRun("t1");
    expect(shell.sent("start_run_terminal")).toEqual([]);
  });
});

describe("run terminal store", () => {
  it("marks an exit once, and clearing a task drops its entry and only its own dialog", () => {
    const store = useRunTerminalStore.getState();
    store.markExited("t1");
    expect(useRunTerminalStore.getState().terminals).toEqual({});
    store.attach("t1", "run-1", "npm start");
    store.attach("t2", "run-2", "npm start");
    store.markExited("t1");
    const once = useRunTerminalStore.getState().terminals;
    store.markExited("t1");
    expect(useRunTerminalStore.getState().terminals).toBe(once);
    store.openDialog("t2", "x");
    store.clearForTask("t1");
    expect([
      Object.keys(useRunTerminalStore.getState().terminals),
      useRunTerminalStore.getState().dialog?.taskId,
    ]).toEqual([["t2"], "t2"]);
    store.clearForTask("t2");
    expect(useRunTerminalStore.getState().dialog).toBeNull();
  });
});

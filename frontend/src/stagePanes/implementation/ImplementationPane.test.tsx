// The implementation pane over the real stores and bridge: starting, the approval bar, feedback,
// progress events, the final phase's advance, the blocked commit and the read-only record.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge } from "../../bridge/bridge";
import { useAppStore } from "../../stores/appStore";
import { useStageRunStore } from "../../stores/stageRunStore";
import { useTaskStore } from "../../stores/taskStore";
import { useTaskViewStore } from "../../stores/taskViewStore";
import { useToastStore } from "../../stores/toastStore";
import { taskDocumentCache } from "../../tasks/taskDocumentCache";
import type { TaskEvent, TaskRecord, TaskSummary } from "../../tasks/types";
import { terminalPool } from "../../terminal/terminalPool";
import { CommandFailure, FakeShell } from "../../test/fakeShell";
import { ImplementationPane } from "./ImplementationPane";
import { installFocusRescue } from "../../ui/focusRescue";
import { useManualTestChecksStore } from "./manualTestChecksStore";

let shell: FakeShell;
let record: TaskRecord;
let sessions: unknown[];

const BODY = [
  "## Phase Outcomes",
  "- **Phase 1: Greeting text**: the greeting's words exist",
  "- **Phase 2: Greeting command**: the command prints them",
  "",
  "## Implementation Phases",
  "",
  "### Phase 1: Greeting text",
  "**Scope:** the words in src/greeting.txt",
  "",
  "### Phase 2: Greeting command",
  "**Scope:** a command that prints them",
  "",
].join("\n");

const MANUAL_TESTS: TaskEvent = {
  type: "manual_tests",
  phase: 0,
  phase_title: "Greeting text",
  items: [{ description: "Run `greet`" }, { description: "Read <the> words" }],
  timestamp: "2026-01-01T10:00:00Z",
};

function task(fields: Partial<TaskRecord> = {}, phaseStatus?: string): TaskRecord {
  return {
    id: "t1",
    title: "Greet by name",
    status: "active",
    stage: "implementation",
    phase: 0,
    totalPhases: 2,
    body: BODY,
    worktreePath: "/repo/.korvane-worktrees/t1",
    workflow: { stages: ["scope", "implementation", "review", "release"] },
    stages: {
      implementation: { status: "in_progress", ...(phaseStatus ? { phaseStatus } : {}) } as { status: string },
    },
    events: [],
    ...fields,
  };
}

const summary = (t: TaskRecord): TaskSummary => ({
  id: t.id,
  title: t.title,
  stage: t.stage,
  status: t.status,
  type: "task",
});
const args = (command: string) => shell.sent(command).map((posted) => posted.args);

function show(next: TaskRecord) {
  record = next;
  useTaskStore.setState({ tasks: { [next.id]: summary(next) }, hasLoadedOnce: true });
}

/** The pane with the agent's session live, as after a start: the terminal view. */
function withLiveSession() {
  sessions = [{ sessionId: "s1", taskId: "t1", stage: "implementation", status: "running" }];
  const hub = useStageRunStore.getState();
  hub.setPtySession("t1", "s1");
  hub.setImplementationView("t1", "terminal");
}

async function emit(event: string, payload: unknown) {
  await act(() => shell.listening(event));
  act(() => shell.emit(event, payload));
  await shell.quiet();
}

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  sessions = [];
  show(task());
  shell
    .on("read_task", () => record)
    .on("list_tasks", () => [summary(record)])
    .on("list_pty_sessions", () => sessions)
    .on("list_context_readings", () => ({}))
    .on("replay_agent_terminal", () => ({ data: "" }))
    .on("stage_run_state", () => null)
    .on("pty_resize", () => null)
    .on("abort_stage", () => null)
    .on("get_task_diff", () => ({ diffText: "", truncated: false, baseBranch: "main" }))
    .on("get_latest_claude_session", () => ({ claudeSessionUuid: "c-1" }))
    .on("start_stage_agent", () => ({ sessionId: "s-new" }))
    .on("approve_phase", () => null)
    .on("request_phase_changes", () => null)
    .on("approve_stage", () => null)
    .on("update_stage", () => null);
});

afterEach(async () => {
  cleanup();
  await shell.drain();
  terminalPool.clear();
  taskDocumentCache.clear();
  useTaskStore.getState().reset();
  useStageRunStore.getState().reset();
  useManualTestChecksStore.getState().reset();
  useTaskViewStore.setState({ viewingStages: {}, paneValues: {}, splitPercents: {} });
  useAppStore.setState({ openTabs: [], activeTabId: null });
  useToastStore.setState({ toasts: [] });
  FakeShell.uninstall();
});

const renderPane = (readOnly = false) =>
  render(<ImplementationPane taskId="t1" stage="implementation" readOnly={readOnly} />);

describe("starting and the views", () => {
  it("starts from the overview card and shows the terminal with the phase label", async () => {
    show(task({ stages: { implementation: { status: "pending" } } }));
    renderPane();
    fireEvent.click(await screen.findByTestId("stage-action"));
    await screen.findByText("Implementation · Phase 1 of 2");
    await waitFor(() =>
      expect(args("start_stage_agent")).toEqual([
        { taskId: "t1", stage: "implementation", mode: null, resumeSessionId: null },
      ]),
    );
    expect(screen.getByRole("separator", { name: "Resize terminal and progress panels" })).toBeTruthy();
  });

  it.each([
    [{ totalPhases: undefined }, "Implementation · Phase 1 of 1"],
    [{ totalPhases: 0 }, "Implementation · Phase 1 of 1"],
    [{ phase: 2, totalPhases: 3 }, "Implementation · Phase 3 of 3"],
  ])("a task with %j is labelled %s", async (fields, label) => {
    show(task(fields));
    withLiveSession();
    renderPane();
    await screen.findByText(label);
  });

  it("shows a failed start as the start error", async () => {
    shell.on("start_stage_agent", () => new CommandFailure("concurrency cap reached"));
    show(task({ stages: { implementation: { status: "pending" } } }));
    renderPane();
    fireEvent.click(await screen.findByTestId("stage-action"));
    expect((await screen.findByTestId("implementation-start-error")).textContent).toBe(
      "Failed to start implementation agent: concurrency cap reached",
    );
  });

  it.each([
    ["no session is left", () => {}],
    [
      "the agent's session has just ended",
      () => {
        withLiveSession();
        sessions = [];
        useStageRunStore.getState().setStageExecution("t1", {
          taskId: "t1",
          stage: "implementation",
          status: "completed",
          progress: 100,
          startedAt: "2026-01-01T10:00:00Z",
        });
      },
    ],
  ])("a waiting phase's approval is the one next step, on top, when %s", async (_, arrange) => {
    arrange();
    show(
      task(
        {
          events: [
            {
              type: "progress_report",
              phase: 1,
              percentage: 100,
              description: "done",
              timestamp: "2026-01-01T10:00:00Z",
            },
          ],
        },
        "awaiting_approval",
      ),
    );
    renderPane();
    await screen.findByText("Phase 1: Greeting text is ready for your review");
    // Approving starts the next phase's implementer itself: nothing says the run stopped or offers to resume.
    const approve = screen.getByTestId("approve-phase");
    expect(approve.getAttribute("data-variant")).toBe("accent");
    expect(approve.getAttribute("data-attention")).not.toBeNull();
    await act(() => shell.settleBeforeAbsence());
    expect(screen.queryByTestId("session-ended-banner")).toBeNull();
    expect(screen.queryByRole("button", { name: "Resume" })).toBeNull();
    // The bar comes before the terminal and the intel column.
    const separator = screen.getByRole("separator", { name: "Resize terminal and progress panels" });
    expect(
      screen.getByTestId("phase-approval-bar").compareDocumentPosition(separator) & Node.DOCUMENT_POSITION_FOLLOWING,
    ).toBeTruthy();
    // The overall figure counts the finished phase: one of two phases done is half the stage.
    fireEvent.click(screen.getByRole("tab", { name: "Phase" }));
    const progress = await screen.findByRole("complementary", { name: "Implementation progress" });
    expect(within(progress).getByText("Phase 1 of 2").nextElementSibling?.textContent).toBe("50%");
  });
});

describe("run state", () => {
  const report = (fields: Record<string, unknown>) => ({
    sessionId: "s1",
    state: "working",
    lastTool: "mcp__korvane__korvane_report_progress",
    lastCallAt: "2026-01-01T10:00:00Z",
    startedAt: "2026-01-01T09:58:00Z",
    quietMinutes: 0,
    reason: null,
    idleLimitMinutes: 10,
    firstCallLimitMinutes: 3,
    ...fields,
  });

  it("says what a working run last did, and offers a restart once it goes quiet", async () => {
    let answer: unknown = report({});
    shell.on("stage_run_state", () => answer);
    withLiveSession();
    renderPane();
    const line = await screen.findByTestId("stage-run-state");
    expect(line.textContent).toContain("Last korvane call: korvane_report_progress, just now.");
    expect(within(line).queryByRole("button")).toBeNull();
    expect(args("stage_run_state")[0]).toEqual({ taskId: "t1", stage: "implementation" });

    answer = report({ state: "idle", quietMinutes: 12 });
    cleanup();
    renderPane();
    const notice = await screen.findByText("No progress for 12 minutes");
    const card = notice.closest('[data-testid="stage-run-state"]') as HTMLElement;
    expect(within(card).getByRole("button", { name: "Open terminal" })).toBeTruthy();
    fireEvent.click(within(card).getByRole("button", { name: "Restart this stage" }));
    await waitFor(() =>
      expect(args("start_stage_agent")).toEqual([
        { taskId: "t1", stage: "implementation", mode: null, resumeSessionId: null },
      ]),
    );
    expect(args("abort_stage")).toEqual([{ sessionId: "s1" }]);
  });
});

describe("phase approval bar", () => {
  it("brings the manual tests forward when the agent asks, and approves with the ticked steps", async () => {
    withLiveSession();
    renderPane();
    await screen.findByText("Implementation · Phase 1 of 2");
    show(task({ events: [MANUAL_TESTS] }, "awaiting_approval"));
    await emit("mcp:manual-tests", { taskId: "t1" });
    const tests = await screen.findByRole("complementary", { name: "Manual tests" });
    expect(screen.getByRole("tab", { name: "Tests — action needed" }).getAttribute("aria-selected")).toBe("true");
    expect(within(tests).getByText("0 of 2 checked")).toBeTruthy();
    // Angle brackets read as text, code as a copy chip.
    expect(within(tests).getByText("Read <the> words", { exact: false })).toBeTruthy();
    fireEvent.click(within(tests).getByLabelText(/Read/));
    expect(within(tests).getByText("1 of 2 checked")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Approve and continue" }));
    await waitFor(() => expect(args("approve_phase")).toEqual([{ id: "t1", phase: 0, checkedIndices: [1] }]));
  });

  it("brings the manual tests forward when they arrive after the request for approval", async () => {
    withLiveSession();
    renderPane();
    await screen.findByText("Implementation · Phase 1 of 2");
    show(task({}, "awaiting_approval"));
    await emit("mcp:phase-complete", { taskId: "t1" });
    await screen.findByText("Phase 1: Greeting text is ready for your review");
    show(task({ events: [MANUAL_TESTS] }, "awaiting_approval"));
    await emit("mcp:manual-tests", { taskId: "t1" });
    await screen.findByRole("complementary", { name: "Manual tests" });
    expect(screen.getByRole("tab", { name: "Tests — action needed" }).getAttribute("aria-selected")).toBe("true");
  });

  it("brings the manual tests forward when the pane first shows an armed phase, and once only", async () => {
    show(task({ events: [MANUAL_TESTS] }, "awaiting_approval"));
    withLiveSession();
    const { unmount } = renderPane();
    await screen.findByRole("complementary", { name: "Manual tests" });
    expect(screen.getByRole("tab", { name: "Tests — action needed" }).getAttribute("aria-selected")).toBe("true");
    // The builder's own choice stands when the pane shows up again for the same armed phase.
    fireEvent.click(screen.getByRole("tab", { name: /^Phase$/ }));
    unmount();
    renderPane();
    await screen.findByRole("tab", { name: "Tests — action needed" });
    expect(screen.getByRole("tab", { name: /^Phase$/ }).getAttribute("aria-selected")).toBe("true");
  });

  it("shows a failed approval under the bar, and a sync conflict as the shared toast too", async () => {
    show(task({}, "awaiting_approval"));
    withLiveSession();
    shell.on("approve_phase", () => new CommandFailure("ERR_SYNC_CONFLICT: remote moved"));
    renderPane();
    fireEvent.click(await screen.findByRole("button", { name: "Approve and continue" }));
    const bar = screen.getByTestId("phase-approval-bar");
    expect((await within(bar).findByRole("alert")).textContent).toBe("remote moved");
    expect(useToastStore.getState().toasts.map((toast) => toast.message)).toEqual([
      "Sync conflict — routed back to implementer",
    ]);
  });

  it("sends phase feedback from the draft and continues the agent; a failure keeps the draft", async () => {
    show(task({}, "awaiting_approval"));
    withLiveSession();
    let fail = true;
    shell.on("request_phase_changes", () => (fail ? new CommandFailure("task locked") : null));
    renderPane();
    // The pane may still be settling its loads when the button first shows, and a click on a
    // button that a render then replaced opens nothing: the click is repeated until the draft shows.
    const area = await waitFor(() => {
      const shown = screen.queryByLabelText("What needs to change in Phase 1?");
      if (shown) return shown;
      fireEvent.click(screen.getByRole("button", { name: "Request changes" }));
      return screen.getByLabelText("What needs to change in Phase 1?");
    });
    await waitFor(() => expect(document.activeElement).toBe(area));
    const send = screen.getByRole("button", { name: "Send" });
    expect(send).toHaveProperty("disabled", true);
    fireEvent.change(area, { target: { value: "Say hello, not hi" } });
    fireEvent.click(send);
    expect((await within(screen.getByTestId("phase-approval-bar")).findByRole("alert")).textContent).toBe(
      "task locked",
    );
    expect((screen.getByLabelText("What needs to change in Phase 1?") as HTMLTextAreaElement).value).toBe(
      "Say hello, not hi",
    );
    fail = false;
    sessions = [];
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() =>
      expect(args("start_stage_agent")).toEqual([
        { taskId: "t1", stage: "implementation", mode: "continue", resumeSessionId: null },
      ]),
    );
    expect(args("request_phase_changes").at(-1)).toEqual({ id: "t1", phase: 0, feedback: "Say hello, not hi" });
    expect(screen.queryByLabelText("What needs to change in Phase 1?")).toBeNull();
  });

  it("sends phase feedback by Ctrl+Enter, and the focus lands on the task's heading, not on the page's body", async () => {
    const remove = installFocusRescue(document);
    try {
      show(task({}, "awaiting_approval"));
      withLiveSession();
      shell.on("request_phase_changes", () => {
        // The agent takes the request: the bar turns to what was asked.
        record = task(
          {
            events: [
              { type: "phase_changes_requested", phase: 0, feedback: "Say hello", timestamp: "2026-01-01T10:00:00Z" },
            ],
          },
          "changes_requested",
        );
        return null;
      });
      renderPane();
      const area = await waitFor(() => {
        const shown = screen.queryByLabelText("What needs to change in Phase 1?");
        if (shown) return shown;
        fireEvent.click(screen.getByRole("button", { name: "Request changes" }));
        return screen.getByLabelText("What needs to change in Phase 1?");
      });
      await waitFor(() => expect(document.activeElement).toBe(area));
      fireEvent.change(area, { target: { value: "Say hello" } });
      fireEvent.keyDown(area, { key: "Enter", code: "Enter", ctrlKey: true });
      await waitFor(() =>
        expect(args("request_phase_changes")).toEqual([{ id: "t1", phase: 0, feedback: "Say hello" }]),
      );
      await waitFor(() => expect(screen.queryByLabelText("What needs to change in Phase 1?")).toBeNull());
      await waitFor(() => {
        // Nothing waits for the builder while the agent works on it: the task's heading has the focus.
        expect(document.activeElement).toBe(screen.getByRole("heading", { level: 1, name: "Greet by name" }));
      });
    } finally {
      remove();
    }
  });

  it.each([
    [120, false],
    [121, true],
  ])("feedback of %i characters has a toggle: %s", async (length, toggle) => {
    const feedback = "y".repeat(length);
    show(
      task(
        { events: [{ type: "phase_changes_requested", phase: 0, feedback, timestamp: "2026-01-01T10:00:00Z" }] },
        "changes_requested",
      ),
    );
    withLiveSession();
    renderPane();
    const bar = await screen.findByTestId("phase-approval-bar");
    expect(within(bar).getByText(/^Changes requested/)).toBeTruthy();
    expect(within(bar).queryByRole("button", { name: "Show full feedback" }) !== null).toBe(toggle);
    expect(within(bar).getByText(toggle ? `${"y".repeat(120)}…` : feedback)).toBeTruthy();
  });
});

describe("events", () => {
  it("keeps the higher progress of a phase and ignores a report without a number", async () => {
    withLiveSession();
    renderPane();
    await screen.findByText("Implementation · Phase 1 of 2");
    await emit("mcp:progress", { taskId: "t1", phase: 1, percentage: 60, description: "Running verification checks" });
    await emit("mcp:progress", { taskId: "t1", phase: 1, percentage: 40, description: "Back" });
    await emit("mcp:progress", { taskId: "t1", phase: "x", percentage: 90 });
    await emit("mcp:progress", { taskId: "other", phase: 1, percentage: 95 });
    const row = screen.getByRole("listitem", { name: /^Phase 1, .*, active$/ });
    expect(row.textContent).toContain("60%");
    expect(screen.getByText("Running verification checks")).toBeTruthy();
  });

  it.each([
    ["crashed", "failed"],
    ["aborted", "stopped"],
  ])("says the active phase's agent ended (%s) once it has, not that it runs", async (reason, pill) => {
    withLiveSession();
    useStageRunStore.getState().setStageExecution("t1", {
      taskId: "t1",
      stage: "implementation",
      status: "running",
      progress: 0,
      startedAt: "2026-01-01T10:00:00Z",
    });
    renderPane();
    await screen.findByText("Implementation · Phase 1 of 2");
    const row = () => screen.getByRole("listitem", { name: /^Phase 1, .*, active$/ });
    expect(within(row()).getByText("running")).toBeTruthy();
    await emit("pty:exit", { sessionId: "s1", taskId: "t1", stage: "implementation", reason, exitCode: 137 });
    await waitFor(() => expect(within(row()).queryByText("running")).toBeNull());
    expect(within(row()).getByText(pill)).toBeTruthy();
  });

  it.each([
    ["stop", ["approve_stage", "update_stage", "start_stage_agent"]],
    ["auto", []],
  ])("approving the final phase with the gate at %s advances on its own: %j", async (policy, calls) => {
    show(task({ phase: 2, gatePolicies: { implementation: policy } }));
    withLiveSession();
    renderPane();
    await screen.findByText("Implementation · Phase 2 of 2");
    await emit("korvane:phase-approved", { taskId: "t1", phase: 1, isFinalPhase: true, sessionId: null });
    const sent = () =>
      ["approve_stage", "update_stage", "start_stage_agent"].filter((command) => shell.sent(command).length > 0);
    // The advance is a chain of round trips: wait for its end, or for the quiet of a pane that stays put.
    if (calls.length > 0) await waitFor(() => expect(sent()).toEqual(calls));
    else await shell.settleBeforeAbsence();
    expect(sent()).toEqual(calls);
    if (policy === "stop") {
      expect(args("update_stage")).toEqual([{ id: "t1", stage: "review" }]);
      expect(args("start_stage_agent")).toEqual([{ taskId: "t1", stage: "review", mode: null, resumeSessionId: null }]);
    }
  });

  it("stays quiet when the advance meets a drifted worktree, and continues the agent once it is recovered", async () => {
    show(task({ phase: 2, stages: { implementation: { status: "awaiting_approval" } } }));
    withLiveSession();
    shell.on("approve_stage", () => new CommandFailure("ERR_WORKTREE_DRIFT_RECOVERED: head moved"));
    renderPane();
    fireEvent.click(await screen.findByTestId("advance-stage"));
    await waitFor(() => expect(args("approve_stage")).toHaveLength(1));
    await shell.settleBeforeAbsence();
    expect(args("update_stage")).toEqual([]);
    expect(useToastStore.getState().toasts).toEqual([]);
    await emit("korvane:worktree-drift-recovered", { taskId: "t1" });
    await waitFor(() =>
      expect(args("start_stage_agent")).toEqual([
        { taskId: "t1", stage: "implementation", mode: "continue", resumeSessionId: null },
      ]),
    );
  });

  it("toasts any other failure of the advance", async () => {
    show(task({ phase: 2, stages: { implementation: { status: "awaiting_approval" } } }));
    withLiveSession();
    shell.on("update_stage", () => new CommandFailure("Stage review is not in this workflow"));
    renderPane();
    const advance = await screen.findByTestId("advance-stage");
    expect(advance.textContent).toBe("Advance to Review");
    fireEvent.click(advance);
    await waitFor(() =>
      expect(useToastStore.getState().toasts.map((toast) => toast.message)).toEqual([
        "Stage review is not in this workflow",
      ]),
    );
  });
});

describe("banners", () => {
  it("lists five of seven blocked paths and retries the commit without checked steps, its failure as the start error", async () => {
    const paths = Array.from({ length: 7 }, (_, i) => `src/file${i}.ts`);
    show(
      task({
        events: [{ type: "phase_commit_failed", phase: 0, phase_title: "Greeting text", error: "hook failed", paths }],
      }),
    );
    withLiveSession();
    shell.on("approve_phase", () => new CommandFailure("still failing"));
    renderPane();
    const banner = await screen.findByTestId("phase-commit-blocked");
    expect(within(banner).getByText("Phase commit blocked — Phase 1: Greeting text")).toBeTruthy();
    expect(within(banner).getAllByRole("listitem")).toHaveLength(5);
    fireEvent.click(within(banner).getByRole("button", { name: "+2 more" }));
    expect(within(banner).getAllByRole("listitem")).toHaveLength(7);
    fireEvent.click(within(banner).getByRole("button", { name: "Retry approval" }));
    expect((await screen.findByTestId("implementation-start-error")).textContent).toBe(
      "Failed to start implementation agent: still failing",
    );
    expect(args("approve_phase")).toEqual([{ id: "t1", phase: 0, checkedIndices: null }]);
  });

  it.each([
    [[{ type: "stage_looped_back" }], "Phase — action needed"],
    [[{ type: "stage_looped_back" }, { type: "task_completed" }], "Phase"],
  ])("after %j the Phase tab is named %s", async (events, name) => {
    show(
      task({
        events,
        loopBackHistory: [
          {
            fromStage: "review",
            reason: "Test fails",
            actor: { kind: "agent", agentType: "reviewer" },
            occurredAt: "2026-01-02 10:00",
          },
        ],
      }),
    );
    withLiveSession();
    renderPane();
    await screen.findByRole("tab", { name });
  });
});

describe("read-only record", () => {
  it("shows the intel column alone, with its phase strip and archived manual tests", async () => {
    show(
      task({
        phase: 2,
        stage: "review",
        events: [
          MANUAL_TESTS,
          { type: "phase_approved", phase: 0 },
          { type: "test_results", phase: 1, passed: 3, failed: 1 },
        ],
      }),
    );
    renderPane(true);
    const tabs = await screen.findByRole("tablist", { name: "Intel sections" });
    expect(
      within(tabs)
        .getAllByRole("tab")
        .map((tab) => tab.getAttribute("aria-label")),
    ).toEqual(["Phase", "Results — tests failing"]);
    expect(screen.queryByTestId("stage-terminal")).toBeNull();
    fireEvent.click(within(tabs).getByRole("tab", { name: "Results — tests failing" }));
    expect(screen.getByTestId("test-gate").textContent).toBe("Tests failing — phase blocked");
  });
});

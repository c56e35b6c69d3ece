// The scope pane over the real stores and bridge, with the back end's commands faked in the shell.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge } from "../../bridge/bridge";
import { useStageRunStore } from "../../stores/stageRunStore";
import { useTaskStore } from "../../stores/taskStore";
import { useTaskViewStore } from "../../stores/taskViewStore";
import { useToastStore } from "../../stores/toastStore";
import { SYNC_CONFLICT_TEXT } from "../../taskPage/stageFailure";
import { taskDocumentCache } from "../../tasks/taskDocumentCache";
import type { TaskRecord, TaskSummary } from "../../tasks/types";
import { clearLiveStageContentCache } from "../../tasks/useLiveStageContent";
import { terminalPool } from "../../terminal/terminalPool";
import { CommandFailure, FakeShell } from "../../test/fakeShell";
import { NO_AGENT_NOTICE, SEND_FAILED_NOTICE, UPDATING_TEXT } from "./reclassification";
import { ScopePane } from "./ScopePane";

let shell: FakeShell;
let records: Record<string, TaskRecord>;
let questions: Record<string, unknown>[];

const INITIAL =
  "## What We're Building\nA greeting.\n\n## Expected Outcome\n- greets by name\n- waves\n\n## Out of Scope\n- translations\n";
const FULL = `${INITIAL}\n## Requirements\n- R1: greets\n\n## Acceptance Criteria\n- [ ] prints the name\n`;
const WORKFLOW = {
  tier: "standard",
  template: "backend-feature",
  stages: ["scope", "implementation", "review", "release"],
};
const scopeUpdate = (revision: number) => ({
  type: "scope_update",
  stage: "scope",
  revision,
  timestamp: "2026-01-01T00:00:00Z",
});

const summary = (task: TaskRecord): TaskSummary => ({
  id: task.id,
  title: task.title,
  stage: task.stage,
  status: task.status,
  type: "task",
});
const args = (command: string) => shell.sent(command).map((posted) => posted.args);
const toasts = () => useToastStore.getState().toasts.map((toast) => [toast.message, toast.variant]);

function withTask(fields: Partial<TaskRecord> = {}) {
  const task: TaskRecord = {
    id: "t1",
    title: "Greet by name",
    status: "active",
    stage: "scope",
    events: [],
    ...fields,
  };
  records[task.id] = task;
  useTaskStore.setState({ tasks: { [task.id]: summary(task) }, hasLoadedOnce: true });
  return task;
}

const awaiting = (body: string, fields: Partial<TaskRecord> = {}) =>
  withTask({
    body,
    stages: { scope: { status: "awaiting_approval" } },
    events: [scopeUpdate(body === FULL ? 2 : 1)],
    ...fields,
  });

const question = (id: string, fields: Record<string, unknown> = {}) => ({
  id,
  question: `Question ${id}?`,
  suggestedAnswer: `Suggestion ${id}`,
  answer: null,
  status: "open",
  ...fields,
});

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  records = {};
  questions = [];
  shell
    .on("read_task", (a) => records[String(a.id)] ?? new CommandFailure(`Task not found: ${String(a.id)}`))
    .on("list_tasks", () => Object.values(records).map(summary))
    .on("list_pty_sessions", () => [])
    .on("list_context_readings", () => ({}))
    .on("list_scope_questions", () => questions)
    .on("pty_resize", () => null)
    .on("abort_stage", () => null)
    .on("start_stage_agent", () => ({ sessionId: "s-new" }))
    .on("get_latest_claude_session", () => ({ claudeSessionUuid: "c-latest" }))
    .on("approve_scope", () => null)
    .on("update_stage", () => null)
    .on("request_changes", () => null)
    .on("link_issue", () => null)
    .on("unlink_issue", () => null);
});

afterEach(async () => {
  cleanup();
  await shell.drain();
  terminalPool.clear();
  taskDocumentCache.clear();
  clearLiveStageContentCache();
  useTaskStore.getState().reset();
  useStageRunStore.getState().reset();
  useTaskViewStore.setState({ viewingStages: {}, paneValues: {} });
  useToastStore.setState({ toasts: [] });
  FakeShell.uninstall();
});

const renderPane = (readOnly = false) => render(<ScopePane taskId="t1" stage="scope" readOnly={readOnly} />);

describe("starting and resuming the scope agent", () => {
  it("starts a fresh agent in mode start when the task has no scope yet", async () => {
    withTask();
    renderPane();
    fireEvent.click(await screen.findByRole("button", { name: "Start Scoping" }));
    await waitFor(() =>
      expect(args("start_stage_agent")).toEqual([
        { taskId: "t1", stage: "scope", mode: "start", resumeSessionId: null },
      ]),
    );
    await waitFor(() => expect(screen.getByTestId("stage-pane").getAttribute("data-run-status")).toBe("running"));
    expect(screen.getByRole("button", { name: "Abort scope generation" })).toBeTruthy();
    expect(screen.getByTestId("terminal-fold-bar").textContent).toBe("Scoping...");
  });

  it("resumes an agent that has written a scope in mode continue with the stage's latest session, once per press", async () => {
    withTask({ body: INITIAL, events: [scopeUpdate(1)] });
    renderPane();
    const resume = await screen.findByRole("button", { name: "Resume Scoping" });
    fireEvent.click(resume);
    fireEvent.click(resume);
    await waitFor(() =>
      expect(args("start_stage_agent")).toEqual([
        { taskId: "t1", stage: "scope", mode: "continue", resumeSessionId: "c-latest" },
      ]),
    );
    expect(args("get_latest_claude_session")).toEqual([{ ownerKind: "stage", ownerId: "t1", stage: "scope" }]);
  });

  it("shows a failed start in its card and retries from there", async () => {
    withTask();
    shell.on("start_stage_agent", () => new CommandFailure("claude is not installed"));
    renderPane();
    fireEvent.click(await screen.findByRole("button", { name: "Start Scoping" }));
    const card = await screen.findByText("Failed to start scope generation");
    expect(card.parentElement?.textContent).toContain("claude is not installed");
    shell.on("start_stage_agent", () => ({ sessionId: "s-2" }));
    fireEvent.click(within(card.parentElement!).getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(screen.queryByText("Failed to start scope generation")).toBeNull());
    expect(args("start_stage_agent")).toHaveLength(2);
  });
});

describe("a run that failed past its last retry", () => {
  const restarts = () =>
    screen
      .queryAllByRole("button")
      .map((button) => button.textContent ?? "")
      .filter((name) => /Restart|Retry|Start Scoping|Resume/.test(name));

  it("offers one restart, the notice's, and that one starts the agent again", async () => {
    withTask();
    shell.on("stage_run_state", () => ({
      sessionId: "s-new",
      state: "failed",
      startedAt: "2026-01-01T00:00:00Z",
      quietMinutes: 0,
      reason: "The agent stopped (exit 137) after 2 retries.",
    }));
    renderPane();
    fireEvent.click(await screen.findByRole("button", { name: "Start Scoping" }));
    await waitFor(() => expect(screen.getByTestId("stage-pane").getAttribute("data-run-status")).toBe("running"));
    await act(() => shell.listening("pty:exit"));
    act(() => shell.emit("pty:exit", { sessionId: "s-new", reason: "crashed", exitCode: 137, stage: "scope" }));
    const notice = await screen.findByText("This run failed");
    expect(notice.closest("[data-testid='stage-run-state']")?.textContent).toContain("after 2 retries");
    expect(restarts()).toEqual(["Restart this stage"]);
    fireEvent.click(screen.getByRole("button", { name: "Restart this stage" }));
    await waitFor(() => expect(args("start_stage_agent")).toHaveLength(2));
  });

  it("shows the failure card while the back end has no report of the run", async () => {
    withTask();
    shell.on("stage_run_state", () => null);
    renderPane();
    fireEvent.click(await screen.findByRole("button", { name: "Start Scoping" }));
    await waitFor(() => expect(screen.getByTestId("stage-pane").getAttribute("data-run-status")).toBe("running"));
    await act(() => shell.listening("pty:exit"));
    act(() => shell.emit("pty:exit", { sessionId: "s-new", reason: "crashed", exitCode: 137, stage: "scope" }));
    await screen.findByRole("button", { name: "Retry Stage" });
    expect(restarts()).toEqual(["Retry Stage"]);
  });
});

describe("approving the scope", () => {
  it("restarts the agent in mode approve_initial for an intent check, and shows its failure as the start error", async () => {
    awaiting(INITIAL);
    renderPane();
    expect(yourMoveButtons(await screen.findByRole("button", { name: "Approve Initial Scope" }))).toEqual([
      "Approve Initial Scope",
      "Request Changes",
      "Resume Session",
    ]);
    shell.on("start_stage_agent", () => new CommandFailure("the worktree is gone"));
    fireEvent.click(screen.getByRole("button", { name: "Approve Initial Scope" }));
    await screen.findByText("Failed to start scope generation");
    expect(args("start_stage_agent")).toEqual([
      { taskId: "t1", stage: "scope", mode: "approve_initial", resumeSessionId: null },
    ]);
    expect(shell.sent("approve_scope")).toEqual([]);
  });

  it("offers Approve Scope for a scope with requirements and moves the task to the classified next stage", async () => {
    awaiting(FULL, { workflow: WORKFLOW });
    renderPane();
    fireEvent.click(await screen.findByRole("button", { name: "Approve Scope" }));
    expect(screen.queryByRole("button", { name: "Approve Initial Scope" })).toBeNull();
    await waitFor(() =>
      expect(args("start_stage_agent")).toEqual([
        { taskId: "t1", stage: "implementation", mode: null, resumeSessionId: null },
      ]),
    );
    expect(args("approve_scope")).toEqual([{ id: "t1" }]);
    expect(args("update_stage")).toEqual([{ id: "t1", stage: "implementation" }]);
    await waitFor(() => expect(shell.sent("list_tasks").length).toBeGreaterThan(0));
  });

  it("takes the next stage from the agent's classification event over the task's workflow", async () => {
    awaiting(FULL, { workflow: WORKFLOW });
    renderPane();
    await screen.findByRole("button", { name: "Approve Scope" });
    await waitFor(() => expect([...shell.listeners.values()]).toContain("mcp:workflow-classified"));
    act(() =>
      shell.emit("mcp:workflow-classified", {
        taskId: "t1",
        tier: "complex",
        template: "ui-feature",
        stages: ["scope", "design", "implementation"],
        suggestedNextStage: "design",
      }),
    );
    await screen.findByText("Ui Feature");
    fireEvent.click(screen.getByRole("button", { name: "Approve Scope" }));
    await waitFor(() => expect(args("update_stage")).toEqual([{ id: "t1", stage: "design" }]));
  });

  it("forgets an earlier run's classification on a restart and approves into the recorded workflow", async () => {
    awaiting(FULL, { workflow: WORKFLOW });
    renderPane();
    await screen.findByRole("button", { name: "Approve Scope" });
    await waitFor(() => expect([...shell.listeners.values()]).toContain("mcp:workflow-classified"));
    act(() =>
      shell.emit("mcp:workflow-classified", {
        taskId: "t1",
        tier: "complex",
        template: "ui-feature",
        stages: ["scope", "design"],
        suggestedNextStage: "design",
      }),
    );
    await screen.findByText("Ui Feature");
    fireEvent.click(screen.getByRole("button", { name: "Resume Session" }));
    await screen.findByText("Backend Feature");
    await waitFor(() => expect(args("start_stage_agent")).toHaveLength(1));
    await waitFor(() =>
      expect(screen.getByRole("button", { name: "Approve Scope" }).getAttribute("aria-busy")).toBeNull(),
    );
    fireEvent.click(screen.getByRole("button", { name: "Approve Scope" }));
    await waitFor(() => expect(args("update_stage")).toEqual([{ id: "t1", stage: "implementation" }]));
  });

  it.each([
    ["a sync conflict", "ERR_SYNC_CONFLICT: main moved", SYNC_CONFLICT_TEXT, "warning"],
    ["any other failure", "Scope is not awaiting approval", "Scope is not awaiting approval", "error"],
  ])("stops at a failed approval and shows %s", async (_case, failure, message, variant) => {
    awaiting(FULL, { workflow: WORKFLOW });
    shell.on("approve_scope", () => new CommandFailure(failure));
    renderPane();
    const approve = await screen.findByRole("button", { name: "Approve Scope" });
    await shell.settleBeforeAbsence();
    const reads = shell.sent("read_task").length;
    fireEvent.click(approve);
    await waitFor(() => expect(toasts()).toEqual([[message, variant]]));
    // The task is read again so the pane shows where the failed approval left it.
    await waitFor(() => expect(shell.sent("read_task").length).toBeGreaterThan(reads));
    expect(shell.sent("update_stage")).toEqual([]);
    expect(shell.sent("start_stage_agent")).toEqual([]);
  });

  it("starts the chosen next stage once the scope is approved", async () => {
    withTask({
      body: FULL,
      stages: { scope: { status: "approved" } },
      events: [scopeUpdate(2)],
      workflow: { ...WORKFLOW, stages: ["scope", "design", "architecture", "implementation", "review"] },
    });
    renderPane();
    const main = await screen.findByRole("button", { name: "Start Design" });
    expect(yourMoveButtons(main)).toEqual(["Start Design", "Start Architecture", "Start Implementation"]);
    fireEvent.click(screen.getByRole("button", { name: "Start Architecture" }));
    await waitFor(() => expect(args("update_stage")).toEqual([{ id: "t1", stage: "architecture" }]));
    await waitFor(() =>
      expect(args("start_stage_agent")).toEqual([
        { taskId: "t1", stage: "architecture", mode: null, resumeSessionId: null },
      ]),
    );
  });

  it("sends requested changes and starts the agent again when none is live", async () => {
    awaiting(INITIAL);
    renderPane();
    fireEvent.click(await screen.findByRole("button", { name: "Request Changes" }));
    fireEvent.change(await screen.findByLabelText("Feedback for the agent"), { target: { value: "Drop the waving" } });
    fireEvent.click(screen.getByRole("button", { name: "Send feedback" }));
    await waitFor(() => expect(args("request_changes")).toEqual([{ id: "t1", feedback: "Drop the waving" }]));
    await waitFor(() =>
      expect(args("start_stage_agent")).toEqual([
        { taskId: "t1", stage: "scope", mode: "continue", resumeSessionId: "c-latest" },
      ]),
    );
  });
});

function yourMoveButtons(inside: HTMLElement): string[] {
  const bar = inside.closest("section")!;
  return within(bar)
    .getAllByRole("button")
    .map((button) => button.textContent ?? "")
    .filter((text) => text !== "Got it");
}

describe("open questions", () => {
  it("agrees with a suggestion, saves an own answer trimmed, and keeps the editor open after a failure", async () => {
    questions = [question("q1"), question("q2", { suggestedAnswer: null })];
    shell.on("answer_scope_question", (a) => ({
      ...question(String(a.questionId)),
      answer: a.answer,
      status: "answered",
    }));
    awaiting(INITIAL);
    renderPane();
    const card = within(await screen.findByRole("region", { name: "Open Questions" }));
    expect(card.getByText("0 of 2 answered")).toBeTruthy();
    fireEvent.click(card.getByRole("button", { name: "Agree" }));
    await card.findByText("Answered — you agreed with the suggestion");
    expect(card.getByText("1 of 2 answered")).toBeTruthy();

    const field = card.getByRole("textbox", { name: "Your answer to: Question q2?" });
    expect(card.queryByRole("button", { name: "Cancel" })).toBeNull();
    expect(card.getByRole("button", { name: "Save answer" })).toHaveProperty("disabled", true);
    shell.on("answer_scope_question", () => new CommandFailure("actions.json is locked"));
    fireEvent.change(field, { target: { value: "  Only on weekdays " } });
    fireEvent.keyDown(field, { key: "Enter", ctrlKey: true });
    await card.findByText("actions.json is locked");
    expect(card.getByRole("textbox", { name: "Your answer to: Question q2?" })).toBeTruthy();
    expect(args("answer_scope_question")).toEqual([
      { taskId: "t1", questionId: "q1", answer: "Suggestion q1" },
      { taskId: "t1", questionId: "q2", answer: "Only on weekdays" },
    ]);
  });

  it("undoes an answer and reloads the questions when the back end says they changed", async () => {
    questions = [question("q1", { answer: "Mine", status: "answered" })];
    shell.on("revert_scope_question", () => question("q1"));
    awaiting(INITIAL);
    renderPane();
    const card = within(await screen.findByRole("region", { name: "Open Questions" }));
    expect(card.getByText("Answered — you wrote your own answer")).toBeTruthy();
    fireEvent.click(card.getByRole("button", { name: "Undo answer to: Question q1?" }));
    await card.findByRole("button", { name: "Agree" });
    expect(args("revert_scope_question")).toEqual([{ taskId: "t1", questionId: "q1" }]);
    questions = [question("q1"), question("q3")];
    await waitFor(() => expect([...shell.listeners.values()]).toContain("mcp:scope-questions-updated"));
    act(() => shell.emit("mcp:scope-questions-updated", { taskId: "t1" }));
    await card.findByText("0 of 2 answered");
  });

  it("locks the questions once the full-scope pass has started, with how each was settled", async () => {
    questions = [
      question("q1", { answer: "Suggestion q1 ", status: "answered" }),
      question("q2"),
      question("q3", { suggestedAnswer: null }),
    ];
    withTask({
      body: INITIAL,
      events: [scopeUpdate(1), { type: "stage_agent_started", stage: "scope", mode: "approve_initial" }],
      stages: { scope: { status: "in_progress" } },
    });
    renderPane();
    const card = within(await screen.findByRole("region", { name: "Open Questions" }));
    await card.findByText("Left unanswered");
    expect(card.getByText("Answered — you agreed with the suggestion")).toBeTruthy();
    expect(card.getByText("Answered — the assistant's suggestion was used")).toBeTruthy();
    expect(card.queryByRole("button")).toBeNull();
    expect(screen.queryByRole("button", { name: /Move out of scope/ })).toBeNull();
  });
});

describe("moving outcome items", () => {
  it("keeps the staged moves and says to resume when no scope agent takes them", async () => {
    shell.on("submit_scope_reclassifications", () => null);
    awaiting(INITIAL);
    renderPane();
    fireEvent.click(await screen.findByRole("button", { name: "Move out of scope: waves" }));
    fireEvent.click(screen.getByRole("button", { name: "Move to scope: translations" }));
    const bar = within(screen.getByRole("region", { name: "Pending scope changes" }));
    expect(bar.getByText("2 pending changes")).toBeTruthy();
    fireEvent.click(bar.getByRole("button", { name: "Save changes" }));
    await bar.findByText(NO_AGENT_NOTICE);
    expect(args("submit_scope_reclassifications")).toEqual([
      { taskId: "t1", movedIn: ["translations"], movedOut: ["waves"] },
    ]);
    expect(screen.getByRole("button", { name: "Undo move: waves" })).toBeTruthy();
    fireEvent.click(bar.getByRole("button", { name: "Discard" }));
    expect(screen.queryByRole("region", { name: "Pending scope changes" })).toBeNull();
  });

  it.each([
    ["the agent takes them", () => ({ delivered: true }), null],
    ["the call fails", () => new CommandFailure("pty write failed"), SEND_FAILED_NOTICE],
    ["the agent is not there", () => ({ delivered: false }), NO_AGENT_NOTICE],
  ])("tells what happened when %s", async (_case, answer, notice) => {
    shell.on("submit_scope_reclassifications", answer);
    awaiting(INITIAL);
    renderPane();
    fireEvent.click(await screen.findByRole("button", { name: "Move out of scope: greets by name" }));
    fireEvent.click(screen.getByRole("button", { name: "Save changes" }));
    if (notice) {
      await screen.findByText(notice);
      expect(screen.getByText("1 pending change")).toBeTruthy();
    } else {
      await screen.findByText(UPDATING_TEXT);
      expect(screen.getByRole("button", { name: "Move out of scope: greets by name" })).toBeTruthy();
    }
  });

  it("offers no moves on a full scope", async () => {
    awaiting(FULL);
    renderPane();
    await screen.findByRole("region", { name: "Full scope ready" });
    expect(screen.queryByRole("button", { name: /Move out of scope/ })).toBeNull();
  });
});

describe("linked issues", () => {
  const issue = (id: string) => ({ system: "linear", id, url: null, title: null });

  it("shows two issues inline and collapses three into a count with a list", async () => {
    withTask({
      linkedIssues: [
        issue("KOR-1"),
        { system: "github-issues", id: "42", url: "https://github.com/o/r/issues/42", title: "Crash" },
      ],
    });
    const view = renderPane();
    await screen.findByText("KOR-1");
    expect(screen.getByRole("link").getAttribute("href")).toBe("https://github.com/o/r/issues/42");
    expect(screen.getByRole("link").textContent).toContain("42 — Crash");
    fireEvent.click(screen.getByRole("button", { name: "Remove linked issue linear KOR-1" }));
    await waitFor(() => expect(args("unlink_issue")).toEqual([{ id: "t1", system: "linear", issueId: "KOR-1" }]));
    view.unmount();
    taskDocumentCache.clear();

    withTask({ linkedIssues: [issue("KOR-1"), issue("KOR-2"), issue("KOR-3")] });
    renderPane();
    const count = await screen.findByRole("button", { name: "3 linked issues" });
    expect(count.textContent).toBe("3 linked");
    expect(screen.queryByText("KOR-2")).toBeNull();
    fireEvent.click(count);
    const list = await screen.findByRole("dialog", { name: "Linked issues" });
    expect(within(list).getAllByRole("button", { name: /Remove linked issue/ })).toHaveLength(3);
    fireEvent.keyDown(document, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Linked issues" })).toBeNull());
  });

  it("requires an issue id, sends trimmed fields with empty ones as null, and keeps the form open on a failure", async () => {
    withTask();
    renderPane();
    fireEvent.click(await screen.findByRole("button", { name: "Link issue" }));
    const form = within(await screen.findByRole("dialog", { name: "Link external issue" }));
    fireEvent.click(form.getByRole("button", { name: "Link Issue" }));
    expect(form.getByText("Issue ID is required")).toBeTruthy();
    fireEvent.change(form.getByLabelText("Issue ID"), { target: { value: "  KOR-144 " } });
    expect(form.queryByText("Issue ID is required")).toBeNull();
    fireEvent.change(form.getByLabelText("Title (optional)"), { target: { value: " Crash on start " } });
    shell.on("link_issue", () => new CommandFailure("Issue already linked"));
    fireEvent.click(form.getByRole("button", { name: "Link Issue" }));
    await form.findByText("Issue already linked");
    shell.on("link_issue", () => null);
    fireEvent.click(form.getByRole("button", { name: "Link Issue" }));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Link external issue" })).toBeNull());
    expect(args("link_issue")).toEqual([
      { id: "t1", system: "linear", issueId: "KOR-144", url: null, title: "Crash on start" },
      { id: "t1", system: "linear", issueId: "KOR-144", url: null, title: "Crash on start" },
    ]);
  });
});

describe("the scope document", () => {
  it("waits for the first draft, then shows the brief and the initial scope", async () => {
    withTask();
    const view = renderPane();
    fireEvent.click(await screen.findByRole("button", { name: "Start Scoping" }));
    await screen.findByText("Waiting for first draft...");
    view.unmount();
    taskDocumentCache.clear();
    clearLiveStageContentCache();

    withTask({ body: `## Story Brief\nGreet whoever runs it.\n\n${INITIAL}`, events: [scopeUpdate(1)] });
    renderPane();
    const brief = await screen.findByRole("region", { name: "Your Brief" });
    expect(brief.textContent).toContain("Greet whoever runs it.");
    expect(screen.getByRole("region", { name: "What We're Building" }).textContent).toContain("A greeting.");
    expect(screen.getByRole("button", { name: "0 acceptance criteria" })).toBeTruthy();
  });

  it("digests the full scope, folds its requirements and keeps the technical detail per task", async () => {
    questions = [question("q1", { answer: "Yes", status: "answered" }), question("q2")];
    const phases = "\n## Implementation Phases\n### Phase 1: Text\n**Scope:** words\n**Files:** src/a.txt\n";
    awaiting(FULL + phases);
    renderPane();
    await screen.findByText("1 of 2 answer folded into this revision");
    const requirementsToggle = screen.getByRole("button", { name: /Requirements/ });
    expect(requirementsToggle.textContent).toContain("Show");
    expect(screen.queryByText("R1: greets")).toBeNull();
    fireEvent.click(requirementsToggle);
    await screen.findByText("R1: greets");
    expect(screen.getByText("PHASE 1 OF 1")).toBeTruthy();
    expect(screen.queryByText("src/a.txt")).toBeNull();
    fireEvent.click(screen.getByRole("checkbox", { name: "Show technical detail" }));
    expect(screen.getByText("src/a.txt")).toBeTruthy();
    expect(useTaskViewStore.getState().paneValues.technicalDetailExpanded).toEqual({ t1: true });
    fireEvent.click(screen.getByRole("button", { name: "1 acceptance criteria" }));
    expect(
      within(screen.getByRole("list", { name: "Acceptance Criteria" })).getByRole("checkbox", {
        name: "prints the name",
      }),
    ).toBeTruthy();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("list", { name: "Acceptance Criteria" })).toBeNull();
  });

  it.each([
    ["with scope output", INITIAL, "A greeting."],
    ["without scope output", "", "No scope output available"],
  ])("shows a viewed scope read-only %s", async (_case, body, text) => {
    withTask({ body, stage: "implementation", stages: { scope: { status: "approved" } } });
    renderPane(true);
    await screen.findByText(text);
    expect(screen.queryByRole("region", { name: "Your move" })).toBeNull();
    expect(screen.queryByRole("button", { name: /Move out of scope/ })).toBeNull();
    expect(screen.queryByTestId("stage-terminal")).toBeNull();
  });
});

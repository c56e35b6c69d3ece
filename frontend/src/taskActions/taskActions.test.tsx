// The task action dialogs and quick open over the real stores and bridge: each calls its command
// with the right arguments, and shows the back end's refusal.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import { useRunTerminalStore } from "../stores/runTerminalStore";
import { useTaskStore } from "../stores/taskStore";
import { useToastStore } from "../stores/toastStore";
import { terminalPool } from "../terminal/terminalPool";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { QuickOpenDialog, SEARCH_QUIET_MS } from "./QuickOpenDialog";
import {
  CancelTaskDialog,
  DeleteTaskDialog,
  FollowUpTaskDialog,
  ReopenTaskDialog,
  RequestChangesDialog,
  RevertToBacklogDialog,
} from "./TaskActionDialogs";

let shell: FakeShell;
const onClose = vi.fn();
const toasts = () => useToastStore.getState().toasts.map((toast) => [toast.message, toast.variant]);
const args = (command: string) => shell.sent(command).map((posted) => posted.args);
const task = { id: "t1", title: "Saved drafts", stage: "implementation", status: "active", type: "task" };

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  onClose.mockReset();
  shell.on("list_tasks", () => [task]).on("start_stage_agent", () => ({ sessionId: "s1" }));
  useTaskStore.setState({ tasks: { t1: task } });
});

afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  await shell.drain();
  terminalPool.clear();
  useTaskStore.getState().reset();
  useRunTerminalStore.getState().reset();
  useAppStore.setState({ openTabs: [], activeTabId: null, quickOpenOpen: false });
  useToastStore.setState({ toasts: [] });
  FakeShell.uninstall();
});

describe("cancel", () => {
  it("needs a reason, sends a duplicate's reference and releases the run terminal", async () => {
    shell.on("cancel_task", () => null);
    useRunTerminalStore.getState().attach("t1", "run-1", "npm start");
    render(<CancelTaskDialog open onClose={onClose} taskId="t1" taskTitle="Saved drafts" />);
    // The builder reads what goes and what stays before confirming.
    expect(screen.getByTestId("cancel-effects").textContent).toMatch(
      /worktree is removed.*committed to its branch feature\/t1.*branch stays.*Re-open can restore/,
    );
    const confirm = screen.getByRole("button", { name: "Confirm cancel" });
    expect(confirm).toHaveProperty("disabled", true);
    fireEvent.click(screen.getByRole("radio", { name: "Duplicate" }));
    fireEvent.change(screen.getByLabelText("Duplicate of"), { target: { value: "  t0  " } });
    fireEvent.click(confirm);
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(args("cancel_task")).toEqual([{ id: "t1", reason: "duplicate", duplicateOf: "t0" }]);
    expect(useRunTerminalStore.getState().terminals).toEqual({});
    expect(toasts()).toEqual([["Task cancelled", "success"]]);
  });

  it("empties the reference on a change of reason and sends none for superseded", async () => {
    shell.on(
      "cancel_task",
      () =>
        new CommandFailure("Cannot cancel task: status is 'completed' (only active or paused tasks can be cancelled)"),
    );
    render(<CancelTaskDialog open onClose={onClose} taskId="t1" taskTitle="Saved drafts" />);
    fireEvent.click(screen.getByRole("radio", { name: "Duplicate" }));
    fireEvent.change(screen.getByLabelText("Duplicate of"), { target: { value: "t0" } });
    fireEvent.click(screen.getByRole("radio", { name: "Superseded" }));
    expect(screen.queryByLabelText("Duplicate of")).toBeNull();
    expect(screen.queryByLabelText("Superseded by")).toBeNull();
    fireEvent.click(screen.getByRole("radio", { name: "Duplicate" }));
    expect(screen.getByLabelText("Duplicate of")).toHaveProperty("value", "");
    fireEvent.click(screen.getByRole("radio", { name: "Superseded" }));
    fireEvent.click(screen.getByRole("button", { name: "Confirm cancel" }));
    await waitFor(() =>
      expect(toasts()).toEqual([
        ["Cannot cancel task: status is 'completed' (only active or paused tasks can be cancelled)", "error"],
      ]),
    );
    expect(args("cancel_task")).toEqual([{ id: "t1", reason: "superseded", duplicateOf: null }]);
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe("delete and revert", () => {
  it("deletes the task, closes its tab and forgets it", async () => {
    shell.on("delete_task", () => null);
    useAppStore.setState({ openTabs: [{ id: "t1", title: "Saved drafts", type: "task" }], activeTabId: "t1" });
    render(<DeleteTaskDialog open onClose={onClose} taskId="t1" taskTitle="Saved drafts" />);
    expect(screen.getByRole("alert").textContent).toBe("This is permanent. Git history is the safety net.");
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(args("delete_task")).toEqual([{ id: "t1" }]);
    expect(useTaskStore.getState().tasks).toEqual({});
    expect(useAppStore.getState().openTabs).toEqual([]);
    expect(toasts()).toEqual([["Task deleted", "success"]]);
  });

  it("keeps the dialog open when the delete fails", async () => {
    shell.on("delete_task", () => new CommandFailure("Task not found: t1"));
    render(<DeleteTaskDialog open onClose={onClose} taskId="t1" taskTitle="Saved drafts" />);
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(toasts()).toEqual([["Task not found: t1", "error"]]));
    expect(onClose).not.toHaveBeenCalled();
    expect(useTaskStore.getState().tasks.t1).toBeDefined();
  });

  it.each([
    ["the default", null, true],
    ["keep", "Keep branch", false],
  ])("reverts with %s branch choice", async (_case, choice, deleteBranch) => {
    shell.on("revert_task_to_backlog", () => null);
    render(<RevertToBacklogDialog open onClose={onClose} taskId="t1" taskTitle="Saved drafts" />);
    if (choice) fireEvent.click(screen.getByRole("radio", { name: choice }));
    expect(
      screen.getByText(
        deleteBranch
          ? "The saved branch and any commits on it are deleted."
          : "The saved branch is kept, so any commits on it survive for later inspection.",
      ),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Revert to backlog" }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(args("revert_task_to_backlog")).toEqual([{ id: "t1", deleteBranch }]);
    expect(toasts()).toEqual([["Task reverted to backlog", "success"]]);
  });

  it("shows a refused revert as a toast", async () => {
    shell.on(
      "revert_task_to_backlog",
      () =>
        new CommandFailure("Cannot revert task: status is 'archived' (only active or paused tasks can be reverted)"),
    );
    render(<RevertToBacklogDialog open onClose={onClose} taskId="t1" taskTitle="Saved drafts" />);
    fireEvent.click(screen.getByRole("button", { name: "Revert to backlog" }));
    await waitFor(() =>
      expect(toasts()).toEqual([
        ["Cannot revert task: status is 'archived' (only active or paused tasks can be reverted)", "error"],
      ]),
    );
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe("follow-up", () => {
  it("accepts the offered title, opens the new task and starts its scope", async () => {
    shell.on("create_followup_task", () => ({
      id: "t2",
      title: "Follow-up: Saved drafts",
      stage: "scope",
      status: "active",
    }));
    render(<FollowUpTaskDialog open onClose={onClose} parentTaskId="t1" parentTitle="Saved drafts" />);
    expect(screen.getByLabelText("Title")).toHaveProperty("value", "Follow-up: Saved drafts");
    const create = screen.getByRole("button", { name: "Create" });
    expect(create).toHaveProperty("disabled", true);
    fireEvent.change(screen.getByLabelText("Story Brief"), { target: { value: " Export too " } });
    fireEvent.click(screen.getByRole("radio", { name: "High" }));
    fireEvent.keyDown(screen.getByLabelText("Story Brief"), { key: "Enter", ctrlKey: true });
    await waitFor(() =>
      expect(args("start_stage_agent")).toEqual([{ taskId: "t2", stage: "scope", mode: null, resumeSessionId: null }]),
    );
    expect(args("create_followup_task")).toEqual([
      { parentTaskId: "t1", title: "Follow-up: Saved drafts", initialContext: "Export too", priority: "high" },
    ]);
    expect(useAppStore.getState().openTabs).toEqual([{ id: "t2", title: "Follow-up: Saved drafts", type: "task" }]);
    expect(useTaskStore.getState().tasks.t2).toMatchObject({ id: "t2", stage: "scope" });
    expect(onClose).toHaveBeenCalled();
  });

  it("shows a refused parent in the form without its prefix", async () => {
    shell.on(
      "create_followup_task",
      () => new CommandFailure("ERR_FOLLOWUP_INVALID_PARENT: parent task is not completed "),
    );
    render(<FollowUpTaskDialog open onClose={onClose} parentTaskId="t1" parentTitle="Saved drafts" />);
    fireEvent.change(screen.getByLabelText("Story Brief"), { target: { value: "More" } });
    fireEvent.click(screen.getByRole("button", { name: "Create" }));
    expect((await screen.findByRole("alert")).textContent).toBe("parent task is not completed");
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe("re-open", () => {
  beforeEach(() => {
    shell.on("get_reopen_plan", () => ({ branch: "feature/t1", source: "local" }));
  });

  it.each([
    [
      "kept on this machine",
      { branch: "feature/t1", source: "local" },
      /from its branch feature\/t1, kept on this machine/,
      true,
    ],
    [
      "only on origin",
      { branch: "feature/t1", source: "origin" },
      /fetch this task's branch feature\/t1 from origin/,
      true,
    ],
    [
      "nowhere",
      { branch: "feature/t1", source: "gone" },
      /feature\/t1 exists neither on this machine nor on origin/,
      false,
    ],
    [
      "not checkable",
      new CommandFailure("Failed to check the remote branch feature/t1: offline"),
      /could not check this task's branch.*offline/,
      false,
    ],
  ])(
    "says what it will do when the branch is %s, and offers Re-open only when it can",
    async (_case, plan, text, offered) => {
      shell.on("get_reopen_plan", () => plan);
      render(
        <ReopenTaskDialog
          open
          onClose={onClose}
          taskId="t1"
          taskTitle="Saved drafts"
          onCreateFollowup={() => undefined}
        />,
      );
      await waitFor(() => expect(document.body.textContent).toMatch(text));
      const button = screen.queryByRole("button", { name: "Re-open" });
      expect(button !== null && !(button as HTMLButtonElement).disabled).toBe(offered);
      expect(args("get_reopen_plan")).toEqual([{ id: "t1" }]);
      expect(args("reopen_task")).toEqual([]);
    },
  );

  it("sends no instructions for blank text and opens the task's tab", async () => {
    shell.on("reopen_task", () => ({ id: "t1", title: "Saved drafts", stage: "implementation", status: "active" }));
    render(<ReopenTaskDialog open onClose={onClose} taskId="t1" taskTitle="Saved drafts" />);
    fireEvent.change(screen.getByLabelText("New instructions (optional)"), { target: { value: "   " } });
    await waitFor(() => expect(screen.getByRole("button", { name: "Re-open" })).toHaveProperty("disabled", false));
    fireEvent.click(screen.getByRole("button", { name: "Re-open" }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(args("reopen_task")).toEqual([{ id: "t1", instructions: null }]);
    expect(useAppStore.getState()).toMatchObject({
      openTabs: [{ id: "t1", title: "Saved drafts", type: "task" }],
      activeTabId: "t1",
    });
  });

  it("offers a follow-up when the branch is gone, and shows other refusals in the form", async () => {
    let answer = new CommandFailure("ERR_REOPEN_BRANCH_GONE: the branch korvane/t1 was deleted ");
    shell.on("reopen_task", () => answer);
    const followUp = vi.fn();
    render(
      <ReopenTaskDialog open onClose={onClose} taskId="t1" taskTitle="Saved drafts" onCreateFollowup={followUp} />,
    );
    fireEvent.change(screen.getByLabelText("New instructions (optional)"), { target: { value: " Fix it " } });
    await waitFor(() => expect(screen.getByRole("button", { name: "Re-open" })).toHaveProperty("disabled", false));
    fireEvent.click(screen.getByRole("button", { name: "Re-open" }));
    expect((await screen.findByRole("alert")).textContent).toBe("the branch korvane/t1 was deleted");
    expect(args("reopen_task")).toEqual([{ id: "t1", instructions: "Fix it" }]);
    fireEvent.click(screen.getByRole("button", { name: "Create follow-up task" }));
    expect([onClose.mock.calls.length, followUp.mock.calls.length]).toEqual([1, 1]);

    cleanup();
    answer = new CommandFailure("Only archived tasks can be re-opened (task is 'active')");
    render(<ReopenTaskDialog open onClose={onClose} taskId="t1" taskTitle="Saved drafts" />);
    await waitFor(() => expect(screen.getByRole("button", { name: "Re-open" })).toHaveProperty("disabled", false));
    fireEvent.keyDown(screen.getByLabelText("New instructions (optional)"), { key: "Enter", metaKey: true });
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Only archived tasks can be re-opened (task is 'active')",
    );
    expect(screen.getByRole("button", { name: "Re-open" })).toBeTruthy();
  });
});

describe("request changes", () => {
  it("sends the trimmed feedback once and keeps the dialog open on a failure", async () => {
    let release: (() => void) | null = null;
    const onSubmit = vi.fn(
      () => new Promise<void>((_resolve, reject) => (release = () => reject(new Error("Session not found")))),
    );
    render(
      <RequestChangesDialog
        open
        onClose={onClose}
        onSubmit={onSubmit}
        taskTitle="Saved drafts"
        stage="Review"
        initialFeedback="Tighten"
      />,
    );
    expect(screen.getByText("Review · Saved drafts")).toBeTruthy();
    const field = screen.getByLabelText("Feedback for the agent");
    expect(field).toHaveProperty("value", "Tighten");
    fireEvent.change(field, { target: { value: " Tighten the tests " } });
    fireEvent.click(screen.getByRole("button", { name: "Send feedback" }));
    fireEvent.click(screen.getByRole("button", { name: "Sending..." }));
    expect(onSubmit.mock.calls).toEqual([["Tighten the tests"]]);
    await act(async () => release?.());
    expect((await screen.findByRole("alert")).textContent).toBe("Session not found");
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: "  " } });
    expect(screen.getByRole("button", { name: "Send feedback" })).toHaveProperty("disabled", true);
  });
});

// Keys that reached the field before the page rendered them: the element already holds the text,
// the state not yet. What is sent is what the field shows.
describe("a send right after fast typing", () => {
  const typeUnrendered = (field: HTMLElement, first: string, rest: string) => {
    fireEvent.change(field, { target: { value: first } });
    (field as HTMLTextAreaElement).value = first + rest;
  };

  it("sends the feedback the field shows", async () => {
    const onSubmit = vi.fn(() => Promise.resolve());
    render(<RequestChangesDialog open onClose={onClose} onSubmit={onSubmit} taskTitle="Saved drafts" stage="Review" />);
    typeUnrendered(screen.getByLabelText("Feedback for the agent"), "This needs", " more tests");
    fireEvent.click(screen.getByRole("button", { name: "Send feedback" }));
    await waitFor(() => expect(onSubmit.mock.calls).toEqual([["This needs more tests"]]));
  });

  it("re-opens with the instructions the field shows", async () => {
    shell.on("get_reopen_plan", () => ({ branch: "feature/t1", source: "local" }));
    shell.on("reopen_task", () => ({ id: "t1", title: "Saved drafts", stage: "implementation", status: "active" }));
    render(<ReopenTaskDialog open onClose={onClose} taskId="t1" taskTitle="Saved drafts" />);
    await waitFor(() => expect(screen.getByRole("button", { name: "Re-open" })).toHaveProperty("disabled", false));
    typeUnrendered(screen.getByLabelText("New instructions (optional)"), "Fix", " the logout too");
    fireEvent.click(screen.getByRole("button", { name: "Re-open" }));
    await waitFor(() => expect(args("reopen_task")).toEqual([{ id: "t1", instructions: "Fix the logout too" }]));
  });

  it("creates the follow-up with the brief the field shows", async () => {
    shell.on("create_followup_task", () => ({
      id: "t2",
      title: "Follow-up: Saved drafts",
      stage: "scope",
      status: "active",
    }));
    render(<FollowUpTaskDialog open onClose={onClose} parentTaskId="t1" parentTitle="Saved drafts" />);
    typeUnrendered(screen.getByLabelText("Story Brief"), "Export", " as CSV too");
    fireEvent.click(screen.getByRole("button", { name: "Create" }));
    await waitFor(() =>
      expect(args("create_followup_task")).toEqual([
        {
          parentTaskId: "t1",
          title: "Follow-up: Saved drafts",
          initialContext: "Export as CSV too",
          priority: "normal",
        },
      ]),
    );
  });
});

describe("quick open", () => {
  const results = [
    { path: "src/app/main.ts", name: "main.ts", matchIndices: [8, 9] },
    { path: "docs/manual.md", name: "manual.md", matchIndices: [5, 6] },
  ];

  it("searches only the query that stood still, wraps the selection and opens the file", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    shell.on("search_files", () => results);
    useAppStore.setState({ quickOpenOpen: true });
    render(<QuickOpenDialog />);
    const input = screen.getByPlaceholderText("Type to search files...");
    for (const query of ["m", "ma", "mai"]) {
      fireEvent.change(input, { target: { value: query } });
      act(() => vi.advanceTimersByTime(SEARCH_QUIET_MS - 1));
    }
    // The bridge's replies also travel on timers.
    await act(() => vi.advanceTimersByTimeAsync(50));
    vi.useRealTimers();
    await screen.findAllByRole("option");
    expect(args("search_files")).toEqual([{ query: "mai" }]);
    const names = screen.getAllByRole("option").map((option) => option.querySelector("mark")?.textContent);
    expect(names).toEqual(["ma", "ma"]);
    fireEvent.keyDown(input, { key: "ArrowUp" });
    expect(screen.getAllByRole("option")[1].getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(input, { key: "ArrowDown" });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(useAppStore.getState()).toMatchObject({
      openTabs: [{ id: "src/app/main.ts", title: "main.ts", type: "file" }],
      quickOpenOpen: false,
    });
  });

  it("shows a failed search as no files, where Enter does nothing", async () => {
    shell.on("search_files", () => new CommandFailure("No project open"));
    useAppStore.setState({ quickOpenOpen: true });
    render(<QuickOpenDialog />);
    const input = screen.getByPlaceholderText("Type to search files...");
    fireEvent.change(input, { target: { value: "zz" } });
    await waitFor(() => expect(args("search_files")).toHaveLength(1));
    expect(screen.getByText("No files found")).toBeTruthy();
    fireEvent.keyDown(input, { key: "Enter" });
    expect(useAppStore.getState()).toMatchObject({ openTabs: [], quickOpenOpen: true });
    fireEvent.keyDown(input, { key: "Escape" });
    expect(useAppStore.getState().quickOpenOpen).toBe(false);
  });
});

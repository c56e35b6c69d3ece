// The pull-request queue tab and the sidebar's Pull requests group over the real store and bridge.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import { PR_POLL_INTERVAL_MS, usePullRequestQueueStore } from "../stores/pullRequestQueueStore";
import type { TaskSummary } from "../tasks/types";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import type { PullRequestRow } from "../models/prRowStatus";
import { PullRequestQueueView } from "./PullRequestQueueView";
import { SidebarPullRequestsSection } from "./SidebarPullRequestsSection";

let shell: FakeShell;
let rows: () => unknown;

const row = (taskId: string, title: string, fields: Partial<PullRequestRow> = {}): PullRequestRow => ({
  taskId,
  title,
  prNumber: 7,
  prUrl: `https://github.com/acme/app/pull/7`,
  prState: "OPEN",
  headRefName: `feature/${taskId}`,
  baseRefName: "main",
  mergeable: "MERGEABLE",
  mergeStateStatus: "CLEAN",
  reviewDecision: null,
  checks: { total: 2, passing: 2, failing: 0, pending: 0 },
  comments: { count: 0, lastAuthor: null, lastAt: null, lastBody: null },
  ...fields,
});

const summary = (id: string, title: string): TaskSummary => ({
  id,
  title,
  stage: "release",
  status: "awaiting_merge",
  type: "task",
});
const args = (command: string) => shell.sent(command).map((posted) => posted.args);
const rowOf = (title: string) =>
  screen.getByRole("button", { name: `Open ${title} in korvane` }).closest('[role="row"]') as HTMLElement;
const listCalls = () => shell.sent("list_pull_request_queue").length;

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  rows = () => [];
  shell.on("list_pull_request_queue", () => rows());
  shell.on("list_tasks", () => []);
});

afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  await shell.drain();
  usePullRequestQueueStore.getState().reset();
  useAppStore.setState({ openTabs: [], activeTabId: null });
  localStorage.clear();
  FakeShell.uninstall();
});

describe("what the view shows", () => {
  it("lists the rows by action with the header's counts, and opens a task from its title", async () => {
    const now = Date.parse("2026-05-01T12:00:00Z");
    vi.useFakeTimers({ toFake: ["Date"], now });
    rows = () => [
      row("t-closed", "Old idea", {
        prState: "CLOSED",
        prNumber: null,
        prUrl: null,
        headRefName: null,
        mergeable: null,
        mergeStateStatus: null,
      }),
      row("t-behind", "Catch up", {
        mergeStateStatus: "BEHIND",
        checks: { total: 1, passing: 0, failing: 0, pending: 1 },
      }),
      row("t-ready", "Greeting", {
        comments: {
          count: 2,
          lastAuthor: "ana",
          lastAt: new Date(now - 5 * 60_000).toISOString(),
          lastBody: "Looks good to me",
        },
      }),
    ];
    render(<PullRequestQueueView />);
    await screen.findByText("3 awaiting merge");
    expect(screen.getByText("1 ready to merge")).toBeTruthy();
    const order = screen.getAllByRole("button", { name: /^Open .* in korvane$/ }).map((button) => button.textContent);
    expect(order).toEqual(["Greeting", "Catch up", "Old idea"]);
    expect(screen.getAllByRole("columnheader").map((cell) => cell.textContent)).toEqual([
      "Pull request",
      "GitHub link",
      "Git state",
      "Checks",
      "Action",
    ]);

    const ready = rowOf("Greeting");
    expect(ready.dataset.ready).toBe("true");
    expect(within(ready).getByText("#7 · feature/t-ready")).toBeTruthy();
    expect(within(ready).getByText("→ main").getAttribute("title")).toBe("Merges into main");
    const comments = within(ready).getByText("2 comments · last by ana 5m ago");
    expect(comments.getAttribute("title")).toBe("Looks good to me");
    expect(within(ready).getByRole("link", { name: "View on GitHub" }).getAttribute("title")).toBe(
      "View the pull request for Greeting on GitHub",
    );
    expect(within(ready).getByText("Up to date").dataset.tone).toBe("good");
    expect(within(ready).getByText("2 passed")).toBeTruthy();

    const behind = rowOf("Catch up");
    expect(behind.dataset.ready).toBeUndefined();
    expect(within(behind).getByText("Behind base").dataset.tone).toBe("warning");
    expect(within(behind).getByText("Running")).toBeTruthy();
    expect(within(behind).getByText("catches up to base")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Open Greeting in korvane" }));
    expect(useAppStore.getState().openTabs).toEqual([{ id: "t-ready", title: "Greeting", type: "task" }]);
  });

  it("shows a closed pull request as closed unmerged, with no checks and the send-back action", async () => {
    rows = () => [
      row("t-closed", "Old idea", {
        prState: "CLOSED",
        prNumber: null,
        prUrl: null,
        headRefName: null,
        mergeable: null,
        mergeStateStatus: null,
      }),
    ];
    render(<PullRequestQueueView />);
    const closed = await waitFor(() => rowOf("Old idea"));
    const badge = within(closed).getByText("Closed unmerged");
    expect(badge.dataset.kind).toBe("closed");
    expect(within(closed).getByText("branch not known")).toBeTruthy();
    expect(within(closed).getByText("Closed on GitHub").dataset.tone).toBe("muted");
    expect(within(closed).getByText("—")).toBeTruthy();
    expect(within(closed).getByRole("button", { name: "Send back to implementation" })).toBeTruthy();
    expect(within(closed).getByText("PR closed unmerged")).toBeTruthy();
    expect(within(closed).queryByRole("link")).toBeNull();
    expect(screen.queryByText(/ready to merge|All ready/)).toBeNull();
  });

  it.each([
    [{ headRefName: "feature/t-gone" }, "feature/t-gone"],
    [{ headRefName: null }, "branch not known"],
  ])("a ready row without a number (%j) shows %s and cannot merge", async (fields, reference) => {
    rows = () => [row("t-gone", "Lost number", { prNumber: null, ...fields })];
    render(<PullRequestQueueView />);
    const gone = await waitFor(() => rowOf("Lost number"));
    expect(within(gone).getByText(reference)).toBeTruthy();
    expect(within(gone).getByRole("button", { name: "Merge" })).toHaveProperty("disabled", true);
    expect(screen.getByText("All ready")).toBeTruthy();
  });

  it("reads the reason or the pending note where a row offers no action", async () => {
    rows = () => [
      row("t-draft", "Sketch", { mergeStateStatus: "DRAFT" }),
      row("t-wait", "Computing", { mergeable: "UNKNOWN" }),
    ];
    render(<PullRequestQueueView />);
    await waitFor(() => rowOf("Sketch"));
    expect(within(rowOf("Sketch")).getByText("This pull request is still a draft.")).toBeTruthy();
    expect(within(rowOf("Computing")).getByText("Checking mergeability…")).toBeTruthy();
    expect(within(rowOf("Computing")).getByText("—")).toBeTruthy();
  });

  it("says when nothing waits, only after a poll succeeded", async () => {
    let answer: unknown = new CommandFailure("HTTP 502 from api.github.com");
    rows = () => answer;
    render(<PullRequestQueueView />);
    await screen.findByText("Couldn't refresh the merge queue.");
    expect(screen.queryByText("No pull requests awaiting merge")).toBeNull();
    expect(screen.queryByText(/Showing the last result/)).toBeNull();
    answer = [];
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await screen.findByText("No pull requests awaiting merge");
    expect(
      screen.getByText(
        "When a task finishes behind an open pull request, it shows up here ready to merge. Nothing is waiting right now.",
      ),
    ).toBeTruthy();
    expect(screen.queryByText("Couldn't refresh the merge queue.")).toBeNull();
    expect(screen.queryByText(/^\d+ awaiting merge$/)).toBeNull();
  });

  it("says it is loading until the first answer comes", async () => {
    shell.autoReply = false;
    render(<PullRequestQueueView />);
    expect(screen.getByText("Loading the merge queue…")).toBeTruthy();
    const [call] = shell.sent("list_pull_request_queue");
    act(() => {
      shell.deliver([{ id: call.id, ok: true, value: [row("t-1", "Greeting")] }]);
    });
    await waitFor(() => {
      expect(screen.queryByText("Loading the merge queue…")).toBeNull();
      expect(rowOf("Greeting")).toBeTruthy();
    });
  });

  it("keeps the last rows under the error strip after a failed poll, and Refresh reads them again", async () => {
    let answer: unknown = [row("t-1", "Greeting")];
    rows = () => answer;
    render(<PullRequestQueueView />);
    await waitFor(() => rowOf("Greeting"));
    answer = new CommandFailure("HTTP 502 from api.github.com");
    fireEvent.click(screen.getByRole("button", { name: "Refresh the merge queue" }));
    await screen.findByText("Couldn't refresh the merge queue.");
    expect(screen.getByText(/^HTTP 502 from api\.github\.com · Showing the last result from \d+s ago\.$/)).toBeTruthy();
    expect(rowOf("Greeting")).toBeTruthy();
    answer = [row("t-1", "Greeting")];
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(screen.queryByText("Couldn't refresh the merge queue.")).toBeNull());
    expect(listCalls()).toBe(3);
  });
});

describe("setup needed", () => {
  it("shows the setup card when the first poll finds gh signed out, and the sidebar reads Set up GitHub CLI", async () => {
    let answer: unknown = new CommandFailure(
      "You are not logged into any GitHub hosts. Run gh auth login to authenticate.",
    );
    rows = () => answer;
    render(
      <>
        <SidebarPullRequestsSection tasks={[summary("t-1", "Greeting")]} />
        <PullRequestQueueView />
      </>,
    );
    await screen.findByText("GitHub CLI needed");
    expect(screen.getByText("Setup needed")).toBeTruthy();
    expect(
      screen.getByText(
        "korvane merges pull requests through GitHub's command-line tool. It isn't installed or signed in, so the queue can't be loaded. To fix it:",
      ),
    ).toBeTruthy();
    const steps = screen.getAllByRole("listitem").map((item) => item.textContent);
    expect(steps).toEqual(["Install the GitHub CLI (gh)", "Sign in with gh auth login"]);
    expect(screen.queryByText("Couldn't refresh the merge queue.")).toBeNull();
    expect(
      screen.getByRole("button", { name: "Open pull requests dashboard — Greeting Set up GitHub CLI" }),
    ).toBeTruthy();

    answer = [row("t-1", "Greeting")];
    fireEvent.click(screen.getByRole("button", { name: "Re-check" }));
    await waitFor(() => rowOf("Greeting"));
    expect(screen.queryByText("GitHub CLI needed")).toBeNull();
    expect(screen.getByRole("button", { name: "Open pull requests dashboard — Greeting Ready to merge" })).toBeTruthy();
  });

  it("keeps the rows and says they are old when gh is signed out later", async () => {
    let answer: unknown = [row("t-1", "Greeting")];
    rows = () => answer;
    render(<PullRequestQueueView />);
    await waitFor(() => rowOf("Greeting"));
    answer = new CommandFailure("gh auth login required");
    fireEvent.click(screen.getByRole("button", { name: "Refresh the merge queue" }));
    await screen.findByText("Couldn't refresh the merge queue.");
    expect(screen.queryByText("GitHub CLI needed")).toBeNull();
    expect(rowOf("Greeting")).toBeTruthy();
  });
});

describe("row actions", () => {
  it("merges with the task and number, then reads the queue again", async () => {
    let answer = [row("t-1", "Greeting", { prNumber: 42 })];
    rows = () => answer;
    shell.on("merge_pull_request", () => {
      answer = [];
      return null;
    });
    render(<PullRequestQueueView />);
    await waitFor(() => rowOf("Greeting"));
    fireEvent.click(within(rowOf("Greeting")).getByRole("button", { name: "Merge" }));
    await screen.findByText("No pull requests awaiting merge");
    expect(args("merge_pull_request")).toEqual([{ taskId: "t-1", number: 42 }]);
    expect(listCalls()).toBe(2);
    // The sidebar groups tasks by the task list, which the merge changed.
    await waitFor(() => expect(shell.sent("list_tasks")).toHaveLength(1));
  });

  it("keeps a failed merge's message on its row until the row's next action, and refreshes anyway", async () => {
    rows = () => [
      row("t-1", "Greeting"),
      row("t-2", "Farewell", { mergeStateStatus: "DIRTY", baseRefName: "develop" }),
    ];
    let mergeAnswer: unknown = new CommandFailure(
      "Pull request #7 is not mergeable: the base branch policy prohibits the merge",
    );
    shell.on("merge_pull_request", () => mergeAnswer);
    shell.on(
      "fix_now_integrate",
      () =>
        new CommandFailure(
          "Fix now is only available for a pull request awaiting merge (this task is 'active'). The repair may already be running.",
        ),
    );
    render(<PullRequestQueueView />);
    await waitFor(() => rowOf("Greeting"));
    fireEvent.click(within(rowOf("Greeting")).getByRole("button", { name: "Merge" }));
    await within(rowOf("Greeting")).findByText(
      "Pull request #7 is not mergeable: the base branch policy prohibits the merge",
    );
    expect(listCalls()).toBe(2);

    // Another row's failure leaves this one's message alone.
    fireEvent.click(within(rowOf("Farewell")).getByRole("button", { name: "Fix now" }));
    await within(rowOf("Farewell")).findByText(/^Fix now is only available/);
    expect(args("fix_now_integrate")).toEqual([{ taskId: "t-2", baseRefName: "develop" }]);
    expect(within(rowOf("Farewell")).getByText("resolves conflicts")).toBeTruthy();
    expect(within(rowOf("Greeting")).getByText(/not mergeable/)).toBeTruthy();

    mergeAnswer = null;
    fireEvent.click(within(rowOf("Greeting")).getByRole("button", { name: "Merge" }));
    await waitFor(() => expect(within(rowOf("Greeting")).queryByText(/not mergeable/)).toBeNull());
    await waitFor(() => expect(listCalls()).toBe(4));
  });

  it("shows the row whose action started last as busy until its action ends", async () => {
    rows = () => [row("t-1", "Greeting"), row("t-2", "Farewell", { mergeStateStatus: "BEHIND" })];
    render(<PullRequestQueueView />);
    await waitFor(() => rowOf("Greeting"));
    shell.autoReply = false;
    fireEvent.click(within(rowOf("Greeting")).getByRole("button", { name: "Merge" }));
    fireEvent.click(within(rowOf("Farewell")).getByRole("button", { name: "Fix now" }));
    const [merge] = shell.sent("merge_pull_request");
    const [fix] = shell.sent("fix_now_integrate");
    expect(within(rowOf("Farewell")).getByRole("button", { name: "Fix now" }).getAttribute("aria-busy")).toBe("true");
    expect(within(rowOf("Greeting")).getByRole("button", { name: "Merge" }).getAttribute("aria-busy")).toBeNull();
    await act(async () => {
      shell.deliver([{ id: merge.id, ok: true, value: null }]);
      await shell.settleBeforeAbsence();
    });
    expect(within(rowOf("Farewell")).getByRole("button", { name: "Fix now" }).getAttribute("aria-busy")).toBe("true");
    act(() => shell.deliver([{ id: fix.id, ok: true, value: null }]));
    await waitFor(() =>
      expect(within(rowOf("Farewell")).getByRole("button", { name: "Fix now" }).getAttribute("aria-busy")).toBeNull(),
    );
  });

  it("sends a changes-requested row back with the builder's feedback, showing a refusal in the dialog", async () => {
    rows = () => [row("t-1", "Greeting", { reviewDecision: "CHANGES_REQUESTED" })];
    let answer: unknown = new CommandFailure("Cannot loop back a cancelled task");
    shell.on("loop_back_to_implementation", () => answer);
    render(<PullRequestQueueView />);
    await waitFor(() => rowOf("Greeting"));
    const changes = rowOf("Greeting");
    expect(
      within(changes)
        .getAllByText("Changes requested")
        .map((node) => node.dataset.kind),
    ).toEqual(["changes"]);
    expect(within(changes).getByText("changes requested")).toBeTruthy();
    fireEvent.click(within(changes).getByRole("button", { name: "Send back to implementation" }));

    const dialog = await screen.findByRole("dialog", { name: "Send back to implementation" });
    expect(within(dialog).getByText("Changes requested · Greeting")).toBeTruthy();
    const field = within(dialog).getByLabelText("Feedback for the agent") as HTMLTextAreaElement;
    expect(field.value).toBe("Changes requested on the pull request");
    fireEvent.change(field, { target: { value: "Rename the flag as the reviewer asked" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Send back to implementation" }));
    await within(dialog).findByText("Cannot loop back a cancelled task");
    expect(listCalls()).toBe(2);

    answer = null;
    fireEvent.click(within(dialog).getByRole("button", { name: "Send back to implementation" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(args("loop_back_to_implementation")).toEqual([
      { id: "t-1", reason: "Rename the flag as the reviewer asked", detail: null },
      { id: "t-1", reason: "Rename the flag as the reviewer asked", detail: null },
    ]);
    expect(listCalls()).toBe(3);
  });

  it("offers a closed pull request's send-back with its own wording", async () => {
    rows = () => [row("t-1", "Old idea", { prState: "CLOSED" })];
    render(<PullRequestQueueView />);
    await waitFor(() => rowOf("Old idea"));
    fireEvent.click(within(rowOf("Old idea")).getByRole("button", { name: "Send back to implementation" }));
    const dialog = await screen.findByRole("dialog", { name: "Send back to implementation" });
    expect(within(dialog).getByText("Closed unmerged · Old idea")).toBeTruthy();
    expect((within(dialog).getByLabelText("Feedback for the agent") as HTMLTextAreaElement).value).toBe(
      "Pull request closed without merging on GitHub",
    );
  });
});

describe("polling and the sidebar", () => {
  it("shares one timer between the sidebar and the view, and the sidebar keeps polling after the view goes", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    rows = () => [row("t-1", "Greeting")];
    const sidebar = render(<SidebarPullRequestsSection tasks={[summary("t-1", "Greeting")]} />);
    expect(listCalls()).toBe(1);
    const view = render(<PullRequestQueueView />);
    expect(listCalls()).toBe(1);
    act(() => void vi.advanceTimersByTime(PR_POLL_INTERVAL_MS));
    await shell.quiet();
    expect(listCalls()).toBe(2);
    view.unmount();
    act(() => void vi.advanceTimersByTime(PR_POLL_INTERVAL_MS));
    await shell.quiet();
    expect(listCalls()).toBe(3);
    sidebar.unmount();
    vi.advanceTimersByTime(PR_POLL_INTERVAL_MS * 2);
    expect(listCalls()).toBe(3);
  });

  it("is hidden and does not poll while no task waits on its pull request", () => {
    const { container } = render(<SidebarPullRequestsSection tasks={[]} />);
    expect(container.innerHTML).toBe("");
    expect(listCalls()).toBe(0);
  });

  it("lists at most ten tasks with their state, each opening the queue, and keeps its open state", async () => {
    rows = () => [row("t-0", "Task 0", { prState: "CLOSED" })];
    const tasks = Array.from({ length: 12 }, (_, index) => summary(`t-${index}`, `Task ${index}`));
    render(<SidebarPullRequestsSection tasks={tasks} />);
    const first = await screen.findByRole("button", {
      name: "Open pull requests dashboard — Task 0 Closed without merging",
    });
    expect(within(first).getByText("Closed without merging").dataset.tier).toBe("attention");
    expect(screen.getAllByRole("button", { name: /^Open pull requests dashboard — / })).toHaveLength(10);
    expect(screen.getByRole("button", { name: "Open pull requests dashboard — Task 9 Checking status…" })).toBeTruthy();
    fireEvent.click(first);
    expect(useAppStore.getState().openTabs).toEqual([
      { id: "pull-requests", title: "Pull requests", type: "pull-requests" },
    ]);
    fireEvent.click(screen.getByRole("button", { name: "View all in pull requests →" }));
    expect(useAppStore.getState().openTabs).toHaveLength(1);

    fireEvent.click(screen.getByRole("button", { name: "Collapse Pull requests" }));
    expect(localStorage.getItem("korvane:nav:pull-requests")).toBe("false");
    expect(screen.queryByRole("button", { name: /^Open pull requests dashboard — / })).toBeNull();
  });
});

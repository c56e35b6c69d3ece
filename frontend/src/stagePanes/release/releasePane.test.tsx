// The release pane over the real stores and bridge: a blocked release and its send-back, Complete
// Task and its failures, starting the agent, and the completion view.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useBacklogStore } from "../../stores/backlogStore";
import { useTaskStore } from "../../stores/taskStore";
import { useSyncStatusStore } from "../../stores/syncStatusStore";
import { useToastStore } from "../../stores/toastStore";
import { SYNC_CONFLICT_TEXT } from "../../taskPage/stageFailure";
import type { TaskEvent, TaskRecord } from "../../tasks/types";
import { CommandFailure, type FakeShell } from "../../test/fakeShell";
import { resetStagePane, stagePaneShell, taskSummary } from "../../test/stagePaneShell";
import { PR_CLOSED_TEXT, PR_OPEN_TEXT } from "./CompletionView";
import { ReleasePane } from "./ReleasePane";

// Ages read against one fixed instant, so no test depends on the hour it runs at.
const NOW = Date.parse("2026-05-01T12:00:00Z");

let shell: FakeShell;
let records: Record<string, TaskRecord>;
const args = (command: string) => shell.sent(command).map((posted) => posted.args);
const toasts = () => useToastStore.getState().toasts.map((toast) => [toast.message, toast.variant]);
const release = (fields: Partial<TaskRecord> = {}): TaskRecord => ({
  id: "t1",
  title: "Saved drafts",
  status: "active",
  stage: "release",
  events: [],
  stages: { release: { status: "awaiting_approval" } },
  ...fields,
});
const SEVEN = ["a.ts", "b.ts", "c.ts", "d.ts", "e.ts", "f.ts", "g.ts"];
const conflict: TaskEvent = {
  type: "worktree_merge_conflict",
  message: "CONFLICT (content): merge conflict",
  paths: SEVEN,
  timestamp: "2026-05-01T10:00:00Z",
};

function show(task: TaskRecord, readOnly = false) {
  records[task.id] = task;
  useTaskStore.setState({ tasks: { [task.id]: taskSummary(task) }, hasLoadedOnce: true });
  return render(<ReleasePane taskId={task.id} stage="release" readOnly={readOnly} />);
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"], now: NOW });
  records = {};
  shell = stagePaneShell(records)
    .on("list_backlog_items", () => [])
    .on("loop_back_to_implementation", () => null)
    .on("complete_task", (a) => {
      const id = String(a.id);
      records[id] = {
        ...records[id],
        status: "completed",
        completedAt: "2026-05-01T11:05:00Z",
        events: [
          ...(records[id].events ?? []),
          { type: "worktree_merged", base_branch: "main", timestamp: "2026-05-01T11:05:00Z" },
        ],
      };
      return records[id];
    });
});

afterEach(async () => {
  await resetStagePane(shell);
  useBacklogStore.getState().reset();
  useSyncStatusStore.getState().reset();
});

describe("a blocked release", () => {
  it("shows five of seven conflicting files, hides Complete Task, and sends all seven back to implementation", async () => {
    show(release({ events: [conflict] }));
    const alert = await screen.findByTestId("release-blocked");
    expect(within(alert).getByText("Release blocked — Merge conflict")).toBeTruthy();
    expect(within(alert).getAllByRole("listitem")).toHaveLength(5);
    fireEvent.click(within(alert).getByRole("button", { name: "+2 more" }));
    expect(within(alert).getAllByRole("listitem")).toHaveLength(7);
    expect(within(alert).getByRole("button", { name: "Show less" })).toBeTruthy();
    expect(screen.queryByTestId("complete-task")).toBeNull();

    fireEvent.click(within(alert).getByRole("button", { name: "Send back to implementation" }));
    const feedback = (await screen.findByLabelText("Feedback for the agent")) as HTMLTextAreaElement;
    for (const path of SEVEN) expect(feedback.value).toContain(`- ${path}`);
    fireEvent.click(screen.getByRole("button", { name: "Send feedback" }));
    await waitFor(() => expect(args("loop_back_to_implementation")).toHaveLength(1));
    expect(args("loop_back_to_implementation")[0]).toEqual({ id: "t1", reason: feedback.value.trim(), detail: null });
  });

  it("is no longer blocked once the conflict is acknowledged, and Complete Task returns", async () => {
    show(release({ events: [conflict, { type: "worktree_merge_conflict_acknowledged" }] }));
    expect(await screen.findByTestId("complete-task")).toBeTruthy();
    expect(screen.queryByTestId("release-blocked")).toBeNull();
  });

  it("reads the task again when the back end reports a blocked release", async () => {
    show(release());
    await screen.findByTestId("complete-task");
    records.t1 = release({ events: [conflict] });
    act(() => shell.emit("korvane:release-blocked", { taskId: "t1", reason: "conflict", detail: "", paths: SEVEN }));
    expect(await screen.findByTestId("release-blocked")).toBeTruthy();
    expect(screen.queryByTestId("complete-task")).toBeNull();
  });
});

describe("Complete Task", () => {
  it("completes once, puts the completed task in the store, marks it just completed and shows the completion view", async () => {
    show(release({ createdAt: "2026-05-01T10:00:00Z" }));
    const button = await screen.findByTestId("complete-task");
    fireEvent.click(button);
    fireEvent.click(button);
    await waitFor(() => expect(useTaskStore.getState().justCompletedTaskId).toBe("t1"));
    expect(args("complete_task")).toEqual([{ id: "t1" }]);
    expect(useTaskStore.getState().tasks.t1.status).toBe("completed");
    expect(await screen.findByTestId("completion-view")).toBeTruthy();
    expect(screen.queryByTestId("complete-task")).toBeNull();
  });

  it.each([
    ["a blocked release keeps to its banner", "ERR_RELEASE_BLOCKED: merge conflict on a.ts", []],
    ["a sync conflict warns in the shared words", "ERR_SYNC_CONFLICT: remote moved", [[SYNC_CONFLICT_TEXT, "warning"]]],
    [
      "any other failure is an error toast",
      "git merge failed: index.lock exists",
      [["git merge failed: index.lock exists", "error"]],
    ],
  ])("on failure: %s, and the task is read again", async (_case, failure, expected) => {
    shell.on("complete_task", () => new CommandFailure(failure));
    show(release());
    const button = await screen.findByTestId("complete-task");
    const reads = shell.sent("read_task").length;
    fireEvent.click(button);
    await waitFor(() => expect(args("complete_task")).toHaveLength(1));
    await waitFor(() => expect(shell.sent("read_task").length).toBeGreaterThan(reads));
    await waitFor(() => expect(toasts()).toEqual(expected));
    expect(useTaskStore.getState().justCompletedTaskId).toBeNull();
    expect(shell.sent("list_tasks").length).toBeGreaterThan(0);
  });
});

describe("starting the release agent", () => {
  it("starts from the bar and shows the terminal beside the notes", async () => {
    show(
      release({
        stages: { release: { status: "in_progress" } },
        stageContent: { release: "## Release Notes\n\nShipped." },
      }),
    );
    fireEvent.click(await screen.findByRole("button", { name: "Start Release" }));
    await waitFor(() =>
      expect(args("start_stage_agent")).toEqual([
        { taskId: "t1", stage: "release", mode: null, resumeSessionId: null },
      ]),
    );
    expect(await screen.findByRole("button", { name: "Abort release agent" })).toBeTruthy();
    expect(screen.getByRole("separator", { name: "Resize terminal and preview panels" })).toBeTruthy();
    expect(screen.getByTestId("terminal-fold-bar").textContent).toBe("Running release...");
    expect(screen.getByTestId("release-notes").textContent).toContain("Shipped.");
  });

  it("only warns on a sync conflict, with no error card", async () => {
    shell.on("start_stage_agent", () => new CommandFailure("ERR_SYNC_CONFLICT: routed back"));
    show(release({ stages: { release: { status: "in_progress" } } }));
    fireEvent.click(await screen.findByRole("button", { name: "Start Release" }));
    await waitFor(() => expect(toasts()).toEqual([[SYNC_CONFLICT_TEXT, "warning"]]));
    expect(screen.queryByText("Failed to start release agent")).toBeNull();
  });

  it("shows any other refusal in the error card, whose Retry starts again", async () => {
    let refusals = 1;
    shell.on("start_stage_agent", () =>
      refusals-- > 0 ? new CommandFailure("Concurrency limit reached") : { sessionId: "s-2" },
    );
    show(release({ stages: { release: { status: "in_progress" } } }));
    fireEvent.click(await screen.findByRole("button", { name: "Start Release" }));
    const card = await screen.findByRole("alert");
    expect(card.textContent).toContain("Failed to start release agent");
    expect(card.textContent).toContain("Concurrency limit reached");
    fireEvent.click(within(card).getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(args("start_stage_agent")).toHaveLength(2));
    await waitFor(() => expect(screen.queryByText("Failed to start release agent")).toBeNull());
  });
});

describe("completion view", () => {
  const completed = release({
    status: "completed",
    createdAt: "2026-05-01T10:00:00Z",
    completedAt: "2026-05-01T11:05:00Z",
    totalPhases: 3,
    body: "## What we're building\n\nDrafts survive a reload.\n\nEpic: Offline\nLabels: storage",
    stageContent: { release: "## Release Notes\n\n- Drafts" },
    events: [
      { type: "changes_requested" },
      {
        type: "worktree_merged",
        base_branch: "main",
        timestamp: new Date(NOW - 2 * 3_600_000).toISOString(),
        files_changed: 4,
        lines_added: 120,
        lines_removed: 8,
      },
      { type: "remote_branch_delete_failed", branch: "feature/t1", reason: "permission denied" },
    ],
  });

  it("recaps the task with its figures, milestones and related backlog items, and offers nothing of the release work", async () => {
    shell.on("list_backlog_items", () => [
      {
        id: "b1",
        title: "Sync drafts",
        rawText: "Sync drafts across devices.",
        epic: "Offline",
        labels: ["storage"],
        createdAt: "2026-05-01T00:00:00Z",
      },
      { id: "b2", title: "Unrelated", rawText: "x", epic: "Billing" },
    ]);
    show(completed);
    const view = await screen.findByTestId("completion-view");
    expect(within(view).getByText("Task complete")).toBeTruthy();
    expect(within(view).getByText("shipped in 1h 05m · 3 phases · 1 revision")).toBeTruthy();
    expect(within(view).getByLabelText("Merged into main 2 hours ago")).toBeTruthy();
    expect(within(view).getByTestId("branch-cleanup").textContent).toBe(
      "Could not remove the remote branch feature/t1. permission denied You can delete it manually from your git host.",
    );
    const kpis = within(within(view).getByRole("region", { name: "KPIs" }))
      .getAllByRole("definition")
      .map((d) => d.textContent);
    expect(kpis).toEqual(["1h 05m", "3", "1", "4", "+120", "-8"]);
    expect(within(view).getByText("Drafts survive a reload.")).toBeTruthy();
    expect(
      (await within(view).findAllByTestId("related-item")).map((card) => card.querySelector("strong")?.textContent),
    ).toEqual(["Sync drafts"]);
    expect(screen.getByText("Completed")).toBeTruthy();
    expect(screen.queryByTestId("complete-task")).toBeNull();
    expect(screen.queryByRole("button", { name: "Start Release" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Send back to implementation" })).toBeNull();
  });

  it("says a merge whose push origin refused is on this checkout only, with the reason and Sync now, until a push", async () => {
    shell.on("trigger_sync", () => null);
    const refusedAt = new Date(NOW - 60_000).toISOString();
    show(
      release({
        ...completed,
        events: [
          ...(completed.events ?? []).slice(0, 2),
          {
            type: "base_publish_failed",
            base_branch: "main",
            timestamp: refusedAt,
            reason: "! [rejected] main -> main (fetch first)",
          },
        ],
      }),
    );
    const view = await screen.findByTestId("completion-view");
    const note = within(view).getByTestId("merge-unpublished");
    expect(note.textContent).toContain("Merged into main here, not published: origin refused the push.");
    expect(note.textContent).toContain("! [rejected] main -> main (fetch first)");
    expect(within(view).queryByLabelText(/^Merged into main/)).toBeNull();
    // The page's top says the same, not "Task complete", until the merge is published.
    expect(within(view).queryByText("Task complete")).toBeNull();
    expect(within(view).getByText("Merged here, not published")).toBeTruthy();
    // The stage bar says it too, not "Completed".
    const bar = screen.getByTestId("stage-nav");
    expect(within(bar).queryByText("Completed")).toBeNull();
    expect(within(bar).getByText("Not published")).toBeTruthy();
    fireEvent.click(within(note).getByRole("button", { name: "Sync now" }));
    await waitFor(() => expect(shell.sent("trigger_sync")).toHaveLength(1));
    act(() => {
      useSyncStatusStore
        .getState()
        .applyStatus({ commitsAhead: 0, lastPush: { kind: "pushed", at: new Date(NOW).toISOString() } });
    });
    expect(within(view).queryByTestId("merge-unpublished")).toBeNull();
    expect(within(view).getByLabelText(/^Merged into main/)).toBeTruthy();
    expect(within(view).getByText("Task complete")).toBeTruthy();
    expect(within(bar).getByText("Completed")).toBeTruthy();
    expect(within(bar).queryByText("Not published")).toBeNull();
  });

  it("keeps the Completed badge when the task page shows a completed task read-only", async () => {
    show(release({ ...completed }), true);
    await screen.findByTestId("completion-view");
    expect(screen.getByText("Completed")).toBeTruthy();
    expect(screen.queryByTestId("complete-task")).toBeNull();
  });

  it("renders the recap's markdown rather than printing it", async () => {
    show(
      release({
        ...completed,
        body: "## What we're building\n\nDrafts are kept as **JSON** under `drafts/`.\n\n## Expected outcome\n\n- A reload keeps the `<draft>` text\n\n## Acceptance criteria\n\n- [x] Saved with **no** data loss",
        events: [
          { type: "decision", decision: "Store drafts in `localStorage`", rationale: "No **server** round trip" },
        ],
      }),
    );
    const recap = within(await screen.findByTestId("completion-view")).getByRole("region", { name: "Recap" });
    expect(recap.querySelector("strong")!.textContent).toBe("JSON");
    expect([...recap.querySelectorAll("code")].map((code) => code.textContent)).toEqual(["drafts/", "<draft>"]);
    expect(recap.textContent).not.toMatch(/\*\*|`/);
    fireEvent.click(within(recap).getByRole("button", { name: /Highlights/ }));
    expect([...recap.querySelectorAll("strong")].map((bold) => bold.textContent)).toEqual(["JSON", "no", "server"]);
    expect(recap.textContent).not.toMatch(/\*\*|`/);
  });

  it.each([
    [
      "open",
      [{ type: "pull_request_opened", url: "https://github.com/o/r/pull/7", timestamp: "2026-05-01T10:00:00Z" }],
      PR_OPEN_TEXT,
      "Pull request opened · github.com",
    ],
    [
      "closed",
      [
        { type: "pull_request_opened", url: "https://github.com/o/r/pull/7", timestamp: "2026-05-01T10:00:00Z" },
        { type: "pull_request_closed", timestamp: "2026-05-01T11:00:00Z" },
      ],
      PR_CLOSED_TEXT,
      "Pull request closed · github.com",
    ],
  ])("tells a task awaiting its %s pull request what it waits on", async (_state, events, text, link) => {
    show(release({ status: "awaiting_merge", events: events as TaskEvent[] }));
    expect(await screen.findByText("Awaiting merge")).toBeTruthy();
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getByRole("link").getAttribute("aria-label")).toMatch(new RegExp(`^${link} `));
  });

  it("shows what the release left behind when viewed read-only", async () => {
    show(release({ stages: { release: { status: "in_progress" } } }), true);
    expect(await screen.findByText("No release output available")).toBeTruthy();
    expect(screen.queryByTestId("complete-task")).toBeNull();
  });
});

// The review pane over the real stores and bridge: reading the report, confirming claims,
// approving (also when the hand-off fails), jumping to the change and requesting changes.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../../bridge/bridge";
import { useStageRunStore } from "../../stores/stageRunStore";
import { useTaskStore } from "../../stores/taskStore";
import { useTaskViewStore } from "../../stores/taskViewStore";
import { useToastStore } from "../../stores/toastStore";
import { taskDocumentCache } from "../../tasks/taskDocumentCache";
import type { TaskRecord, TaskSummary } from "../../tasks/types";
import { clearLiveStageContentCache } from "../../tasks/useLiveStageContent";
import { terminalPool } from "../../terminal/terminalPool";
import { CommandFailure, FakeShell } from "../../test/fakeShell";
import type { ReviewSubmission } from "./reviewModel";
import { ReviewPane } from "./ReviewPane";

let shell: FakeShell;
let records: Record<string, TaskRecord>;

const summary = (task: TaskRecord): TaskSummary => ({
  id: task.id,
  title: task.title,
  stage: task.stage,
  status: task.status,
  type: "task",
});
const args = (command: string) => shell.sent(command).map((posted) => posted.args);

const REPORT = [
  "## Verdict",
  "",
  "Request changes: the empty export breaks spreadsheets.",
  "",
  "**Verdict:** REQUEST CHANGES",
  "",
  "## Required Changes",
  "",
  "- Write the header row in src/export/format.ts:31 even when there are no rows",
  "",
].join("\n");

const failing: ReviewSubmission = {
  verdict: "request_changes",
  summary: "Empty exports cannot be opened.",
  revision: 1,
  automatedChecks: [
    { name: "Type check", result: "pass" },
    { name: "Test suite", result: "fail", detail: "src/export/format.test.ts:8 expects a header" },
  ],
  acceptanceCriteria: [
    { acId: "AC-1", text: "Exports have headers", status: "pass", evidence: "src/export/format.ts:18" },
  ],
  requiredChanges: [{ text: "Write the header row in src/export/format.ts:31", severityGroup: "blocking" }],
  headlineFindings: [],
  decisions: [],
  securityFindings: [],
  codeQualityFindings: [],
};

const clean: ReviewSubmission = {
  ...failing,
  verdict: "approve",
  summary: "Ready to ship.",
  automatedChecks: [{ name: "Type check", result: "pass" }],
  requiredChanges: [],
};

function reviewTask(fields: Partial<TaskRecord> = {}): TaskRecord {
  const task: TaskRecord = {
    id: "t1",
    title: "Export to CSV",
    status: "active",
    stage: "review",
    events: [],
    stages: { review: { status: "awaiting_approval" } },
    stageContent: { review: REPORT },
    ...fields,
  };
  records[task.id] = task;
  useTaskStore.setState({ tasks: { [task.id]: summary(task) }, hasLoadedOnce: true });
  return task;
}

const DIFF = [
  "diff --git a/src/export/format.ts b/src/export/format.ts",
  "--- a/src/export/format.ts",
  "+++ b/src/export/format.ts",
  "@@ -30,2 +30,3 @@",
  " export function format(rows) {",
  "+  if (rows.length === 0) return '';",
  "   return rows.join('\\n');",
].join("\n");

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  records = {};
  shell
    .on("read_task", (a) => records[String(a.id)] ?? new CommandFailure(`Task not found: ${String(a.id)}`))
    .on("list_tasks", () => Object.values(records).map(summary))
    .on("list_pty_sessions", () => [])
    .on("list_context_readings", () => ({}))
    .on("pty_resize", () => null)
    .on("abort_stage", () => null)
    .on("start_stage_agent", () => ({ sessionId: "s-new" }))
    .on("update_stage", () => null)
    .on("handoff_to_next_stage", () => null)
    .on("loop_back_to_implementation", () => null)
    .on("request_changes", () => null)
    .on("get_task_diff", () => ({ diffText: DIFF, truncated: false, baseBranch: "main" }))
    .on("get_task_file_lines", () => ({ lines: [] }));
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

const approvals = () =>
  Object.values(useStageRunStore.getState().sectionStates.t1 ?? {}).map((state) => state.approval);

describe("the review report", () => {
  it("shows the verdict, the cards and the findings of a submission, and folds what is past three", async () => {
    const findings = ["Drops rows", "Loses dates", "Breaks quotes", "Slow on big files"].map((impact) => ({
      severity: "critical",
      impact,
    }));
    reviewTask({ reviewPayload: { ...failing, headlineFindings: findings, decisions: ["Kept the old escape"] } });
    render(<ReviewPane taskId="t1" stage="review" />);
    await screen.findByText("REQUEST CHANGES");
    expect(screen.getByText("Empty exports cannot be opened.")).toBeTruthy();
    expect(screen.getByLabelText("warning")).toBeTruthy();
    const checks = screen.getByRole("region", { name: "Automated Checks 1 of 2, 1 failing" });
    fireEvent.click(within(checks).getByRole("button", { name: "Expand Automated Checks" }));
    within(checks).getByRole("button", { name: "View change at src/export/format.test.ts:8" });
    screen.getByRole("region", { name: "Acceptance Criteria 1 of 1, all met" });

    const must = screen.getByRole("region", { name: "Must Address" });
    expect(
      within(must)
        .getAllByRole("listitem")
        .map((item) => item.textContent),
    ).toEqual(["CRITICALDrops rows", "CRITICALLoses dates", "CRITICALBreaks quotes"]);
    expect(within(must).getByText("4 items")).toBeTruthy();
    fireEvent.click(within(must).getByRole("button", { name: "Show 1 more must-address item" }));
    expect(within(must).getAllByRole("listitem")).toHaveLength(4);
    fireEvent.keyDown(must, { key: "Escape" });
    expect(within(must).getAllByRole("listitem")).toHaveLength(3);
    expect(within(checks).queryByRole("list")).toBeNull();

    const required = screen.getByRole("region", { name: "Required Changes" });
    within(required).getByRole("button", { name: "View change at src/export/format.ts:31" });
    expect(within(screen.getByRole("region", { name: "Suggestions" })).getByText("No suggestions.")).toBeTruthy();
    expect(within(screen.getByRole("region", { name: "Decisions" })).getByText("Kept the old escape")).toBeTruthy();
  });

  it("reads a markdown report without a submission and opens the full report", async () => {
    reviewTask();
    render(<ReviewPane taskId="t1" stage="review" />);
    await screen.findByText("REQUEST CHANGES");
    expect(screen.getByText("Reviewer did not report checks or acceptance criteria.")).toBeTruthy();
    const dig = screen.getByRole("button", { name: /Dig deeper/ });
    expect(dig.textContent).toBe("◇Dig deeperfull reviewer report4 lines · 2 sections");
    fireEvent.click(dig);
    const full = await screen.findByRole("region", { name: "Full reviewer report" });
    expect(
      within(full)
        .getAllByRole("article")
        .map((card) => card.getAttribute("aria-label")),
    ).toEqual(["Verdict", "Required Changes"]);
    expect(within(full).queryByText("Pending")).toBeNull();
  });

  it("shows a report not written yet as awaited while the agent runs", async () => {
    const now = Date.parse("2026-05-01T12:00:00Z");
    vi.useFakeTimers({ toFake: ["Date"], now });
    reviewTask({ stageContent: { review: "" }, stages: { review: { status: "in_progress" } } });
    useStageRunStore.getState().setPtySession("t1", "s-live");
    useStageRunStore.getState().setStageExecution("t1", {
      taskId: "t1",
      stage: "review",
      status: "running",
      progress: 0,
      startedAt: new Date(now).toISOString(),
    });
    render(<ReviewPane taskId="t1" stage="review" />);
    await screen.findByText("No verdict written yet");
    expect(screen.getByText("Awaiting reviewer report.")).toBeTruthy();
    expect(screen.getAllByText("Awaiting reviewer.")).toHaveLength(4);
    expect(screen.getByRole("button", { name: "Abort review agent" })).toBeTruthy();
    expect(screen.getByTestId("terminal-fold-bar").textContent).toBe("Running review...");
  });

  it("says so while the task loads and when it is gone", async () => {
    render(<ReviewPane taskId="gone" stage="review" />);
    expect(screen.getByText("Loading task...")).toBeTruthy();
    await screen.findByText("Task not found");
  });

  it.each([
    ["without output says so", "", "No review output available"],
    ["with output shows the report and no actions", REPORT, "REQUEST CHANGES"],
  ])("a viewed review %s", async (_, review, shown) => {
    reviewTask({ stage: "release", stageContent: { review }, stages: { review: { status: "approved" } } });
    render(<ReviewPane taskId="t1" stage="review" readOnly />);
    await screen.findByText(shown);
    expect(screen.queryByRole("button", { name: "Approve Review" })).toBeNull();
    expect(screen.queryByTestId("stage-terminal")).toBeNull();
  });
});

describe("approving the review", () => {
  it("approves a clean report at once and marks the sections approved after the hand-off", async () => {
    reviewTask({ reviewPayload: clean });
    render(<ReviewPane taskId="t1" stage="review" />);
    fireEvent.click(await screen.findByRole("button", { name: "Approve Review" }));
    await waitFor(() =>
      expect(args("handoff_to_next_stage")).toEqual([{ taskId: "t1", fromStage: "review", nextStage: "release" }]),
    );
    expect(screen.queryByRole("dialog")).toBeNull();
    await waitFor(() => expect(approvals()).toEqual(["approved", "approved"]));
  });

  it("asks to verify every claim first, keeps the dialog open with the error of a failed hand-off, then approves", async () => {
    reviewTask({ reviewPayload: failing });
    let refuse = true;
    shell.on("handoff_to_next_stage", () =>
      refuse ? new CommandFailure("ERR_STAGE_HANDOFF_FAILED: worktree is dirty") : null,
    );
    render(<ReviewPane taskId="t1" stage="review" />);
    fireEvent.click(await screen.findByRole("button", { name: "Approve Review" }));
    const dialog = await screen.findByRole("dialog", { name: "Confirm review claims" });
    expect(
      within(dialog)
        .getAllByRole("listitem")
        .map((item) => item.querySelector("span")?.textContent),
    ).toEqual([
      "Failed check Test suite — src/export/format.test.ts:8 expects a header",
      "Required change — Write the header row in src/export/format.ts:31",
      "Criterion AC-1 passed — Exports have headers (evidence: src/export/format.ts:18)",
    ]);
    const approve = within(dialog).getByRole("button", { name: "Approve Review" });
    const boxes = within(dialog).getAllByRole("checkbox", { name: "Verified" });
    for (const box of boxes.slice(0, 2)) fireEvent.click(box);
    expect(approve.hasAttribute("disabled")).toBe(true);
    fireEvent.click(boxes[2]);
    expect(approve.hasAttribute("disabled")).toBe(false);

    fireEvent.click(approve);
    await within(dialog).findByText("worktree is dirty");
    expect(screen.getByRole("dialog", { name: "Confirm review claims" })).toBeTruthy();
    expect(approvals()).not.toContain("approved");

    refuse = false;
    fireEvent.click(approve);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(args("handoff_to_next_stage")).toHaveLength(2);
    await waitFor(() => expect(approvals()).toEqual(["approved", "approved"]));
  });

  it("enables approving at once when a report that is not clean names no claims", async () => {
    reviewTask({ reviewPayload: { ...failing, automatedChecks: [], acceptanceCriteria: [], requiredChanges: [] } });
    render(<ReviewPane taskId="t1" stage="review" />);
    fireEvent.click(await screen.findByRole("button", { name: "Approve Review" }));
    const dialog = await screen.findByRole("dialog", { name: "Confirm review claims" });
    within(dialog).getByText("The reviewer reported no specific claims. Read the changes, then approve.");
    expect(within(dialog).getByRole("button", { name: "Approve Review" }).hasAttribute("disabled")).toBe(false);
  });

  it("clears the verified marks when the dialog opens again", async () => {
    reviewTask({ reviewPayload: failing });
    render(<ReviewPane taskId="t1" stage="review" />);
    fireEvent.click(await screen.findByRole("button", { name: "Approve Review" }));
    let boxes = within(await screen.findByRole("dialog")).getAllByRole("checkbox");
    fireEvent.click(boxes[0]);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByRole("button", { name: "Approve Review" }));
    boxes = within(await screen.findByRole("dialog")).getAllByRole("checkbox");
    expect(boxes.map((box) => (box as HTMLInputElement).checked)).toEqual([false, false, false]);
  });

  it("a sync conflict on approving is told as the routed-back warning and the task list is read again", async () => {
    reviewTask({ reviewPayload: clean });
    shell.on("handoff_to_next_stage", () => new CommandFailure("ERR_SYNC_CONFLICT: someone else moved the task"));
    render(<ReviewPane taskId="t1" stage="review" />);
    fireEvent.click(await screen.findByRole("button", { name: "Approve Review" }));
    await waitFor(() =>
      expect(useToastStore.getState().toasts.map((t) => [t.message, t.variant])).toEqual([
        ["Sync conflict — routed back to implementer", "warning"],
      ]),
    );
    await waitFor(() => expect(shell.sent("list_tasks").length).toBeGreaterThan(0));
    expect(approvals()).not.toContain("approved");
  });

  it("starts the release of an approved review that has not moved on", async () => {
    reviewTask({ reviewPayload: clean, stages: { review: { status: "approved" } } });
    render(<ReviewPane taskId="t1" stage="review" />);
    fireEvent.click(await screen.findByRole("button", { name: "Start Release" }));
    await waitFor(() => expect(args("update_stage")).toEqual([{ id: "t1", stage: "release" }]));
    await waitFor(() => expect(args("start_stage_agent").map((a) => a.stage)).toEqual(["release"]));
  });
});

describe("from the report to the change", () => {
  it("a claim's evidence closes the dialog and opens the changed file in the diff viewer", async () => {
    reviewTask({ reviewPayload: failing });
    render(<ReviewPane taskId="t1" stage="review" />);
    fireEvent.click(await screen.findByRole("button", { name: "Approve Review" }));
    const dialog = await screen.findByRole("dialog", { name: "Confirm review claims" });
    fireEvent.click(within(dialog).getByRole("button", { name: "View change at src/export/format.ts:31" }));
    await screen.findByRole("dialog", { name: "Changes to src/export/format.ts" });
    expect(screen.queryByRole("dialog", { name: "Confirm review claims" })).toBeNull();
    expect(screen.getByRole("radio", { name: "Changes" }).getAttribute("aria-checked")).toBe("true");
    expect(useTaskViewStore.getState().paneValues.reviewPaneTab?.t1).toBe("changes");
  });
});

describe("the reviewer agent's run", () => {
  it("shows a failed start with its message, and Retry starts again", async () => {
    reviewTask({ stageContent: { review: "" }, stages: { review: { status: "not_started" } } });
    let refuse = true;
    shell.on("start_stage_agent", () =>
      refuse ? new CommandFailure("Failed to start agent: no worktree") : { sessionId: "s-new" },
    );
    render(<ReviewPane taskId="t1" stage="review" />);
    fireEvent.click(await screen.findByRole("button", { name: "Start Review" }));
    const failure = await screen.findByRole("alert");
    expect(within(failure).getByText("Failed to start review agent")).toBeTruthy();
    expect(within(failure).getByText("Failed to start agent: no worktree")).toBeTruthy();
    refuse = false;
    fireEvent.click(within(failure).getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    expect(args("start_stage_agent").map((a) => a.stage)).toEqual(["review", "review"]);
    await waitFor(() => expect(screen.getByTestId("terminal-fold-bar").textContent).toBe("Running review..."));
  });

  it("reads the task again when it is looped back to implementation", async () => {
    reviewTask({ reviewPayload: clean });
    render(<ReviewPane taskId="t1" stage="review" />);
    await screen.findByText("APPROVE");
    const reads = shell.sent("read_task").length;
    shell.emit("korvane:looped-back", { taskId: "t1", fromStage: "review", toStage: "implementation" });
    await waitFor(() => expect(shell.sent("read_task").length).toBeGreaterThan(reads));
    expect(shell.sent("list_tasks").length).toBeGreaterThan(0);
  });
});

describe("requesting changes", () => {
  it("while in review the task loops back, with the reviewer's summary as the first feedback", async () => {
    reviewTask();
    render(<ReviewPane taskId="t1" stage="review" />);
    fireEvent.click(await screen.findByRole("button", { name: "Request Changes" }));
    const field = (await screen.findByLabelText("Feedback for the agent")) as HTMLTextAreaElement;
    expect(field.value).toBe("the empty export breaks spreadsheets.");
    fireEvent.click(screen.getByRole("button", { name: "Send feedback" }));
    await waitFor(() =>
      expect(args("loop_back_to_implementation")).toEqual([
        { id: "t1", reason: "the empty export breaks spreadsheets.", detail: null },
      ]),
    );
    expect(args("request_changes")).toEqual([]);
    await waitFor(() => expect(screen.queryByLabelText("Feedback for the agent")).toBeNull());
  });
});

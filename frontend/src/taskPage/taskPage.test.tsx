// The task page over the real stores and bridge: navigation, card, links, banners and which pane a task tab shows.
import { act, fireEvent, render, renderHook, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAppStore } from "../stores/appStore";
import { useStageRunStore, type StageRunStatus } from "../stores/stageRunStore";
import { useTaskStore } from "../stores/taskStore";
import { useTaskViewStore } from "../stores/taskViewStore";
import { taskDocumentCache } from "../tasks/taskDocumentCache";
import type { TaskRecord } from "../tasks/types";
import type { FakeShell } from "../test/fakeShell";
import { resetStagePane, stagePaneShell, taskSummary } from "../test/stagePaneShell";
import { AmendmentsBanner } from "./AmendmentsBanner";
import { CountChip } from "./CountChip";
import { FollowUpLinks } from "./FollowUpLinks";
import { StageNavBar } from "./StageNavBar";
import { StageStatusCard } from "./StageStatusCard";
import { TerminalFoldBar } from "./TerminalFoldBar";
import { TaskTabContent } from "../stagePanes/TaskTabContent";
import { useStaleness } from "./useStaleness";

let shell: FakeShell;
let records: Record<string, TaskRecord>;

const record = (fields: Partial<TaskRecord> = {}): TaskRecord => ({
  id: "t1",
  title: "Saved drafts",
  status: "active",
  stage: "design",
  events: [],
  ...fields,
});

function withTasks(...tasks: TaskRecord[]) {
  for (const task of tasks) records[task.id] = task;
  useTaskStore.setState({
    tasks: Object.fromEntries(tasks.map((task) => [task.id, taskSummary(task)])),
    hasLoadedOnce: true,
  });
}

beforeEach(() => {
  records = {};
  shell = stagePaneShell(records)
    .on("handoff_to_next_stage", () => null)
    .on("approve_phase", () => null)
    .on("request_changes", () => null)
    .on("complete_task", () => null);
});

afterEach(() => resetStagePane(shell));

describe("stage navigation bar", () => {
  it("shows the workflow's stages, names them by state and lets only reached stages be clicked", () => {
    const clicked: string[] = [];
    render(
      <StageNavBar
        taskId="t1"
        currentStage="implementation"
        workflowStages={["scope", "implementation", "review", "release"]}
        onStageClick={(stage) => clicked.push(stage)}
        viewingStage="scope"
      />,
    );
    const tabs = screen.getAllByRole("tab");
    expect(tabs.map((tab) => tab.getAttribute("aria-label"))).toEqual([
      "Scope, completed — view",
      "Implementation, active — view",
      "Review, pending",
      "Release, pending",
    ]);
    expect(tabs.map((tab) => tab.getAttribute("aria-selected"))).toEqual(["true", "true", "false", "false"]);
    expect(tabs[2]).toHaveProperty("disabled", true);
    expect(tabs[2].tabIndex).toBe(-1);
    fireEvent.click(tabs[0]);
    fireEvent.click(tabs[2]);
    expect(clicked).toEqual(["scope"]);
    expect(screen.getByRole("tablist", { name: "Pipeline stages" })).toBeTruthy();
  });

  it("draws the stage the task list names as current even while the pane's record still names the one before", () => {
    withTasks(record({ stage: "release" }));
    render(<StageNavBar taskId="t1" currentStage="review" workflowStages={["scope", "review", "release"]} />);
    const release = screen.getByRole("tab", { name: "Release, active" });
    expect([release.getAttribute("aria-selected"), release.hasAttribute("disabled")]).toEqual(["true", false]);
    expect(screen.getByRole("tab", { name: /^Review, completed/ }).getAttribute("data-state")).toBe("done");
  });

  it("announces the active stage of an archived bar as reverted and does not select it", () => {
    render(<StageNavBar taskId="t1" currentStage="design" archived />);
    const design = screen.getByRole("tab", { name: "Design, reverted" });
    expect(design.getAttribute("data-state")).toBe("stopped");
    expect(design.getAttribute("aria-selected")).toBe("false");
    expect(screen.getAllByRole("tab")).toHaveLength(6);
  });
});

describe("stage status card", () => {
  const implementation = record({
    stage: "implementation",
    phase: 2,
    totalPhases: 4,
    stages: { implementation: { status: "awaiting_approval" } },
    body: "## Implementation Phases\n### Phase 1: Model\n### Phase 2: Store\n### Phase 3: View\n### Phase 4: Polish\n",
  });

  it("asks for approval of the current phase and lists the phases", async () => {
    withTasks(implementation);
    const advanced: string[] = [];
    render(<StageStatusCard taskId="t1" onAdvance={(model) => advanced.push(model.action.label)} />);
    await screen.findByText("Phase 3 of 4");
    expect(screen.getByTestId("stage-status-card").getAttribute("data-attention")).toBe("true");
    expect(within(screen.getByTestId("approval-notice")).getByText("Your approval is needed")).toBeTruthy();
    const rows = screen.getAllByRole("listitem").map((row) => row.textContent);
    expect(rows).toEqual([
      "Phase 1ModelCompleted",
      "Phase 2StoreCompleted",
      "Phase 3ViewCurrent",
      "Phase 4PolishPending",
    ]);
    expect(screen.queryByTestId("stage-action")).toBeNull();
    fireEvent.click(screen.getByTestId("stage-approval-action"));
    expect(advanced).toEqual(["Approve Phase 3"]);
  });

  it("shows no action and no approval notice on a read-only stage", async () => {
    withTasks(implementation);
    render(<StageStatusCard taskId="t1" readOnly />);
    await screen.findByText("Phase 3 of 4");
    expect(screen.queryByTestId("approval-notice")).toBeNull();
    expect(screen.queryByRole("button", { name: /Approve/ })).toBeNull();
  });

  it("explains a stage that has not started, with its start button", async () => {
    withTasks(record({ stage: "review" }));
    const started = vi.fn();
    render(<StageStatusCard taskId="t1" onStart={started} />);
    await screen.findByText("What happens during review");
    fireEvent.click(screen.getByTestId("stage-start-action"));
    expect(started).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId("stage-start-action").textContent).toBe("Start Review");
  });

  // The session hub knows an agent the pane did not start: the back end's revision after a change
  // request. Resume is offered only while no agent works the stage.
  const phased = { phase: 1, totalPhases: 3 };
  it.each<[string, string, Partial<TaskRecord>, string, string | null, string, string, string[]]>([
    [
      "changes asked, nobody at work",
      "design",
      {},
      "changes_requested",
      null,
      "Changes requested",
      "Changes were requested on Design. Resume to address the feedback.",
      ["Resume Design"],
    ],
    [
      "changes asked, the agent revising",
      "design",
      {},
      "changes_requested",
      "running",
      "Agent running",
      "Revision in progress — wait for the agent to finish.",
      [],
    ],
    [
      "changes asked, the revision retried",
      "review",
      {},
      "changes_requested",
      "retrying",
      "Agent running",
      "Revision in progress — wait for the agent to finish.",
      [],
    ],
    [
      "changes asked, the revision ended",
      "design",
      {},
      "changes_requested",
      "completed",
      "Changes requested",
      "Changes were requested on Design. Resume to address the feedback.",
      ["Resume Design"],
    ],
    [
      "feedback on a phase, the agent revising",
      "implementation",
      phased,
      "changes_requested",
      "running",
      "Agent running",
      "Revision in progress — wait for the agent to finish.",
      [],
    ],
    [
      "feedback on a phase, nobody at work",
      "implementation",
      phased,
      "changes_requested",
      null,
      "Changes requested",
      "Feedback was left on Phase 2. Resume to address the reviewer's notes.",
      ["Continue Phase 2"],
    ],
    [
      "in progress, the agent at work",
      "architecture",
      {},
      "in_progress",
      "running",
      "Agent running",
      "Architecting — the agent is working in the terminal.",
      [],
    ],
  ])("%s", async (_, stage, fields, status, run, pill, description, buttons) => {
    withTasks(record({ stage, ...fields, stages: { [stage]: { status } } }));
    if (run)
      useStageRunStore.getState().setStageExecution("t1", {
        taskId: "t1",
        stage,
        status: run as StageRunStatus,
        progress: 0,
        startedAt: "2026-01-01T00:00:00Z",
      });
    const resumed = vi.fn();
    render(<StageStatusCard taskId="t1" onStart={vi.fn()} onResume={resumed} />);
    await screen.findByText(description);
    expect(screen.getByTestId("stage-pill").textContent).toBe(pill);
    const actions = [...document.querySelectorAll<HTMLButtonElement>("button[data-action]")];
    expect(actions.map((button) => button.textContent)).toEqual(buttons);
    for (const button of actions) fireEvent.click(button);
    expect(resumed).toHaveBeenCalledTimes(buttons.length);
  });

  it("says when the task cannot be read", async () => {
    render(<StageStatusCard taskId="gone" />);
    expect(screen.getByText("Loading task...")).toBeTruthy();
    await screen.findByText("Task not found");
  });
});

describe("follow-up links and banners", () => {
  it("shows three follow-up chips and the rest as a count, opening a chip's tab", () => {
    const children = Array.from({ length: 7 }, (_, i) => ({
      id: `c${i}`,
      title: `Child ${i}`,
      stage: "scope",
      status: "active",
      type: "task",
      followsFrom: "p",
      createdAt: `2026-01-0${i + 1}`,
    }));
    useTaskStore.setState({ tasks: Object.fromEntries(children.map((child) => [child.id, child])) });
    render(<FollowUpLinks taskId="p" />);
    expect(screen.getByText("Followed up by:")).toBeTruthy();
    expect(screen.getAllByRole("button").map((chip) => chip.textContent)).toEqual(["Child 6", "Child 5", "Child 4"]);
    expect(screen.getByLabelText("4 more follow-ups").textContent).toBe("+ 4 more");
    fireEvent.click(screen.getByText("Child 5"));
    expect(useAppStore.getState().openTabs).toEqual([{ id: "c5", title: "Child 5", type: "task" }]);
  });

  it("labels a deleted parent instead of linking it", () => {
    render(<FollowUpLinks taskId="t1" followsFrom="t0" />);
    const label = screen.getByText("Follows from t0 (parent deleted)");
    expect(label.getAttribute("title")).toBe("Parent task t0 no longer exists");
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("folds the amendments under their count until shown", () => {
    const { container } = render(
      <AmendmentsBanner
        events={[
          { type: "scope_amended_mid_stage", timestamp: "09:30", change_summary: "", stage_at_amendment: "design" },
        ]}
      />,
    );
    expect(screen.getByText("1 mid-flight scope amendment")).toBeTruthy();
    expect(container.querySelector("li")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Show all" }));
    expect(container.querySelector("li")?.textContent).toBe("09:30 you: (no change summary) during design");
    expect(screen.getByRole("button", { name: "Hide" })).toBeTruthy();
  });

  it("names a count chip by its count and label unless told otherwise, and reports its region's state", () => {
    const toggle = vi.fn();
    render(
      <>
        <CountChip count={3} label="findings" expanded={false} onToggle={toggle} controls="findings-list" />
        <CountChip
          count={1}
          label="gaps"
          ariaLabel="One open gap"
          severity="warning"
          expanded
          onToggle={toggle}
          controls="gaps-list"
        />
      </>,
    );
    const [findings, gaps] = screen.getAllByRole("button");
    expect([
      findings.getAttribute("aria-label"),
      findings.getAttribute("aria-expanded"),
      findings.getAttribute("aria-controls"),
    ]).toEqual(["3 findings", "false", "findings-list"]);
    expect([
      gaps.getAttribute("aria-label"),
      gaps.getAttribute("aria-expanded"),
      gaps.getAttribute("data-severity"),
    ]).toEqual(["One open gap", "true", "warning"]);
    fireEvent.click(findings);
    expect(toggle).toHaveBeenCalledTimes(1);
  });

  it("turns stale only when the shown revision stays behind for the interval", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { result, rerender } = renderHook(({ shown, disk }) => useStaleness(shown, disk, 1000), {
      initialProps: { shown: 1, disk: 2 },
    });
    act(() => vi.advanceTimersByTime(999));
    expect(result.current).toBe(false);
    act(() => vi.advanceTimersByTime(1));
    expect(result.current).toBe(true);
    rerender({ shown: 2, disk: 2 });
    expect(result.current).toBe(false);
    rerender({ shown: 2, disk: 3 });
    act(() => vi.advanceTimersByTime(500));
    rerender({ shown: 3, disk: 3 });
    act(() => vi.advanceTimersByTime(1000));
    expect(result.current).toBe(false);
  });
});

describe("task tab content", () => {
  it("offers to close the tab of a task that is gone", () => {
    useTaskStore.setState({ tasks: {}, hasLoadedOnce: true });
    useAppStore.setState({ openTabs: [{ id: "t9", title: "Old", type: "task" }], activeTabId: "t9" });
    render(<TaskTabContent taskId="t9" />);
    expect(screen.getByText("Task not found")).toBeTruthy();
    expect(screen.getByText("This task may have been deleted")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Close tab" }));
    expect(useAppStore.getState().openTabs).toEqual([]);
  });

  it.each(["scope", "design", "architecture", "implementation", "review", "release"])(
    "mounts the %s stage's own pane",
    async (stage) => {
      withTasks(record({ stage }));
      render(<TaskTabContent taskId="t1" />);
      const pane = await screen.findByTestId("stage-pane");
      expect([pane.getAttribute("data-stage"), pane.getAttribute("data-read-only")]).toEqual([stage, null]);
    },
  );

  it("shows a clicked earlier stage read-only, and the live stage again once the task moves on", async () => {
    withTasks(
      record({
        stage: "architecture",
        stageContent: { architecture: "Plan notes" },
        body: "## What We're Building\nThe scope text",
      }),
    );
    render(<TaskTabContent taskId="t1" />);
    expect((await screen.findByTestId("stage-pane")).getAttribute("data-stage")).toBe("architecture");
    fireEvent.click(await screen.findByRole("tab", { name: "Scope, completed — view" }));
    expect(useTaskViewStore.getState().viewingStages).toEqual({ t1: "scope" });
    const pane = await screen.findByTestId("stage-pane");
    expect([pane.getAttribute("data-stage"), pane.getAttribute("data-read-only")]).toEqual(["scope", "true"]);
    expect(screen.queryByTestId("stage-terminal")).toBeNull();
    await screen.findByText("The scope text");
    fireEvent.click(screen.getByRole("tab", { name: "Architecture, active — view" }));
    expect(useTaskViewStore.getState().viewingStages).toEqual({});
    fireEvent.click(screen.getByRole("tab", { name: "Scope, completed — view" }));
    act(() => useTaskStore.getState().setTask({ ...taskSummary(records.t1), stage: "implementation" }));
    expect(useTaskViewStore.getState().viewingStages).toEqual({});
    expect((await screen.findByTestId("stage-pane")).getAttribute("data-stage")).toBe("implementation");
  });

  it.each([
    ["reverted to the backlog", { revertedToBacklog: true }, "reverted-task-view"],
    [
      "active on another machine",
      { ownership: "foreign", ownerBuilder: { displayName: "Ada" } },
      "active-elsewhere-view",
    ],
  ])("opens a task %s on its record, and its stages read-only from the bar", async (_case, fields, view) => {
    withTasks(record({ stage: "design", stages: { design: { status: "awaiting_approval" } } }));
    useTaskStore.setState({ tasks: { t1: { ...taskSummary(records.t1), ...fields } } });
    render(<TaskTabContent taskId="t1" />);
    await screen.findByTestId(view);
    fireEvent.click(await screen.findByRole("tab", { name: /^Design, / }));
    await waitFor(() => expect(screen.getByTestId("stage-pane").getAttribute("data-read-only")).toBe("true"));
    expect(screen.queryByTestId("stage-terminal")).toBeNull();
    expect(screen.queryByRole("button", { name: /^Approve/ })).toBeNull();
  });

  it("shows a task reverted to the backlog as its revert alone, with no cancel banner and no Re-open", async () => {
    withTasks(record({ stage: "scope", status: "cancelled" }));
    useTaskStore.setState({
      tasks: { t1: { ...taskSummary(records.t1), status: "cancelled", revertedToBacklog: true } },
    });
    render(<TaskTabContent taskId="t1" />);
    await screen.findByTestId("reverted-task-view");
    expect(screen.queryByTestId("cancelled-banner")).toBeNull();
    expect(screen.queryByRole("button", { name: "Re-open task" })).toBeNull();
    expect(screen.queryByText("Cancelled")).toBeNull();
  });

  it.each(["cancelled", "completed"])(
    "takes the moving controls off the open page once the task is %s",
    async (closed) => {
      withTasks(
        record({
          stage: "design",
          stages: { design: { status: "awaiting_approval" } },
          stageContent: { design: "The design" },
        }),
      );
      render(<TaskTabContent taskId="t1" />);
      await screen.findByRole("button", { name: /^Approve/ });
      expect(screen.getByTestId("stage-pane").getAttribute("data-read-only")).toBeNull();
      act(() => useTaskStore.getState().setTask({ ...taskSummary(records.t1), status: closed }));
      await waitFor(() => expect(screen.getByTestId("stage-pane").getAttribute("data-read-only")).toBe("true"));
      expect(screen.queryByRole("button", { name: /^Approve/ })).toBeNull();
      expect(screen.queryByRole("button", { name: /changes/i })).toBeNull();
    },
  );

  it("says on a cancelled page that it was cancelled, offers Re-open, and calls no unapproved phase approved", async () => {
    shell.on("get_reopen_plan", () => ({ source: "local", branch: "feature/t1" }));
    const manualTests = {
      type: "manual_tests",
      phase: 0,
      phase_title: "Drafts",
      items: [{ description: "Open a draft" }],
    };
    withTasks(
      record({
        stage: "implementation",
        status: "cancelled",
        phase: 0,
        totalPhases: 2,
        stages: { implementation: { status: "in_progress", phaseStatus: "awaiting_approval" } as { status: string } },
        events: [manualTests, { type: "task_cancelled", reason: "superseded", previous_status: "active" }],
      }),
    );
    render(<TaskTabContent taskId="t1" />);
    const banner = await screen.findByTestId("cancelled-banner");
    expect(within(banner).getByText("Cancelled")).toBeTruthy();
    await waitFor(() => expect(banner.textContent).toContain("This task was cancelled: superseded."));
    fireEvent.click(within(banner).getByRole("button", { name: "Re-open task" }));
    expect(await screen.findByRole("dialog", { name: "Re-open task" })).toBeTruthy();
    await screen.findByText("Open a draft");
    expect(screen.queryByText(/^Approved/)).toBeNull();
  });

  it("does not say a cancel gave no reason while the page's record has not caught up with the list", async () => {
    withTasks(record({ stage: "scope", stages: { scope: { status: "awaiting_approval" } } }));
    render(<TaskTabContent taskId="t1" />);
    await screen.findByTestId("stage-pane");
    // The list hears of the cancel before the task's record is read again.
    act(() => useTaskStore.getState().setTask({ ...taskSummary(records.t1), status: "cancelled" }));
    const banner = await screen.findByTestId("cancelled-banner");
    await shell.settleBeforeAbsence();
    expect(banner.textContent).not.toContain("This task was cancelled");
    records.t1 = {
      ...records.t1,
      status: "cancelled",
      events: [{ type: "task_cancelled", reason: "mistake", previous_status: "active" }],
    };
    act(() => taskDocumentCache.onFolderChange(null));
    await waitFor(() => expect(banner.textContent).toContain("This task was cancelled: mistake."));
  });

  it("opens a foreign task that is completed on its own pane, since it is no longer active anywhere", async () => {
    withTasks(record({ stage: "release", status: "completed" }));
    useTaskStore.setState({ tasks: { t1: { ...taskSummary(records.t1), ownership: "foreign" } } });
    render(<TaskTabContent taskId="t1" />);
    expect((await screen.findByTestId("stage-pane")).getAttribute("data-stage")).toBe("release");
    expect(screen.queryByTestId("active-elsewhere-view")).toBeNull();
  });
});

describe("terminal fold bar", () => {
  it("says the task waits for the builder, not that the stage runs, while its agent's session stays open", () => {
    withTasks(record({ stage: "review" }));
    const bar = () => screen.getByTestId("terminal-fold-bar");
    act(() => useTaskStore.getState().setTask({ ...taskSummary(records.t1), currentStageStatus: "in_progress" }));
    const { rerender } = render(<TerminalFoldBar taskId="t1" label="Running review..." tone="running" />);
    expect(bar().textContent).toBe("Running review...");
    act(() => useTaskStore.getState().setTask({ ...taskSummary(records.t1), currentStageStatus: "awaiting_approval" }));
    expect(bar().textContent).toBe("Waiting for you");
    expect(bar().getAttribute("data-tone")).toBe("waiting");
    // A run that ended says how it ended, waiting or not.
    rerender(<TerminalFoldBar taskId="t1" label="Review agent failed" tone="error" />);
    expect(bar().textContent).toBe("Review agent failed");
  });
});

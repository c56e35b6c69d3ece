// The task page over the real stores and bridge: navigation, card, links, banners and the stage pane's actions.
import { act, fireEvent, render, renderHook, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAppStore } from "../stores/appStore";
import { useStageRunStore } from "../stores/stageRunStore";
import { useTaskStore } from "../stores/taskStore";
import { useTaskViewStore } from "../stores/taskViewStore";
import { useToastStore } from "../stores/toastStore";
import type { TaskRecord } from "../tasks/types";
import { terminalPool } from "../terminal/terminalPool";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { resetStagePane, stagePaneShell, taskSummary } from "../test/stagePaneShell";
import { AmendmentsBanner } from "./AmendmentsBanner";
import { CountChip } from "./CountChip";
import { FollowUpLinks } from "./FollowUpLinks";
import { GenericStagePane } from "./GenericStagePane";
import { StageNavBar } from "./StageNavBar";
import { StageStatusCard } from "./StageStatusCard";
import { TaskTabContent } from "./TaskTabContent";
import { useStaleness } from "./useStaleness";

let shell: FakeShell;
let records: Record<string, TaskRecord>;

const args = (command: string) => shell.sent(command).map((posted) => posted.args);
const record = (fields: Partial<TaskRecord> = {}): TaskRecord => ({ id: "t1", title: "Saved drafts", status: "active", stage: "design", events: [], ...fields });

function withTasks(...tasks: TaskRecord[]) {
  for (const task of tasks) records[task.id] = task;
  useTaskStore.setState({ tasks: Object.fromEntries(tasks.map((task) => [task.id, taskSummary(task)])), hasLoadedOnce: true });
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
    render(<StageNavBar taskId="t1" currentStage="implementation" workflowStages={["scope", "implementation", "review", "release"]} onStageClick={(stage) => clicked.push(stage)} viewingStage="scope" />);
    const tabs = screen.getAllByRole("tab");
    expect(tabs.map((tab) => tab.getAttribute("aria-label"))).toEqual(["Scope, completed — view", "Implementation, active — view", "Review, pending", "Release, pending"]);
    expect(tabs.map((tab) => tab.getAttribute("aria-selected"))).toEqual(["true", "true", "false", "false"]);
    expect(tabs[2]).toHaveProperty("disabled", true);
    expect(tabs[2].tabIndex).toBe(-1);
    fireEvent.click(tabs[0]);
    fireEvent.click(tabs[2]);
    expect(clicked).toEqual(["scope"]);
    expect(screen.getByRole("tablist", { name: "Pipeline stages" })).toBeTruthy();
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
  const implementation = record({ stage: "implementation", phase: 2, totalPhases: 4, stages: { implementation: { status: "awaiting_approval" } }, body: "## Implementation Phases\n### Phase 1: Model\n### Phase 2: Store\n### Phase 3: View\n### Phase 4: Polish\n" });

  it("asks for approval of the current phase and lists the phases", async () => {
    withTasks(implementation);
    const advanced: string[] = [];
    render(<StageStatusCard taskId="t1" onAdvance={(model) => advanced.push(model.action.label)} />);
    await screen.findByText("Phase 3 of 4");
    expect(screen.getByTestId("stage-status-card").getAttribute("data-attention")).toBe("true");
    expect(within(screen.getByTestId("approval-notice")).getByText("Your approval is needed")).toBeTruthy();
    const rows = screen.getAllByRole("listitem").map((row) => row.textContent);
    expect(rows).toEqual(["Phase 1ModelCompleted", "Phase 2StoreCompleted", "Phase 3ViewCurrent", "Phase 4PolishPending"]);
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

  it("says when the task cannot be read", async () => {
    render(<StageStatusCard taskId="gone" />);
    expect(screen.getByText("Loading task...")).toBeTruthy();
    await screen.findByText("Task not found");
  });
});

describe("follow-up links and banners", () => {
  it("shows three follow-up chips and the rest as a count, opening a chip's tab", () => {
    const children = Array.from({ length: 7 }, (_, i) => ({ id: `c${i}`, title: `Child ${i}`, stage: "scope", status: "active", type: "task", followsFrom: "p", createdAt: `2026-01-0${i + 1}` }));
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
    const { container } = render(<AmendmentsBanner events={[{ type: "scope_amended_mid_stage", timestamp: "09:30", change_summary: "", stage_at_amendment: "design" }]} />);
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
        <CountChip count={1} label="gaps" ariaLabel="One open gap" severity="warning" expanded onToggle={toggle} controls="gaps-list" />
      </>,
    );
    const [findings, gaps] = screen.getAllByRole("button");
    expect([findings.getAttribute("aria-label"), findings.getAttribute("aria-expanded"), findings.getAttribute("aria-controls")]).toEqual(["3 findings", "false", "findings-list"]);
    expect([gaps.getAttribute("aria-label"), gaps.getAttribute("aria-expanded"), gaps.getAttribute("data-severity")]).toEqual(["One open gap", "true", "warning"]);
    fireEvent.click(findings);
    expect(toggle).toHaveBeenCalledTimes(1);
  });

  it("turns stale only when the shown revision stays behind for the interval", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { result, rerender } = renderHook(({ shown, disk }) => useStaleness(shown, disk, 1000), { initialProps: { shown: 1, disk: 2 } });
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

  it("shows a clicked earlier stage read-only, and the live stage again once the task moves on", async () => {
    withTasks(record({ stage: "architecture", stageContent: { architecture: "Plan notes" }, body: "## What We're Building\nThe scope text" }));
    render(<TaskTabContent taskId="t1" />);
    await screen.findByTestId("stage-terminal");
    expect(screen.getByTestId("stage-pane").getAttribute("data-stage")).toBe("architecture");
    fireEvent.click(await screen.findByRole("tab", { name: "Scope, completed — view" }));
    expect(useTaskViewStore.getState().viewingStages).toEqual({ t1: "scope" });
    const pane = screen.getByTestId("stage-pane");
    expect([pane.getAttribute("data-stage"), pane.getAttribute("data-read-only")]).toEqual(["scope", "true"]);
    expect(screen.queryByTestId("stage-terminal")).toBeNull();
    expect(screen.queryByTestId("stage-action")).toBeNull();
    await screen.findByText("The scope text");
    fireEvent.click(screen.getByRole("tab", { name: "Architecture, active — view" }));
    expect(useTaskViewStore.getState().viewingStages).toEqual({});
    fireEvent.click(screen.getByRole("tab", { name: "Scope, completed — view" }));
    act(() => useTaskStore.getState().setTask({ ...taskSummary(records.t1), stage: "implementation" }));
    expect(useTaskViewStore.getState().viewingStages).toEqual({});
    expect(screen.getByTestId("stage-pane").getAttribute("data-stage")).toBe("implementation");
  });
});

describe("the stage pane", () => {
  it("shows a task reverted to the backlog stopped, without agent or actions", async () => {
    withTasks(record({ stage: "design", stages: { design: { status: "awaiting_approval" } } }));
    useTaskStore.setState({ tasks: { t1: { ...taskSummary(records.t1), revertedToBacklog: true } } });
    render(<TaskTabContent taskId="t1" />);
    // The tab opens on the record of the revert; the stage it stopped at opens from the bar.
    fireEvent.click(await screen.findByRole("tab", { name: "Design, reverted — view" }));
    expect((await screen.findByTestId("stage-pane")).getAttribute("data-read-only")).toBe("true");
    expect(screen.queryByTestId("stage-terminal")).toBeNull();
    expect(screen.queryByTestId("stage-action")).toBeNull();
  });

  it("hands an approved stage to the next one through the back end", async () => {
    withTasks(record({ stage: "architecture", stages: { architecture: { status: "awaiting_approval" } }, stageContent: { architecture: "Plan ready" } }));
    render(<TaskTabContent taskId="t1" />);
    const action = await screen.findByTestId("stage-approval-action");
    expect(action.textContent).toBe("Advance to Implementation");
    await waitFor(() => expect(screen.getByTestId("stage-document").textContent).toContain("Plan ready"));
    fireEvent.click(action);
    await waitFor(() => expect(shell.sent("handoff_to_next_stage").map((p) => p.args)).toEqual([{ taskId: "t1", fromStage: "architecture", nextStage: "implementation" }]));
  });

  it.each([
    // A phase waits in its own status; the implementation pane approves it from its phase bar.
    ["a phase mid-way", record({ stage: "implementation", phase: 1, totalPhases: 3, stages: { implementation: { status: "in_progress", phaseStatus: "awaiting_approval" } as { status: string } } }), "approve-phase", "approve_phase", { id: "t1", phase: 1, checkedIndices: [] }],
    ["the last stage", record({ stage: "release", stages: { release: { status: "awaiting_approval" } } }), "stage-approval-action", "complete_task", { id: "t1" }],
  ])("approves %s with the matching command", async (_case, task, button, command, args) => {
    withTasks(task);
    render(<TaskTabContent taskId="t1" />);
    fireEvent.click(await screen.findByTestId(button));
    await waitFor(() => expect(shell.sent(command).map((p) => p.args)).toEqual([args]));
    expect(shell.sent("handoff_to_next_stage")).toEqual([]);
  });

  it("starts the stage's agent and binds the terminal to its session", async () => {
    withTasks(record({ stage: "review" }));
    render(<TaskTabContent taskId="t1" />);
    fireEvent.click(await screen.findByTestId("stage-action"));
    await waitFor(() => expect(shell.sent("start_stage_agent").map((p) => p.args)).toEqual([{ taskId: "t1", stage: "review", mode: null, resumeSessionId: null }]));
    await waitFor(() => expect(screen.getByTestId("stage-terminal").parentElement?.getAttribute("data-session")).toBe("s-new"));
  });

  it("resumes a stage with a prior run in the agent's last conversation", async () => {
    withTasks(record({ stage: "architecture", events: [{ type: "stage_content_update", stage: "architecture", revision: 2 }], stageContent: { architecture: "Draft" } }));
    shell.on("get_latest_claude_session", () => ({ claudeSessionUuid: "0b6f7c1e-1111-4222-8333-944445555666", ownerKind: "stage", ownerId: "t1", stage: "architecture" }));
    render(<TaskTabContent taskId="t1" />);
    const action = await screen.findByRole("button", { name: "Resume Architecture" });
    fireEvent.click(action);
    fireEvent.click(action);
    await waitFor(() => expect(args("start_stage_agent")).toEqual([{ taskId: "t1", stage: "architecture", mode: "continue", resumeSessionId: "0b6f7c1e-1111-4222-8333-944445555666" }]));
    expect(args("get_latest_claude_session")).toEqual([{ ownerKind: "stage", ownerId: "t1", stage: "architecture" }]);
  });

  it("sends the builder's feedback and shows a failed approval as a toast", async () => {
    withTasks(record({ stage: "scope", stages: { scope: { status: "awaiting_approval" } }, body: "Scope" }));
    shell.on("handoff_to_next_stage", () => new CommandFailure("ERR_STAGE_HANDOFF_FAILED: worktree is dirty"));
    render(<GenericStagePane taskId="t1" stage="scope" />);
    fireEvent.click(await screen.findByTestId("stage-approval-action"));
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => [t.message, t.variant])).toEqual([["worktree is dirty", "error"]]));
    await waitFor(() => expect(screen.getByTestId("request-changes").hasAttribute("disabled")).toBe(false));
    fireEvent.click(screen.getByTestId("request-changes"));
    fireEvent.change(await screen.findByLabelText("Feedback for the agent"), { target: { value: "  Split the story  " } });
    fireEvent.click(screen.getByRole("button", { name: "Send feedback" }));
    await waitFor(() => expect(shell.sent("request_changes").map((p) => p.args)).toEqual([{ id: "t1", feedback: "Split the story" }]));
    await waitFor(() => expect(screen.queryByLabelText("Feedback for the agent")).toBeNull());
  });
});

describe("the stage pane and a live agent", () => {
  const liveScope = { sessionId: "s-live", taskId: "t1", stage: "scope", status: "running" };

  it("binds to the stage's running session it did not start, shows it running and offers no second start", async () => {
    withTasks(record({ stage: "scope", stages: { scope: { status: "in_progress" } } }));
    shell.on("list_pty_sessions", () => [liveScope]);
    render(<GenericStagePane taskId="t1" stage="scope" />);
    await waitFor(() => expect(screen.getByTestId("stage-terminal").parentElement?.getAttribute("data-session")).toBe("s-live"));
    expect(screen.getByTestId("stage-pill").textContent).toBe("Agent running");
    expect(screen.getByText("Scoping — the agent is working in the terminal.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /Start Scope/ })).toBeNull();
    expect(screen.queryByTestId("terminal-idle")).toBeNull();
    expect(shell.sent("start_stage_agent")).toEqual([]);
  });

  it("takes up the session the window's hub already holds, with its output kept for replay", async () => {
    withTasks(record({ stage: "scope", stages: { scope: { status: "in_progress" } } }));
    const hub = useStageRunStore.getState();
    hub.setPtySession("t1", "s-live");
    hub.setStageExecution("t1", { taskId: "t1", stage: "scope", status: "running", progress: 0, startedAt: new Date().toISOString() });
    hub.appendPtyOutput("t1", "earlier output");
    render(<GenericStagePane taskId="t1" stage="scope" />);
    await screen.findByTestId("stage-pill");
    expect(screen.getByTestId("stage-terminal").parentElement?.getAttribute("data-status")).toBe("running");
    expect(screen.getByTestId("stage-pill").textContent).toBe("Agent running");
    await waitFor(() => expect(terminalPool.getPaneState("t1")?.pinnedAt).toBe("earlier output".length));
  });

  it("shows a stage whose agent went away with korvane as interrupted, and resumes it", async () => {
    const started = { type: "stage_agent_started", timestamp: "2026-01-01T00:00:01Z", session_id: "s-gone", stage: "scope", mode: "initial" };
    withTasks(record({ stage: "scope", stages: { scope: { status: "in_progress" } }, events: [started] }));
    shell.on("get_latest_claude_session", () => ({ claudeSessionUuid: "c-1" }));
    render(<GenericStagePane taskId="t1" stage="scope" />);
    await waitFor(() => expect(screen.getByTestId("stage-pill").textContent).toBe("Interrupted"));
    expect(screen.getByText("Scope was interrupted when korvane closed while the agent worked. Resume where it left off.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Resume Scope/ }));
    await waitFor(() => expect(args("start_stage_agent")).toEqual([{ taskId: "t1", stage: "scope", mode: "continue", resumeSessionId: "c-1" }]));
  });

  it("says over an idle terminal what it waits for", async () => {
    withTasks(record({ stage: "scope" }));
    render(<GenericStagePane taskId="t1" stage="scope" />);
    // The pane reads its task after mounting; the notice names the start once the card offers it.
    await waitFor(() => expect(screen.getByTestId("terminal-idle").textContent).toBe("The Scope agent is not running.Start Scope on the card above runs it; its terminal shows here."));
    fireEvent.click(await screen.findByTestId("stage-start-action"));
    await waitFor(() => expect(screen.queryByTestId("terminal-idle")).toBeNull());
  });
});

describe("the stage pane's decisions", () => {
  it("asks for approval once, with its sentence and both decisions in one notice", async () => {
    withTasks(record({ stage: "scope", stages: { scope: { status: "awaiting_approval" } }, body: "Scope" }));
    render(<GenericStagePane taskId="t1" stage="scope" />);
    const notice = await screen.findByTestId("approval-notice");
    expect(screen.getAllByText("Your approval is needed")).toHaveLength(1);
    expect(screen.getAllByText("Scope is complete — approve to advance to Design.")).toHaveLength(1);
    expect(within(notice).getByTestId("request-changes")).toBeTruthy();
    expect(screen.getAllByRole("button", { name: /Advance to/ })).toHaveLength(1);
  });

  it("offers nothing on a completed task, even with a stage left awaiting approval", async () => {
    withTasks(record({ status: "completed", stage: "release", stages: { release: { status: "awaiting_approval" } } }));
    render(<TaskTabContent taskId="t1" />);
    await screen.findByTestId("completion-view");
    expect(screen.queryByTestId("complete-task")).toBeNull();
    expect(screen.queryByTestId("release-start")).toBeNull();
    expect(screen.queryByRole("button", { name: "Send back to implementation" })).toBeNull();
  });

  it.each([
    ["a plan without phases", { phase: 0, totalPhases: 0 }],
    ["the last phase approved", { phase: 2, totalPhases: 2 }],
  ])("advances the stage, never a phase, after %s, and sends feedback for the stage", async (_case, phases) => {
    shell.on("request_phase_changes", () => null);
    withTasks(record({ stage: "implementation", ...phases, workflow: { stages: ["scope", "implementation", "review"] }, stages: { implementation: { status: "awaiting_approval" } } }));
    shell.on("approve_stage", () => null).on("update_stage", () => null);
    render(<TaskTabContent taskId="t1" />);
    // The implementation pane's navigation bar carries the stage's decision once no phase is left.
    const approve = await screen.findByTestId("advance-stage");
    expect(approve.textContent).toBe("Advance to Review");
    fireEvent.click(approve);
    await waitFor(() => expect(args("update_stage")).toEqual([{ id: "t1", stage: "review" }]));
    expect(args("approve_stage")).toEqual([{ id: "t1", stage: "implementation" }]);
    fireEvent.click(screen.getByRole("button", { name: "Request Changes" }));
    fireEvent.change(await screen.findByLabelText("Feedback for the agent"), { target: { value: "Tighten the tests" } });
    fireEvent.click(screen.getByRole("button", { name: "Send feedback" }));
    await waitFor(() => expect(args("request_changes")).toEqual([{ id: "t1", feedback: "Tighten the tests" }]));
    expect(shell.sent("approve_phase")).toEqual([]);
    expect(shell.sent("request_phase_changes")).toEqual([]);
  });

  it("leaves out a section with nothing under it and says what an empty document waits for", async () => {
    withTasks(record({ stage: "architecture", stageContent: { architecture: "## Story Brief\n\n## Screens\n- the list\n" } }));
    render(<TaskTabContent taskId="t1" />);
    await screen.findByText("the list");
    expect(screen.queryByText("Story Brief")).toBeNull();
    expect(screen.getByRole("heading", { name: "Screens" })).toBeTruthy();
  });
});

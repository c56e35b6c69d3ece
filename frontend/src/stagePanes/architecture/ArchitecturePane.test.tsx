// The architecture pane over the real stores and bridge: answering and submitting decisions, the
// second pass under way, the full plan and its approval, restart and the failures the builder sees.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../../bridge/bridge";
import { setMermaidLoader } from "../../diagram/renderMermaid";
import { useStageRunStore } from "../../stores/stageRunStore";
import { useTaskStore } from "../../stores/taskStore";
import { useTaskViewStore } from "../../stores/taskViewStore";
import { useToastStore } from "../../stores/toastStore";
import { taskDocumentCache } from "../../tasks/taskDocumentCache";
import type { TaskRecord } from "../../tasks/types";
import { clearLiveStageContentCache } from "../../tasks/useLiveStageContent";
import { terminalPool } from "../../terminal/terminalPool";
import { CommandFailure, FakeShell } from "../../test/fakeShell";
import { ArchitecturePane } from "./ArchitecturePane";
import { draftsKey, indexKey } from "./decisionDrafts";

let shell: FakeShell;
let records: Record<string, TaskRecord>;

const DECISIONS = [
  {
    id: "D1",
    what: "Where drafts live",
    why: "It decides whether drafts follow the builder.",
    options: [
      { label: "Inside the project", detail: "Shared with the team.", recommended: true },
      { label: "In the builder's settings", detail: "Private." },
    ],
  },
  {
    id: "D2",
    what: "How long drafts are kept",
    why: "",
    options: [{ label: "A week" }, { label: "Forever", recommended: true }],
  },
];

const FULL = {
  pass: "full",
  summary: "### Architecture Summary\nDrafts live **in the project**.",
  diagram: "flowchart TD\n  A[Editor] --> B[Store]",
  scorecard: [
    {
      category: "files",
      label: "new files",
      count: 2,
      items: [{ name: "src/drafts/store.ts", note: "persistence" }, { name: "src/drafts/view.tsx" }],
    },
    { category: "changes", label: "changes", count: 0, items: [] },
  ],
  phases: [
    {
      number: 1,
      title: "Draft store",
      outcome: "Drafts are saved.",
      files: ["src/drafts/store.ts — create"],
      verification: ["npm test -- drafts"],
      effort: "Small",
    },
  ],
};

const task = (fields: Partial<TaskRecord> = {}): TaskRecord => ({
  id: "t1",
  title: "Saved drafts",
  status: "active",
  stage: "architecture",
  body: "## What We're Building\nDrafts that survive a restart.\n",
  stages: { architecture: { status: "awaiting_approval" } },
  events: [],
  architectureIntel: { pass: "decisions", decisions: DECISIONS },
  ...fields,
});

function withTask(record: TaskRecord) {
  records[record.id] = record;
  useTaskStore.setState({
    tasks: {
      [record.id]: { id: record.id, title: record.title, stage: record.stage, status: record.status, type: "task" },
    },
    hasLoadedOnce: true,
  });
}

const args = (command: string) => shell.sent(command).map((posted) => posted.args);
const actionBar = () => screen.getByRole("region", { name: "Your move" });

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  records = {};
  shell
    .on("read_task", (a) => records[String(a.id)] ?? new CommandFailure(`Task not found: ${String(a.id)}`))
    .on("list_tasks", () =>
      Object.values(records).map((r) => ({ id: r.id, title: r.title, stage: r.stage, status: r.status, type: "task" })),
    )
    .on("list_pty_sessions", () => [])
    .on("list_context_readings", () => ({}))
    .on("pty_resize", () => null)
    .on("abort_stage", () => null)
    .on("start_stage_agent", () => ({ sessionId: "s-new" }))
    .on("record_architecture_decisions", () => null)
    .on("reset_architecture_intel", () => null)
    .on("handoff_to_next_stage", () => null)
    .on("request_changes", () => null)
    .on("get_latest_claude_session", () => null);
  setMermaidLoader(async () => ({
    initialize: () => {},
    render: async (id: string) => ({ svg: `<svg data-diagram="${id}"></svg>` }),
  }));
});

afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  await shell.drain();
  setMermaidLoader(null);
  terminalPool.clear();
  taskDocumentCache.clear();
  clearLiveStageContentCache();
  localStorage.clear();
  useTaskStore.getState().reset();
  useStageRunStore.getState().reset();
  useTaskViewStore.setState({ paneValues: {}, terminalExpanded: {}, splitPercents: {} });
  useToastStore.setState({ toasts: [] });
  FakeShell.uninstall();
});

describe("answering the architect's decisions", () => {
  it("moves on a moment after a pick, removes an answer typed as blanks, and keeps the answers and place in storage", async () => {
    withTask(task());
    render(<ArchitecturePane taskId="t1" stage="architecture" />);
    const carousel = await screen.findByTestId("decision-carousel");
    expect(screen.getByText("Pass 1 of 2 · Decisions")).toBeTruthy();
    expect(screen.getByText("Drafts that survive a restart.")).toBeTruthy();
    expect(within(carousel).getByRole("heading", { name: "Where drafts live" })).toBeTruthy();
    expect(within(carousel).getByText("Recommended")).toBeTruthy();

    vi.useFakeTimers();
    fireEvent.click(within(carousel).getByRole("button", { name: /In the builder's settings/ }));
    expect(
      within(carousel)
        .getByRole("button", { name: /In the builder's settings/ })
        .getAttribute("aria-pressed"),
    ).toBe("true");
    expect(JSON.parse(localStorage.getItem(draftsKey("t1"))!)).toEqual({ D1: { kind: "option", optionIndex: 1 } });
    act(() => vi.advanceTimersByTime(999));
    expect(within(carousel).getByRole("heading", { name: "Where drafts live" })).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(within(carousel).getByRole("heading", { name: "How long drafts are kept" })).toBeTruthy();
    expect(localStorage.getItem(indexKey("t1"))).toBe("1");
    vi.useRealTimers();

    // On the last decision a pick stays where it is.
    const field = screen.getByPlaceholderText("Type your answer...");
    fireEvent.change(field, { target: { value: "Until submitted" } });
    expect(screen.getByRole("button", { name: "Go to decision 2, answered" }).getAttribute("aria-current")).toBe(
      "step",
    );
    fireEvent.change(field, { target: { value: "   " } });
    expect(screen.getByRole("button", { name: "Go to decision 2" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Next decision" })).toHaveProperty("disabled", true);
    fireEvent.click(screen.getByRole("button", { name: "Go to decision 1, answered" }));
    expect(screen.getByRole("heading", { name: "Where drafts live" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Previous decision" })).toHaveProperty("disabled", true);
  });

  it("submits the drafts, restarts the architect for the full pass and clears them", async () => {
    localStorage.setItem(draftsKey("t1"), JSON.stringify({ D2: { kind: "freeform", text: "A month" } }));
    localStorage.setItem(indexKey("t1"), "7");
    withTask(task());
    render(<ArchitecturePane taskId="t1" stage="architecture" />);
    // A stored place past the end shows the last decision, with its restored answer.
    expect(await screen.findByRole("heading", { name: "How long drafts are kept" })).toBeTruthy();
    expect((screen.getByPlaceholderText("Type your answer...") as HTMLTextAreaElement).value).toBe("A month");
    fireEvent.click(within(actionBar()).getByRole("button", { name: "Submit Decisions" }));
    await waitFor(() =>
      expect(args("start_stage_agent")).toEqual([
        { taskId: "t1", stage: "architecture", mode: "approve_initial", resumeSessionId: null },
      ]),
    );
    expect(args("record_architecture_decisions")).toEqual([
      { taskId: "t1", answers: { D2: { kind: "freeform", text: "A month" } } },
    ]);
    await waitFor(() => expect(localStorage.getItem(draftsKey("t1"))).toBeNull());
    expect(localStorage.getItem(indexKey("t1"))).toBeNull();
  });

  it("offers an empty decisions pass for submission, which records no answers", async () => {
    withTask(task({ architectureIntel: { pass: "decisions", decisions: [] } }));
    render(<ArchitecturePane taskId="t1" stage="architecture" />);
    await screen.findByText("No open decisions");
    expect(screen.getByText("The architecture is unambiguous. You can submit to generate the full plan.")).toBeTruthy();
    fireEvent.click(within(actionBar()).getByRole("button", { name: "Submit Decisions" }));
    await waitFor(() => expect(args("record_architecture_decisions")).toEqual([{ taskId: "t1", answers: {} }]));
    await waitFor(() => expect(args("start_stage_agent")).toHaveLength(1));
  });

  it.each([
    ["a refused record", "record_architecture_decisions", "Task is not in the architecture stage", 0],
    ["a failed start", "start_stage_agent", "Concurrency limit reached", 1],
  ])("shows %s in the start-error card and keeps the drafts", async (_name, command, message, starts) => {
    shell.on(command, () => new CommandFailure(message));
    localStorage.setItem(draftsKey("t1"), JSON.stringify({ D1: { kind: "option", optionIndex: 0 } }));
    withTask(task());
    render(<ArchitecturePane taskId="t1" stage="architecture" />);
    fireEvent.click(
      within(await screen.findByRole("region", { name: "Your move" })).getByRole("button", {
        name: "Submit Decisions",
      }),
    );
    const card = await screen.findByTestId("architecture-start-error");
    expect(card.textContent).toContain("Failed to start architecture agent");
    expect(card.textContent).toContain(message);
    expect(args("start_stage_agent")).toHaveLength(starts);
    expect(localStorage.getItem(draftsKey("t1"))).not.toBeNull();
  });

  it("tells a sync conflict on submit in the shared words and reads the task again", async () => {
    shell.on("record_architecture_decisions", () => new CommandFailure("ERR_SYNC_CONFLICT: remote moved"));
    withTask(task());
    render(<ArchitecturePane taskId="t1" stage="architecture" />);
    fireEvent.click(
      within(await screen.findByRole("region", { name: "Your move" })).getByRole("button", {
        name: "Submit Decisions",
      }),
    );
    await waitFor(() =>
      expect(useToastStore.getState().toasts.map((toast) => toast.message)).toEqual([
        "Sync conflict — routed back to implementer",
      ]),
    );
    await waitFor(() => expect(shell.sent("read_task").length).toBeGreaterThan(1));
    expect(screen.queryByTestId("architecture-start-error")).toBeNull();
  });
});

describe("the second pass and the full plan", () => {
  it("shows the decisions made while the full plan is drafted, an unanswered one as the recommendation", async () => {
    withTask(
      task({
        stages: { architecture: { status: "in_progress" } },
        events: [
          { type: "stage_agent_started", stage: "architecture", mode: "start" },
          { type: "stage_agent_started", stage: "architecture", mode: "approve_initial" },
        ],
        architectureIntel: {
          pass: "decisions",
          decisions: DECISIONS,
          answers: { D1: { kind: "option", optionIndex: 1 } },
        },
      }),
    );
    render(<ArchitecturePane taskId="t1" stage="architecture" />);
    await screen.findByText("Pass 2 of 2 · Full architecture");
    expect(screen.getByText("Drafting the full architecture from your decisions...")).toBeTruthy();
    const made = screen.getByTestId("decisions-made");
    expect(Array.from(made.querySelectorAll("li")).map((item) => item.textContent)).toEqual([
      "Where drafts liveIn the builder's settings",
      "How long drafts are keptForeverrecommended",
    ]);
    expect(screen.queryByTestId("decision-carousel")).toBeNull();
  });

  it("shows the plan with its diagram and non-empty tiles, phases on request, and approval hands the task to implementation", async () => {
    withTask(
      task({
        architectureIntel: FULL,
        stageContent: {
          architecture: "### Architecture Summary\nx\n### Implementation Phases\n### Phase 1: Draft store",
        },
      }),
    );
    render(<ArchitecturePane taskId="t1" stage="architecture" />);
    expect((await screen.findByTestId("arch-mermaid-hero")).querySelector("svg")).toBeTruthy();
    expect(screen.getByRole("region", { name: "Key architecture decisions" }).textContent).toContain(
      "Drafts live in the project.",
    );
    const scorecard = screen.getByRole("group", { name: "Architecture work scorecard" });
    expect(
      within(scorecard)
        .getAllByRole("button")
        .map((chip) => chip.getAttribute("aria-label")),
    ).toEqual(["2 new files"]);
    fireEvent.click(within(scorecard).getByRole("button", { name: "2 new files" }));
    expect(screen.getByRole("region", { name: "new files (2)" }).textContent).toContain(
      "src/drafts/store.tspersistence",
    );
    fireEvent.click(within(scorecard).getByRole("button", { name: "2 new files" }));
    expect(screen.queryByRole("region", { name: "new files (2)" })).toBeNull();

    expect(screen.queryByText("PHASE 1 OF 1")).toBeNull();
    fireEvent.click(screen.getByRole("checkbox", { name: "Show technical detail" }));
    const phase = screen.getByTestId("architecture-phase");
    expect(phase.textContent).toContain("PHASE 1 OF 1");
    expect(phase.textContent).toContain("npm test -- drafts");
    expect(useTaskViewStore.getState().paneValues.technicalDetailExpanded?.t1).toBe(true);

    const bar = actionBar();
    expect(within(bar).queryByRole("button", { name: "Submit Decisions" })).toBeNull();
    fireEvent.click(within(bar).getByRole("button", { name: "Approve Architecture" }));
    await waitFor(() =>
      expect(args("handoff_to_next_stage")).toEqual([
        { taskId: "t1", fromStage: "architecture", nextStage: "implementation" },
      ]),
    );
    expect(useStageRunStore.getState().sectionStates.t1?.["Architecture Summary"]?.approval).toBe("approved");
  });

  it("takes content naming the phases, without intel, as the full pass awaiting approval", async () => {
    withTask(
      task({
        architectureIntel: null,
        stageContent: {
          architecture: "## Architecture Summary\nPlain text.\n\n## Implementation Phases\n### Phase 1: One",
        },
      }),
    );
    render(<ArchitecturePane taskId="t1" stage="architecture" />);
    await screen.findByRole("button", { name: "Approve Architecture" });
    expect(within(actionBar()).queryByRole("button", { name: "Submit Decisions" })).toBeNull();
    expect(await screen.findByText("0 of 2 sections reviewed")).toBeTruthy();
    // The summary is one of the sections: it is listed once, with no card repeating it above.
    expect(screen.getAllByText(/Architecture Summary|^Summary$/).map((found) => found.textContent)).toEqual([
      "Architecture Summary",
    ]);
    expect(screen.queryByRole("region", { name: "Summary" })).toBeNull();
    fireEvent.click(screen.getAllByRole("button", { name: "Approve" })[0]);
    // The count follows the section's review once the pane has rendered it, which a loaded machine can delay.
    expect(await screen.findByText("1 of 2 sections reviewed")).toBeTruthy();
  });

  it("sends a change request from the dialog", async () => {
    withTask(task({ architectureIntel: FULL }));
    render(<ArchitecturePane taskId="t1" stage="architecture" />);
    fireEvent.click(
      within(await screen.findByRole("region", { name: "Your move" })).getByRole("button", { name: "Request Changes" }),
    );
    const dialog = await screen.findByRole("dialog");
    fireEvent.change(within(dialog).getByRole("textbox"), { target: { value: "Keep drafts per branch" } });
    fireEvent.click(within(dialog).getByRole("button", { name: /Send|Request/ }));
    await waitFor(() => expect(args("request_changes")).toEqual([{ id: "t1", feedback: "Keep drafts per branch" }]));
  });
});

describe("restarting the stage", () => {
  const earlier = () =>
    task({
      stages: { architecture: { status: "in_progress" } },
      events: [{ type: "stage_content_updated", stage: "architecture", revision: 2 }],
    });

  it("throws the intel away, clears the drafts and starts the first pass again", async () => {
    localStorage.setItem(draftsKey("t1"), JSON.stringify({ D1: { kind: "option", optionIndex: 0 } }));
    withTask(earlier());
    render(<ArchitecturePane taskId="t1" stage="architecture" />);
    fireEvent.click(await screen.findByRole("button", { name: "Restart Architecture" }));
    await waitFor(() =>
      expect(args("start_stage_agent")).toEqual([
        { taskId: "t1", stage: "architecture", mode: null, resumeSessionId: null },
      ]),
    );
    expect(args("reset_architecture_intel")).toEqual([{ taskId: "t1" }]);
    expect(localStorage.getItem(draftsKey("t1"))).toBeNull();
  });

  it("after a failed reset keeps the drafts, starts no agent and says why", async () => {
    shell.on("reset_architecture_intel", () => new CommandFailure("state.json is locked"));
    localStorage.setItem(draftsKey("t1"), JSON.stringify({ D1: { kind: "option", optionIndex: 0 } }));
    withTask(earlier());
    render(<ArchitecturePane taskId="t1" stage="architecture" />);
    fireEvent.click(await screen.findByRole("button", { name: "Restart Architecture" }));
    expect((await screen.findByTestId("architecture-start-error")).textContent).toContain("state.json is locked");
    expect(args("start_stage_agent")).toEqual([]);
    expect(localStorage.getItem(draftsKey("t1"))).not.toBeNull();
  });

  it("shows a failed start with a retry that starts again", async () => {
    let refuse = true;
    shell.on("start_stage_agent", () => (refuse ? new CommandFailure("claude not found") : { sessionId: "s2" }));
    withTask(task({ stages: { architecture: { status: "in_progress" } }, architectureIntel: null }));
    render(<ArchitecturePane taskId="t1" stage="architecture" />);
    fireEvent.click(await screen.findByRole("button", { name: /Start Architecture/ }));
    const card = await screen.findByTestId("architecture-start-error");
    expect(card.textContent).toContain("claude not found");
    refuse = false;
    fireEvent.click(within(card).getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(screen.queryByTestId("architecture-start-error")).toBeNull());
    expect(args("start_stage_agent")).toHaveLength(2);
  });
});

describe("the architect's run beside the preview", () => {
  async function started() {
    withTask(task({ stages: { architecture: { status: "in_progress" } }, architectureIntel: null }));
    render(<ArchitecturePane taskId="t1" stage="architecture" />);
    fireEvent.click(await screen.findByRole("button", { name: /Start Architecture/ }));
    return screen.findByTestId("terminal-fold-bar");
  }

  it("names the run in the fold bar, which folds the terminal, and offers Abort while it runs", async () => {
    const bar = await started();
    expect(bar.textContent).toBe("Running architecture...");
    expect(screen.getByRole("button", { name: "Abort architecture agent" })).toBeTruthy();
    const host = screen.getByTestId("stage-terminal").parentElement!;
    expect(host.hidden).toBe(false);
    fireEvent.click(bar);
    expect(bar.getAttribute("aria-expanded")).toBe("false");
    expect(host.hidden).toBe(true);
    expect(screen.getByRole("separator", { name: "Resize terminal and sections panels" })).toBeTruthy();
  });

  it.each([
    ["a crash", "crashed", 1, "Architecture agent failed"],
    ["an abort", "aborted", null, "Planning stopped"],
  ])("after %s says so and resumes the conversation", async (_name, reason, exitCode, label) => {
    const bar = await started();
    act(() => shell.emit("pty:exit", { sessionId: "s-new", reason, exitCode, stage: "architecture" }));
    await waitFor(() => expect(bar.textContent).toBe(label));
    const banner = reason === "crashed" ? screen.getByRole("alert") : screen.getByTestId("session-ended-banner");
    fireEvent.click(within(banner).getByRole("button", { name: /^(Retry Stage|Resume)$/ }));
    // Nothing was written yet, so the resume starts the conversation afresh.
    await waitFor(() =>
      expect(args("start_stage_agent").at(-1)).toEqual({
        taskId: "t1",
        stage: "architecture",
        mode: "start",
        resumeSessionId: null,
      }),
    );
  });
});

describe("the stage seen read-only", () => {
  it.each([
    [
      "decisions as made, without the carousel",
      { architectureIntel: { pass: "decisions", decisions: DECISIONS } },
      "Decisions made",
    ],
    [
      "the sections, all approved",
      { architectureIntel: null, stageContent: { architecture: "## Data Models\nTypes." } },
      "1 of 1 sections reviewed",
    ],
    ["that nothing was delivered", { architectureIntel: null }, "No architecture output available"],
  ])("shows %s and no actions", async (_name, fields, text) => {
    withTask(task({ stage: "implementation", ...fields }));
    render(<ArchitecturePane taskId="t1" stage="architecture" readOnly />);
    await screen.findByText(text);
    expect(screen.queryByTestId("decision-carousel")).toBeNull();
    expect(screen.queryByRole("region", { name: "Your move" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Approve" })).toBeNull();
  });

  it("says when the task cannot be read", async () => {
    render(<ArchitecturePane taskId="gone" stage="architecture" readOnly />);
    expect(screen.getByText("Loading task...")).toBeTruthy();
    await screen.findByText("Task not found");
  });
});

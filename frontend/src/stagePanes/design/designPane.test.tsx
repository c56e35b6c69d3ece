// The design pane over the real stores and bridge: mockups in their frames, versions, notes and the decisions.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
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
import { DesignPane } from "./DesignPane";
import { clearMockupCache } from "./mockupCache";
import type { Discussion } from "./mockupNotes";

let shell: FakeShell;
let records: Record<string, TaskRecord>;
let assets: string[];
let discussions: Discussion[];
let mockups: Record<string, string>;

const DESIGN = `## UX Description

**Problem:** Sign-in takes too long.

**What the user experiences:** One field and a button.

**User flows:**
1. Type -> signed in

## Mockup Reference

| Screen | File |
|---|---|
| Login | login-v1.html |
| Login again | login-v2.html |
| Settings | settings.html |
`;

const summary = (task: TaskRecord): TaskSummary => ({
  id: task.id,
  title: task.title,
  stage: task.stage,
  status: task.status,
  type: "task",
});
const args = (command: string) => shell.sent(command).map((posted) => posted.args);
const awaiting = (fields: Partial<TaskRecord> = {}): TaskRecord => ({
  id: "t1",
  title: "Faster sign-in",
  status: "active",
  stage: "design",
  stages: { design: { status: "awaiting_approval" } },
  stageContent: { design: DESIGN },
  body: "## What We're Building\nA one-field sign-in.\n",
  events: [],
  ...fields,
});

function withTask(task: TaskRecord) {
  records[task.id] = task;
  useTaskStore.setState({ tasks: { [task.id]: summary(task) }, hasLoadedOnce: true });
}

const note = (id: string, filename: string, createdAt: string, status = "open"): Discussion => ({
  id,
  sectionId: `mockup:${filename}:20.0,40.0`,
  body: `Change ${id}`,
  authorName: "Ada",
  status,
  createdAt,
});
const frameOf = (filename: string) => screen.findByTitle(filename) as Promise<HTMLIFrameElement>;

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  records = {};
  assets = ["login-v1.html", "login-v2.html", "settings.html"];
  discussions = [];
  mockups = {
    "login-v1.html": "<html><body>one</body></html>",
    "login-v2.html": "<html><body>two</body></html>",
    "settings.html": "<p>settings</p>",
  };
  shell
    .on("read_task", (a) => records[String(a.id)] ?? new CommandFailure(`Task not found: ${String(a.id)}`))
    .on("list_tasks", () => Object.values(records).map(summary))
    .on("list_pty_sessions", () => [])
    .on("list_context_readings", () => ({}))
    .on("list_design_assets", () => assets)
    .on("read_design_mockup", (a) => mockups[String(a.filename)] ?? new CommandFailure("No such mockup"))
    .on("read_design_asset", () => "data:image/png;base64,AA==")
    .on("list_discussions", () => discussions)
    .on("add_discussion", () => ({ id: "new" }))
    .on("resolve_discussion", () => null)
    .on("request_changes", () => null)
    .on("handoff_to_next_stage", () => null)
    .on("start_stage_agent", () => ({ sessionId: "s-new" }))
    .on("abort_stage", () => null)
    .on("pty_resize", () => null);
});

afterEach(async () => {
  cleanup();
  await shell.drain();
  terminalPool.clear();
  taskDocumentCache.clear();
  clearLiveStageContentCache();
  clearMockupCache();
  useTaskStore.getState().reset();
  useStageRunStore.getState().reset();
  useTaskViewStore.setState({ viewingStages: {}, paneValues: {} });
  useToastStore.setState({ toasts: [] });
  FakeShell.uninstall();
});

describe("a design document without the template's headings", () => {
  it("shows every section the pane has no place for, so nothing approved is unseen", async () => {
    const design = [
      "A design written freely, before any heading.",
      "",
      "## Summary",
      "One field, one button.",
      "",
      "## Decisions",
      "| Decision | Why |",
      "|---|---|",
      "| Keep the password field | Fewer steps |",
      "",
      "## Flow",
      "```mermaid",
      "flowchart LR",
      "  A --> B",
      "```",
      "",
      "### Edge cases",
      "A locked account shows its reason.",
    ].join("\n");
    withTask(awaiting({ stageContent: { design } }));
    render(<DesignPane taskId="t1" stage="design" />);
    await screen.findByText("One field, one button.");
    expect(screen.getByText("A design written freely, before any heading.")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Decisions" })).toBeTruthy();
    expect(screen.getByText("Keep the password field")).toBeTruthy();
    expect(screen.getByText("A locked account shows its reason.")).toBeTruthy();
    expect(screen.getAllByTestId("design-section").map((part) => part.getAttribute("aria-label"))).toEqual([
      "Design notes",
      "Summary",
      "Decisions",
      "Flow",
    ]);
  });

  it("gives the template's own sections no second place", async () => {
    withTask(awaiting());
    render(<DesignPane taskId="t1" stage="design" />);
    await frameOf("login-v2.html");
    expect(screen.queryAllByTestId("design-section")).toEqual([]);
  });
});

describe("the design preview's mockups", () => {
  it("shows the first screen's latest version in a frame that runs scripts without the page's origin, and switches versions", async () => {
    withTask(awaiting());
    render(<DesignPane taskId="t1" stage="design" />);
    const frame = await frameOf("login-v2.html");
    expect(frame.getAttribute("sandbox")).toBe("allow-scripts");
    expect(frame.getAttribute("srcdoc")).toMatch(
      /^<html><body>two<script src="[^"]+mockupMeasure[^"]*"><\/script><\/body><\/html>$/,
    );
    expect(screen.getByRole("heading", { name: "Sign-in takes too long." })).toBeTruthy();
    expect(screen.getByText("A one-field sign-in.")).toBeTruthy();
    const versions = screen.getByRole("radiogroup", { name: "Versions of login" });
    expect(
      within(versions)
        .getAllByRole("radio")
        .map((option) => option.textContent),
    ).toEqual(["v1", "v2"]);
    expect(screen.getByText("Version 2 of 2")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Flip between the two most recent versions of login" }));
    await frameOf("login-v1.html");
    expect(screen.getByText("Version 1 of 2")).toBeTruthy();
    // Every version was fetched ahead, each once.
    expect(
      args("read_design_mockup")
        .map((a) => a.filename)
        .sort(),
    ).toEqual(["login-v1.html", "login-v2.html", "settings.html"]);
    // The second screen has a single version and no switcher.
    expect(screen.getByText("Other mockups")).toBeTruthy();
    await frameOf("settings.html");
    expect(screen.queryByRole("radiogroup", { name: "Versions of settings" })).toBeNull();
  });

  it("shows a mockup that cannot be read as an error while the others still show, and a folder mockup the table leaves out", async () => {
    assets = [...assets, "extra.html"];
    mockups["extra.html"] = "<p>extra</p>";
    delete mockups["settings.html"];
    withTask(awaiting());
    render(<DesignPane taskId="t1" stage="design" />);
    expect(await screen.findByText("Could not load settings.html. Regenerate the design to recreate it.")).toBeTruthy();
    await frameOf("extra.html");
    await frameOf("login-v2.html");
  });

  it("takes the height only from its own frame, as a finite positive number", async () => {
    withTask(awaiting());
    render(<DesignPane taskId="t1" stage="design" />);
    const frame = await frameOf("login-v2.html");
    const post = (data: unknown, source: Window | null) =>
      act(() => void window.dispatchEvent(new MessageEvent("message", { data, source })));
    post({ type: "korvane:mockup-height", height: 900 }, window);
    post({ type: "korvane:mockup-height", height: -1 }, frame.contentWindow);
    post({ type: "korvane:mockup-size", height: 900 }, frame.contentWindow);
    expect(frame.getAttribute("data-measured")).toBeNull();
    post({ type: "korvane:mockup-height", height: 1500 }, frame.contentWindow);
    expect(frame.getAttribute("data-measured")).toBe("true");
    expect(frame.style.getPropertyValue("--content-height")).toBe("1500px");
  });

  it("waits for a first draft, and reads the deeper notes behind their toggle", async () => {
    withTask(awaiting({ stageContent: { design: "" } }));
    const { unmount } = render(<DesignPane taskId="t1" stage="design" readOnly />);
    expect(await screen.findByText("Waiting for first draft...")).toBeTruthy();
    unmount();
    taskDocumentCache.clear();
    withTask(awaiting());
    render(<DesignPane taskId="t1" stage="design" readOnly />);
    await screen.findByRole("button", { name: "Show design notes" });
    expect(screen.queryByText("User Flows")).toBeNull();
    // On a busy machine the pane can draw again as the rest of its record arrives, after the
    // toggle was found: a click on a toggle since replaced is made again on the one shown.
    await waitFor(() => {
      const shown = screen.queryByRole("button", { name: "Show design notes" });
      if (shown) fireEvent.click(shown);
      expect(screen.getByRole("button", { name: "Hide design notes" }).getAttribute("aria-expanded")).toBe("true");
    });
    expect(screen.getByText("User Flows")).toBeTruthy();
    expect(useTaskViewStore.getState().paneValues.designDetailExpanded).toEqual({ t1: true });
  });
});

describe("notes on a mockup", () => {
  it("places a note, saves it with its position and lists it as a pin", async () => {
    withTask(awaiting());
    render(<DesignPane taskId="t1" stage="design" />);
    await frameOf("login-v2.html");
    const [annotate] = screen.getAllByRole("button", { name: "Annotate" });
    fireEvent.click(annotate);
    expect(screen.getByText("Click the mockup to drop a note, then Done")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Place note on login-v2.html" }));
    const composer = screen.getByRole("form", { name: "Add note" });
    const add = within(composer).getByRole("button", { name: "Add note" });
    expect(add).toHaveProperty("disabled", true);
    discussions = [
      {
        ...note("n1", "login-v2.html", "2026-01-01T00:00:00Z"),
        sectionId: "mockup:login-v2.html:50.0,50.0",
        body: "Bigger button",
      },
    ];
    fireEvent.change(within(composer).getByLabelText("Note text"), { target: { value: "  Bigger button " } });
    fireEvent.keyDown(within(composer).getByLabelText("Note text"), { key: "Enter", ctrlKey: true });
    await waitFor(() =>
      expect(args("add_discussion")).toEqual([
        {
          taskId: "t1",
          artifactPath: "design-mockups",
          sectionId: "mockup:login-v2.html:50.0,50.0",
          parentId: null,
          body: "Bigger button",
        },
      ]),
    );
    const pin = await screen.findByRole("button", { name: "Note 1: Bigger button" });
    expect(pin.style.getPropertyValue("--pin-x")).toBe("50%");
    expect(screen.queryByRole("form", { name: "Add note" })).toBeNull();
    expect(screen.getAllByText("1 open note").length).toBeGreaterThan(0);
  });

  it("keeps the composer and its text when saving fails", async () => {
    shell.on("add_discussion", () => new CommandFailure("disk full"));
    withTask(awaiting());
    render(<DesignPane taskId="t1" stage="design" />);
    await frameOf("login-v2.html");
    fireEvent.click(screen.getAllByRole("button", { name: "Annotate" })[0]);
    fireEvent.click(screen.getByRole("button", { name: "Place note on login-v2.html" }));
    fireEvent.change(screen.getByLabelText("Note text"), { target: { value: "Move it" } });
    fireEvent.click(within(screen.getByRole("form", { name: "Add note" })).getByRole("button", { name: "Add note" }));
    expect(await screen.findByText("Could not save the note. Try again. (disk full)")).toBeTruthy();
    expect((screen.getByLabelText("Note text") as HTMLTextAreaElement).value).toBe("Move it");
  });

  it("opens a pin's note on focus and resolves it", async () => {
    discussions = [
      note("n1", "login-v2.html", "2026-01-01T00:00:00Z"),
      note("n2", "login-v2.html", "2026-01-02T00:00:00Z", "resolved"),
    ];
    withTask(awaiting());
    render(<DesignPane taskId="t1" stage="design" />);
    expect(await screen.findByRole("button", { name: "Note 2, resolved: Change n2" })).toBeTruthy();
    fireEvent.focus(screen.getByRole("button", { name: "Note 1: Change n1" }));
    const popover = screen.getByRole("dialog", { name: "Note by Ada" });
    fireEvent.click(within(popover).getByRole("button", { name: "Resolve" }));
    await waitFor(() => expect(args("resolve_discussion")).toEqual([{ taskId: "t1", discussionId: "n1" }]));
    expect(screen.queryByRole("dialog", { name: "Note by Ada" })).toBeNull();
  });
});

describe("sending notes to the designer", () => {
  it("sends only the notes written since the last change request, as one message", async () => {
    discussions = [
      note("old", "login-v2.html", "2026-01-01T00:00:00Z"),
      note("new", "login-v2.html", "2026-01-03T00:00:00Z"),
    ];
    withTask(awaiting({ events: [{ type: "changes_requested", timestamp: "2026-01-02T00:00:00Z", stage: "design" }] }));
    render(<DesignPane taskId="t1" stage="design" />);
    const send = await screen.findByRole("button", { name: "Send notes to designer" });
    expect(screen.getByText("Notes go to the designer for the next revision.")).toBeTruthy();
    fireEvent.click(send);
    fireEvent.click(send);
    await waitFor(() => expect(args("request_changes")).toHaveLength(1));
    const feedback = String(args("request_changes")[0].feedback);
    expect(feedback.split("\n").slice(1)).toEqual([
      "",
      "### login-v2.html",
      "- Note 2 — 20%, 40% (~205px, ~410px): Change new",
    ]);
  });

  it("says when the designer cannot be reached, and warns of a sync conflict as every pane does", async () => {
    discussions = [note("n1", "login-v2.html", "2026-01-01T00:00:00Z")];
    shell.on("request_changes", () => new CommandFailure("Session not found"));
    withTask(awaiting());
    render(<DesignPane taskId="t1" stage="design" />);
    fireEvent.click(await screen.findByRole("button", { name: "Send notes to designer" }));
    expect(
      await screen.findByText(
        "Could not reach the design agent. Restart the design stage, then send the notes again. (Session not found)",
      ),
    ).toBeTruthy();
    shell.on("request_changes", () => new CommandFailure("ERR_SYNC_CONFLICT: the branch moved"));
    fireEvent.click(screen.getByRole("button", { name: "Send notes to designer" }));
    await waitFor(() =>
      expect(useToastStore.getState().toasts.map((toast) => [toast.message, toast.variant])).toEqual([
        ["Sync conflict — routed back to implementer", "warning"],
      ]),
    );
  });

  it("pauses annotating while the designer revises", async () => {
    discussions = [note("n1", "login-v2.html", "2026-01-01T00:00:00Z")];
    withTask(awaiting({ stages: { design: { status: "changes_requested" } } }));
    render(<DesignPane taskId="t1" stage="design" />);
    expect(await screen.findByText("Notes sent to designer")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Send notes to designer" })).toBeNull();
    await frameOf("login-v2.html");
    for (const annotate of screen.getAllByRole("button", { name: "Annotate" }))
      expect(annotate).toHaveProperty("disabled", true);
    expect(screen.getAllByText("Annotating is paused while the designer revises").length).toBeGreaterThan(0);
  });
});

describe("the design decision", () => {
  it("approves the design into the next stage of the workflow, marking its sections approved", async () => {
    withTask(awaiting({ workflow: { stages: ["scope", "design", "implementation", "release"] } }));
    render(<DesignPane taskId="t1" stage="design" />);
    const bar = await screen.findByRole("region", { name: "Your move" });
    fireEvent.click(within(bar).getByRole("button", { name: "Approve Design" }));
    await waitFor(() =>
      expect(args("handoff_to_next_stage")).toEqual([
        { taskId: "t1", fromStage: "design", nextStage: "implementation" },
      ]),
    );
    expect(useStageRunStore.getState().sectionStates.t1?.["UX Description"]?.approval).toBe("approved");
  });

  it.each([
    [
      "a sync conflict in the back end's words",
      "ERR_SYNC_CONFLICT: moved on",
      "Sync conflict — routed back to implementer",
      "warning",
    ],
    ["any other failure with its message", "ERR_STAGE_HANDOFF_FAILED: worktree is dirty", "worktree is dirty", "error"],
  ])("tells %s when approving fails, and reads the task again", async (_name, failure, message, variant) => {
    shell.on("handoff_to_next_stage", () => new CommandFailure(failure));
    withTask(awaiting());
    render(<DesignPane taskId="t1" stage="design" />);
    const approve = await screen.findByRole("button", { name: "Approve Design" });
    // The reads of mounting are over before the decision.
    await act(() => new Promise((resolve) => setTimeout(resolve, 100)));
    const before = args("read_task").length;
    fireEvent.click(approve);
    await waitFor(() =>
      expect(useToastStore.getState().toasts.map((toast) => [toast.message, toast.variant])).toEqual([
        [message, variant],
      ]),
    );
    await waitFor(() => expect(args("read_task").length).toBeGreaterThan(before));
  });

  it("sends the builder's written changes from the dialog", async () => {
    withTask(awaiting());
    render(<DesignPane taskId="t1" stage="design" />);
    fireEvent.click(await screen.findByRole("button", { name: "Request Changes" }));
    fireEvent.change(await screen.findByLabelText("Feedback for the agent"), {
      target: { value: "Use the brand colour" },
    });
    fireEvent.click(screen.getByRole("button", { name: "Send feedback" }));
    await waitFor(() => expect(args("request_changes")).toEqual([{ id: "t1", feedback: "Use the brand colour" }]));
  });

  it("offers to start the next stage once the design is approved", async () => {
    withTask(awaiting({ stages: { design: { status: "approved" } } }));
    render(<DesignPane taskId="t1" stage="design" />);
    fireEvent.click(await screen.findByRole("button", { name: "Start Architecture" }));
    await waitFor(() => expect(args("update_stage")).toEqual([{ id: "t1", stage: "architecture" }]));
  });
});

describe("the design agent's run", () => {
  it("explains the stage before a first run, and shows a failed start with a retry", async () => {
    shell.on("start_stage_agent", () => new CommandFailure("Concurrency limit reached: 3/3 sessions active."));
    withTask(awaiting({ stages: { design: { status: "in_progress" } }, stageContent: {} }));
    render(<DesignPane taskId="t1" stage="design" />);
    expect(await screen.findByText("What happens during design")).toBeTruthy();
    fireEvent.click(screen.getByTestId("design-start"));
    const card = await screen.findByRole("alert");
    expect(within(card).getByText("Failed to start design agent")).toBeTruthy();
    expect(within(card).getByText("Concurrency limit reached: 3/3 sessions active.")).toBeTruthy();
    shell.on("start_stage_agent", () => ({ sessionId: "s-new" }));
    fireEvent.click(within(card).getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(screen.getByTestId("terminal-fold-bar").textContent).toBe("Running design..."));
    expect(screen.getByRole("button", { name: "Abort design agent" })).toBeTruthy();
    expect(screen.getByRole("separator", { name: "Resize terminal and sections panels" })).toBeTruthy();
  });

  it("opened after its agent ended (a reload), reads the run as ended, as it did live", async () => {
    const row = (stage: string, ptySessionId: string) => ({ ptySessionId, stage, ownerKind: "stage", ownerId: "t1" });
    shell.on("list_task_claude_sessions", (a) =>
      a.ownerId === "t1"
        ? [
            { ...row("design", "pty-old"), spawnedAt: "2025-12-01T00:00:00Z" },
            row("scope", "pty-scope"),
            { ...row("design", "pty-design"), spawnedAt: "2026-01-01T00:00:00Z" },
          ]
        : [],
    );
    const exited = { type: "agent_exited", timestamp: "2026-01-01T00:05:00Z", session_id: "pty-design" };
    withTask(awaiting({ events: [{ ...exited, exit_code: 0, timed_out: false, reason: "completed" }] }));
    render(<DesignPane taskId="t1" stage="design" />);
    await waitFor(() => expect(screen.getByTestId("design-start").textContent).toBe("Restart Design"));
    expect(screen.getByRole("button", { name: "Approve Design" })).toBeTruthy();
    expect(screen.getByTestId("terminal-fold-bar").textContent).toBe("Design complete");
    cleanup();
    // A crash reads as one.
    taskDocumentCache.clear();
    withTask(awaiting({ events: [{ ...exited, exit_code: 1, timed_out: false, reason: "crashed" }] }));
    render(<DesignPane taskId="t1" stage="design" />);
    await waitFor(() => expect(screen.getByTestId("terminal-fold-bar").textContent).toBe("Design agent failed"));
  });

  it("shows a viewed design without actions or the notes bar", async () => {
    discussions = [note("n1", "login-v2.html", "2026-01-01T00:00:00Z")];
    withTask(awaiting({ stage: "architecture" }));
    render(<DesignPane taskId="t1" stage="design" readOnly />);
    await frameOf("login-v2.html");
    expect(screen.getByTestId("stage-pane").getAttribute("data-read-only")).toBe("true");
    expect(screen.queryByRole("button", { name: "Send notes to designer" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Approve Design" })).toBeNull();
    expect(screen.queryByTestId("design-start")).toBeNull();
  });
});

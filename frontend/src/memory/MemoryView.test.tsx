// The memory view against a stand-in shell: the lock, consolidation, filters,
// the inspect panel's edits, archiving, superseding and the alerts, and a long table of which
// only the rows near the visible part are in the page.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useGlobalSubscriptions } from "../app/useGlobalSubscriptions";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import { useConsolidationRunStore } from "../stores/consolidationRunStore";
import { useMemoryStore } from "../stores/memoryStore";
import { useTaskStore } from "../stores/taskStore";
import { useToastStore } from "../stores/toastStore";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import type { TaskSummary } from "../tasks/types";
import type { MemoryEntry } from "../models/memoryModel";
import { MemoryView } from "./MemoryView";

const LOAD_COMMANDS = [
  "list_memory_entries",
  "get_memory_health",
  "get_recent_memory_reads",
  "get_consolidation_failures",
  "detect_external_edits",
];

const entry = (id: string, fields: Partial<MemoryEntry> = {}): MemoryEntry => ({
  id,
  file: "project-facts.md",
  category: "pattern",
  categoryLabel: "Patterns",
  summary: `Summary ${id}`,
  content: `Content ${id}`,
  importance: 0.5,
  sourceTaskId: "",
  createdAt: "2026-01-01T00:00:00Z",
  updatedAt: "2026-01-01T00:00:00Z",
  useCount: 0,
  archived: false,
  ...fields,
});

function completedTasks(count: number, extra = 0): Record<string, TaskSummary> {
  const tasks: Record<string, TaskSummary> = {};
  for (let i = 0; i < count + extra; i++) {
    tasks[`task-${i}`] = {
      id: `task-${i}`,
      title: `Task ${i}`,
      stage: "release",
      status: i < count ? "completed" : "active",
      type: "task",
    };
  }
  return tasks;
}

let shell: FakeShell;
let stored: MemoryEntry[];
let failures: unknown[];
let edits: unknown[];

const toasts = () => useToastStore.getState().toasts.map((toast) => [toast.variant, toast.message]);
const row = (id: string) => document.querySelector<HTMLElement>(`[data-entry-id="${id}"]`);

/** The view inside what the window always mounts: the root's subscriptions follow the consolidation run. */
function ViewInWindow() {
  useGlobalSubscriptions();
  return <MemoryView />;
}

async function showView(tasks: Record<string, TaskSummary> = completedTasks(3), inWindow = false) {
  useTaskStore.setState({ tasks, loading: false, hasLoadedOnce: true });
  render(inWindow ? <ViewInWindow /> : <MemoryView />);
  await waitFor(() => expect(useMemoryStore.getState().loading).toBe(false));
  await shell.quiet();
}

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  stored = [];
  failures = [];
  edits = [];
  shell
    .on("list_memory_entries", (args) => stored.filter((e) => args.includeArchived || !e.archived))
    .on("get_memory_health", () => ({
      categories: [{ file: "project-facts.md", countActive: stored.length, softTarget: 60 }],
    }))
    .on("get_recent_memory_reads", () => [])
    .on("get_consolidation_failures", () => failures)
    .on("detect_external_edits", () => edits)
    .on("update_memory_entry", (args) => {
      const found = stored.find((e) => e.id === args.id)!;
      for (const field of ["summary", "content", "importance"] as const)
        if (args[field] !== null) Object.assign(found, { [field]: args[field] });
      return { ...found };
    })
    .on("archive_memory_entry", (args) => {
      const found = stored.find((e) => e.id === args.id)!;
      found.archived = true;
      return { ...found };
    });
});

afterEach(() => {
  vi.useRealTimers();
  cleanup();
  useMemoryStore.getState().reset();
  useConsolidationRunStore.getState().reset();
  useTaskStore.getState().reset();
  useToastStore.setState({ toasts: [] });
  useAppStore.setState({ openTabs: [], activeTabId: null, projectPath: null });
  FakeShell.uninstall();
});

describe("loading", () => {
  it("two reloads asked at once send one set of the five commands", async () => {
    await Promise.all([useMemoryStore.getState().loadAll(), useMemoryStore.getState().loadAll()]);
    expect(LOAD_COMMANDS.map((cmd) => shell.sent(cmd).length)).toEqual([1, 1, 1, 1, 1]);
    expect(shell.sent("get_recent_memory_reads")[0].args).toEqual({ limit: 20 });
  });

  it("a failed load shows the message and keeps the entries listed so far", async () => {
    stored = [entry("a")];
    await showView();
    shell.on("get_memory_health", () => new CommandFailure("memory store unreadable"));
    await act(() => useMemoryStore.getState().loadAll());
    expect(screen.getByRole("alert").textContent).toContain("memory store unreadable");
    expect(row("a")).not.toBeNull();
  });

  it("a load answered after a project switch is dropped", async () => {
    shell.autoReply = false;
    const loading = useMemoryStore.getState().loadAll();
    useMemoryStore.getState().reset();
    shell.autoReply = true;
    for (const posted of shell.posted.filter((p) => LOAD_COMMANDS.includes(p.cmd))) {
      shell.deliver([
        { id: posted.id, ok: true, value: posted.cmd === "list_memory_entries" ? [entry("old-project")] : [] },
      ]);
    }
    await loading;
    expect(useMemoryStore.getState().entries).toEqual({});
  });
});

describe("a project switch", () => {
  const loadsSent = (from = 0) => shell.posted.slice(from).filter((posted) => LOAD_COMMANDS.includes(posted.cmd));
  /** Answers held load commands, the entry list being `listed`. */
  const answerLoads = async (held: typeof shell.posted, listed: MemoryEntry[]) => {
    act(() => {
      for (const posted of held) {
        const answer = shell.answer(posted.cmd, posted.args);
        shell.deliver([
          {
            id: posted.id,
            ok: true,
            value: posted.cmd === "list_memory_entries" ? listed : answer.ok ? answer.value : null,
          },
        ]);
      }
    });
    await shell.quiet();
  };
  const openProject = (projectPath: string) => act(() => useAppStore.setState({ projectPath }));

  it.each([
    ["the old project's load answers first", true],
    ["the old project's load answers last", false],
  ])("with the view open, none of the old project's entries show; %s", async (_, oldFirst) => {
    await openProject("/work/a");
    stored = [entry("from-a")];
    await showView();
    expect(row("from-a")).not.toBeNull();
    shell.autoReply = false;
    const before = shell.posted.length;
    // The old project's reload is still running when the project changes.
    act(() => shell.emit("memory:entries-changed", {}));
    await waitFor(() => expect(loadsSent(before)).toHaveLength(5));
    const oldLoad = loadsSent(before);
    await openProject("/work/b");
    expect(row("from-a")).toBeNull();
    const newLoad = loadsSent(before + oldLoad.length);
    expect(newLoad.map((posted) => posted.cmd)).toEqual(LOAD_COMMANDS);
    shell.autoReply = true;
    if (oldFirst) await answerLoads(oldLoad, [entry("from-a"), entry("also-a")]);
    expect([row("from-a"), row("also-a")]).toEqual([null, null]);
    await answerLoads(newLoad, [entry("from-b")]);
    if (!oldFirst) await answerLoads(oldLoad, [entry("from-a"), entry("also-a")]);
    expect([row("from-a"), row("also-a"), row("from-b") !== null]).toEqual([null, null, true]);
    expect(Object.keys(useMemoryStore.getState().entries)).toEqual(["from-b"]);
  });

  it("a view opened for the new project while the old one's load runs asks for its own", async () => {
    await openProject("/work/a");
    shell.autoReply = false;
    const oldRun = useMemoryStore.getState().loadAll();
    await waitFor(() => expect(loadsSent()).toHaveLength(LOAD_COMMANDS.length));
    const oldLoad = loadsSent();
    await openProject("/work/b");
    useTaskStore.setState({ tasks: completedTasks(3), loading: false, hasLoadedOnce: true });
    render(<MemoryView />);
    const loadsAfterOld = () => loadsSent(shell.posted.indexOf(oldLoad.at(-1)!) + 1);
    await waitFor(() => expect(loadsAfterOld().map((posted) => posted.cmd)).toEqual(LOAD_COMMANDS));
    const newLoad = loadsAfterOld();
    await answerLoads(oldLoad, [entry("from-a")]);
    await oldRun;
    expect(row("from-a")).toBeNull();
    expect(useMemoryStore.getState().loading).toBe(true);
    await answerLoads(newLoad, [entry("from-b")]);
    expect([row("from-a"), row("from-b") !== null, useMemoryStore.getState().loading]).toEqual([null, true, false]);
  });
});

describe("the lock", () => {
  it("with two completed tasks and stored entries the lock shows, not the entries, and counts toward three", async () => {
    stored = [entry("a")];
    await showView(completedTasks(2, 1));
    const lock = screen.getByTestId("memory-locked-state");
    expect(within(lock).getByRole("heading", { level: 1, name: "Memory is locked" })).toBeTruthy();
    expect(within(lock).getByText("2 of 3 tasks completed to unlock memory")).toBeTruthy();
    expect(
      within(lock)
        .getByRole("progressbar", { name: "Tasks completed toward unlocking memory" })
        ?.getAttribute("aria-valuenow"),
    ).toBe("2");
    expect(row("a")).toBeNull();
    // The third completion unlocks it.
    act(() => useTaskStore.setState({ tasks: completedTasks(3) }));
    expect(screen.getByTestId("memory-view")).toBeTruthy();
    expect(row("a")).not.toBeNull();
  });

  it("with three completed tasks and nothing stored, a consolidation that starts nothing ends at once with an info toast", async () => {
    shell.on("run_consolidation", () => new CommandFailure("No tasks to consolidate"));
    await showView();
    const button = within(screen.getByTestId("memory-locked-state")).getByRole("button", { name: "Consolidate now" });
    fireEvent.click(button);
    await waitFor(() => expect(toasts()).toEqual([["info", "No tasks to consolidate"]]));
    expect(shell.sent("run_consolidation")[0].args).toEqual({ taskId: null });
    expect(useMemoryStore.getState().consolidationPending).toBe(false);
    expect((screen.getByRole("button", { name: "Consolidate now" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("a started consolidation reads Consolidating… until its agent finishes, also when the view was closed", async () => {
    shell.on("run_consolidation", () => "Consolidation started for task-0 (session: s1)");
    await showView();
    fireEvent.click(screen.getByRole("button", { name: "Consolidate now" }));
    await waitFor(() => expect(toasts()).toEqual([["success", "Consolidation queued"]]));
    expect((screen.getByRole("button", { name: "Consolidating…" }) as HTMLInputElement).disabled).toBe(true);
    // A second press while pending sends nothing.
    await useMemoryStore.getState().triggerConsolidation();
    expect(shell.sent("run_consolidation")).toHaveLength(1);
    cleanup();
    // Outside the view the application root keeps the run store in step.
    act(() => useConsolidationRunStore.getState().setRunning("task-0", "s1"));
    expect(useMemoryStore.getState().consolidationPending).toBe(true);
    act(() => useConsolidationRunStore.getState().setFinished());
    expect(useMemoryStore.getState().consolidationPending).toBe(false);
  });

  it("the finish event seen by the view ends the run and reloads", async () => {
    shell.on("run_consolidation", () => "Consolidation started for task-0 (session: s1)");
    await showView(completedTasks(3), true);
    fireEvent.click(screen.getByRole("button", { name: "Consolidate now" }));
    await shell.listening("korvane:consolidation-started");
    act(() => shell.emit("korvane:consolidation-started", { taskId: "task-0", sessionId: "s1" }));
    await waitFor(() => expect(useConsolidationRunStore.getState().isRunning).toBe(true));
    stored = [entry("learned")];
    act(() => shell.emit("korvane:consolidation-finished", {}));
    await waitFor(() => expect(row("learned")).not.toBeNull());
    expect((screen.getByRole("button", { name: "Run consolidation now" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("a failed consolidation request shows the error and re-enables the button", async () => {
    shell.on("run_consolidation", () => new CommandFailure("Failed to read tasks directory: denied"));
    await showView();
    fireEvent.click(screen.getByRole("button", { name: "Consolidate now" }));
    await waitFor(() => expect(toasts()).toEqual([["error", "Failed to read tasks directory: denied"]]));
    expect((screen.getByRole("button", { name: "Consolidate now" }) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe("filters and tabs", () => {
  beforeEach(() => {
    stored = [
      entry("p1", { summary: "Stores per area", category: "pattern", importance: 0.9 }),
      entry("p2", { summary: "Small files", category: "pattern", importance: 0.3 }),
      entry("d1", {
        summary: "Pick zustand",
        category: "decision",
        categoryLabel: "Decisions",
        file: "decisions.md",
        importance: 0.6,
      }),
    ];
  });

  it("tabs count the filtered entries; a search that empties the chosen tab returns to All", async () => {
    await showView();
    const tabs = () =>
      within(screen.getByRole("tablist", { name: "Memory category" }))
        .getAllByRole("tab")
        .map((tab) => tab.textContent);
    expect(tabs()).toEqual(["All (3)", "Patterns (2)", "Decisions (1)"]);
    fireEvent.click(screen.getByRole("tab", { name: "Patterns (2)" }));
    expect(document.querySelectorAll("[data-testid=memory-entry-row]")).toHaveLength(2);
    fireEvent.change(screen.getByRole("searchbox", { name: "Search memory entries" }), {
      target: { value: "zustand" },
    });
    expect(tabs()).toEqual(["All (1)", "Decisions (1)"]);
    expect(screen.getByRole("tab", { name: "All (1)" })?.getAttribute("aria-selected")).toBe("true");
    expect(row("d1")).not.toBeNull();
  });

  it("the minimum importance and the order shape the table; no match offers Clear filters", async () => {
    await showView();
    fireEvent.change(screen.getByRole("slider", { name: "Minimum importance" }), { target: { value: "0.5" } });
    expect(screen.getByText("Min importance · 0.50")).toBeTruthy();
    expect(
      [...document.querySelectorAll("[data-testid=memory-entry-row]")].map((r) => r.getAttribute("data-entry-id")),
    ).toEqual(["p1", "d1"]);
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "nothing like it" } });
    expect(screen.getByText("No entries match these filters.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Clear filters" }));
    expect(document.querySelectorAll("[data-testid=memory-entry-row]")).toHaveLength(3);
    expect(screen.getByText("Min importance · 0.00")).toBeTruthy();
  });

  it("Show archived lists archived entries by asking again", async () => {
    stored.push(entry("gone", { archived: true, summary: "Old rule" }));
    await showView();
    expect(row("gone")).toBeNull();
    fireEvent.click(screen.getByRole("checkbox", { name: "Show archived" }));
    await waitFor(() => expect(row("gone")?.getAttribute("data-archived")).toBe("true"));
    expect(shell.sent("list_memory_entries").at(-1)!.args).toEqual({ includeArchived: true });
  });
});

describe("the inspect panel", () => {
  const panel = () => screen.getByTestId("memory-inspect-panel");

  it("shows the feedback; blank summaries are restored without a call; a saved edit reaches the store", async () => {
    stored = [entry("e1", { summary: "Keep files small", helpfulCount: 3, noiseCount: 1, misleadingCount: 0 })];
    await showView();
    const r = row("e1")!;
    expect(within(r).getByText("3/4")?.getAttribute("title")).toBe("helpful 3, noise 1, misleading 0");
    fireEvent.keyDown(r, { key: "Enter" });
    expect(within(panel()).getByText("75% helpful (3/4 feedback)")).toBeTruthy();
    const summary = within(panel()).getByRole("textbox", { name: "Summary" });
    fireEvent.change(summary, { target: { value: "   " } });
    fireEvent.blur(summary);
    expect((summary as HTMLInputElement).value).toBe("Keep files small");
    expect(shell.sent("update_memory_entry")).toHaveLength(0);

    fireEvent.change(summary, { target: { value: "  Keep files very small " } });
    fireEvent.keyDown(summary, { key: "Enter" });
    await waitFor(() => expect(within(r).getByText("Keep files very small")).toBeTruthy());
    expect(shell.sent("update_memory_entry")[0].args).toEqual({
      id: "e1",
      summary: "Keep files very small",
      content: null,
      importance: null,
    });
  });

  it("a failed edit puts the stored value back and shows the message", async () => {
    stored = [entry("e1", { content: "Original" })];
    shell.on("update_memory_entry", () => new CommandFailure("Memory entry not found: e1"));
    await showView();
    fireEvent.click(row("e1")!);
    const content = within(panel()).getByRole("textbox", { name: "Content" });
    fireEvent.change(content, { target: { value: "Changed" } });
    fireEvent.blur(content);
    // The message and the restored field are two renders: the toast's store is read as it changes,
    // the field's buffer in the next scheduled render, which a busy machine can hold back.
    await waitFor(() => {
      expect(toasts()).toEqual([["error", "Memory entry not found: e1"]]);
      expect((content as HTMLInputElement).value).toBe("Original");
    });
    expect(screen.getByText("Memory entry not found: e1", { selector: "[role=alert] span" })).toBeTruthy();
  });

  it.each<[string, string, string, string]>([
    ["a summary save answering", "Summary", "Content", "content half typed"],
    ["a content save answering", "Content", "Summary", "summary half typed"],
  ])("text half typed in one field survives %s", async (_, saved, typedInto, typed) => {
    stored = [entry("e1")];
    await showView();
    fireEvent.click(row("e1")!);
    const field = (name: string) => within(panel()).getByRole("textbox", { name }) as HTMLInputElement;
    fireEvent.change(field(typedInto), { target: { value: typed } });
    fireEvent.change(field(saved), { target: { value: "Saved text" } });
    fireEvent.blur(field(saved));
    await waitFor(() =>
      expect(useMemoryStore.getState().entries.e1?.[saved.toLowerCase() as "summary" | "content"]).toBe("Saved text"),
    );
    await waitFor(() => expect([field(saved).value, field(typedInto).value]).toEqual(["Saved text", typed]));
  });

  it("the importance commits when the key is released, only when it changed", async () => {
    stored = [entry("e1", { importance: 0.5 })];
    await showView();
    fireEvent.click(row("e1")!);
    const slider = within(panel()).getByRole("slider", { name: "Importance" });
    fireEvent.keyUp(slider, { key: "ArrowRight" });
    expect(shell.sent("update_memory_entry")).toHaveLength(0);
    fireEvent.change(slider, { target: { value: "0.75" } });
    fireEvent.keyUp(slider, { key: "ArrowRight" });
    await waitFor(() =>
      expect(shell.sent("update_memory_entry")[0]?.args).toEqual({
        id: "e1",
        summary: null,
        content: null,
        importance: 0.75,
      }),
    );
    await waitFor(() => expect(within(row("e1")!).getByText("0.75")).toBeTruthy());
  });

  it.each([
    [false, "removes the row and closes the panel"],
    [true, "keeps the row dimmed and turns the panel read-only"],
  ])("archiving with Show archived %s %s", async (showArchived) => {
    stored = [entry("e1"), entry("e2")];
    await showView();
    if (showArchived) {
      fireEvent.click(screen.getByRole("checkbox", { name: "Show archived" }));
      await waitFor(() => expect(shell.sent("list_memory_entries")).toHaveLength(2));
    }
    fireEvent.click(row("e1")!);
    fireEvent.click(within(panel()).getByRole("button", { name: "Archive" }));
    await waitFor(() => expect(toasts()).toEqual([["success", "Entry archived"]]));
    if (!showArchived) {
      expect(row("e1")).toBeNull();
      expect(screen.queryByTestId("memory-inspect-panel")).toBeNull();
    } else {
      expect(row("e1")?.getAttribute("data-archived")).toBe("true");
      expect((within(panel()).getByRole("textbox", { name: "Summary" }) as HTMLInputElement).disabled).toBe(true);
      expect(within(panel()).getByText(/This entry is archived\./)).toBeTruthy();
      expect(within(panel()).queryByRole("button", { name: "Supersede" })).toBeNull();
    }
  });

  it("a successor needs a summary and content; once made it is the entry shown", async () => {
    stored = [entry("old", { summary: "Use tabs", content: "Indent with tabs", importance: 0.6 })];
    shell.on("supersede_memory_entry", (args) => {
      stored[0].archived = true;
      stored[0].supersededBy = "new";
      const successor = entry("new", {
        summary: String(args.summary),
        content: String(args.content),
        importance: Number(args.importance),
        supersedes: "old",
      });
      stored.push(successor);
      return successor;
    });
    await showView();
    fireEvent.click(row("old")!);
    fireEvent.click(within(panel()).getByRole("button", { name: "Supersede" }));
    const form = screen.getByTestId("memory-supersede-form");
    const summary = within(form).getByRole("textbox", { name: "Successor summary" });
    expect(document.activeElement).toBe(summary);
    expect((summary as HTMLInputElement).value).toBe("Use tabs");
    fireEvent.change(within(form).getByRole("textbox", { name: "Successor content" }), { target: { value: "  " } });
    fireEvent.click(within(form).getByRole("button", { name: "Create successor" }));
    expect(toasts()).toEqual([["error", "Successor summary and content are required."]]);
    expect(shell.sent("supersede_memory_entry")).toHaveLength(0);

    fireEvent.change(within(form).getByRole("textbox", { name: "Successor content" }), {
      target: { value: "Indent with spaces" },
    });
    fireEvent.change(summary, { target: { value: "Use spaces" } });
    fireEvent.click(within(form).getByRole("button", { name: "Create successor" }));
    await waitFor(() => expect(within(panel()).getByText("Supersedes earlier entry (old).")).toBeTruthy());
    expect(shell.sent("supersede_memory_entry")[0].args).toEqual({
      oldId: "old",
      summary: "Use spaces",
      content: "Indent with spaces",
      importance: 0.6,
      sourceTaskId: null,
    });
    expect(useMemoryStore.getState().selectedEntryId).toBe("new");
    expect(toasts().at(-1)).toEqual(["success", "Successor created; original archived."]);
    expect(row("old")).toBeNull();
  });

  it("the context menu copies the id and archives", async () => {
    const written: string[] = [];
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: async (text: string) => void written.push(text) },
    });
    stored = [entry("e1")];
    await showView();
    fireEvent.contextMenu(row("e1")!, { clientX: 40, clientY: 40 });
    fireEvent.click(screen.getByRole("menuitem", { name: "Copy entry id" }));
    await waitFor(() => expect(toasts()).toEqual([["success", "Entry id copied"]]));
    expect(written).toEqual(["e1"]);
    fireEvent.contextMenu(row("e1")!, { clientX: 40, clientY: 40 });
    fireEvent.click(screen.getByRole("menuitem", { name: "Archive (destructive)" }));
    await waitFor(() => expect(row("e1")).toBeNull());
  });
});

describe("buttons whose call runs", () => {
  it.each<[string, string, () => HTMLElement]>([
    ["Retry", "retry_consolidation_failure", () => screen.getByTestId("consolidation-failure-card")],
    ["Dismiss", "dismiss_consolidation_failure", () => screen.getByTestId("consolidation-failure-card")],
    ["Reload from disk", "resolve_external_edit", () => screen.getByTestId("external-edit-banner")],
    ["Overwrite with store", "resolve_external_edit", () => screen.getByTestId("external-edit-banner")],
    ["Archive", "archive_memory_entry", () => screen.getByTestId("memory-inspect-panel")],
  ])("%s sends its command once however often it is pressed", async (name, command, scope) => {
    stored = [entry("e1")];
    failures = [{ id: "f1", taskId: "task-0", error: "agent exited 1", timestamp: "2026-05-01T12:00:00Z" }];
    edits = [{ file: "decisions.md" }];
    shell
      .on("retry_consolidation_failure", () => "Consolidation started")
      .on("dismiss_consolidation_failure", () => null)
      .on("resolve_external_edit", () => null);
    await showView();
    fireEvent.click(row("e1")!);
    shell.autoReply = false;
    const pressed = () => within(scope()).getByRole("button", { name }) as HTMLButtonElement;
    fireEvent.click(pressed());
    fireEvent.click(pressed());
    await waitFor(() => expect([shell.sent(command).length, pressed().disabled]).toEqual([1, true]));
    shell.autoReply = true;
    const [held] = shell.sent(command);
    act(() => shell.deliver([{ id: held.id, ...shell.answer(command, held.args) }]));
    await act(() => shell.settleBeforeAbsence());
    expect(shell.sent(command)).toHaveLength(1);
    expect(toasts().filter(([variant]) => variant === "error")).toEqual([]);
  });
});

describe("the header and alerts", () => {
  it("shows the facts: bars, reads as chips that open their task, the helpful rate", async () => {
    const now = Date.parse("2026-05-01T12:00:00Z");
    vi.useFakeTimers({ toFake: ["Date"], now });
    stored = [entry("e1", { helpfulCount: 1, noiseCount: 1 })];
    shell.on("get_memory_health", () => ({
      categories: [
        { file: "project-facts.md", countActive: 1, softTarget: 60 },
        { file: "mistakes.md", countActive: 0, softTarget: 0 },
      ],
      lastConsolidation: {
        timestamp: new Date(now - 2 * 3600_000).toISOString(),
        entriesCreated: 4,
        entriesUpdated: 1,
        entriesArchived: 0,
      },
    }));
    const reads = ["task-01HZX0000000AAAA", "task-b", "task-c", "task-d", "task-e"].map((taskId) => ({
      entryId: "e1",
      taskId,
      stage: "scope",
      timestamp: "2026-01-01T00:00:00Z",
    }));
    shell.on("get_recent_memory_reads", () => reads);
    await showView({
      ...completedTasks(3),
      "task-b": { id: "task-b", title: "Task B", stage: "scope", status: "active", type: "task" },
    });
    const header = screen.getByTestId("memory-health-header");
    expect(within(header).getByText("2h · 4 added, 1 updated, 0 archived")).toBeTruthy();
    expect(within(header).getByText("50%")).toBeTruthy();
    expect(within(header).getByText("+2")).toBeTruthy();
    expect(within(header).getByRole("meter", { name: "Mistakes 0 of 0" })?.getAttribute("aria-valuenow")).toBe("0");
    expect(within(header).getByTitle("task-01HZX0000000AAAA · scope").textContent).toContain("01HZX0000000…");
    fireEvent.click(within(header).getByTitle("task-b · scope"));
    expect(useAppStore.getState().openTabs).toEqual([{ id: "task-b", title: "Task B", type: "task" }]);
  });

  it("a failure card retries and dismisses; an edit banner resolves, and stays when that fails", async () => {
    vi.useFakeTimers({ toFake: ["Date"], now: Date.parse("2026-05-01T12:00:00Z") });
    stored = [entry("e1")];
    failures = [
      { id: "f1", taskId: "task-0", error: "agent exited 1", timestamp: "2026-05-01T12:00:00Z", retried: true },
    ];
    edits = [{ file: "decisions.md" }, { file: "mistakes.md" }];
    shell
      .on("retry_consolidation_failure", () => "Consolidation started")
      .on("dismiss_consolidation_failure", () => {
        failures = [];
        return null;
      });
    let resolveAnswer: unknown = null;
    shell.on("resolve_external_edit", () => resolveAnswer);
    await showView();
    const band = screen.getByTestId("memory-alerts-band");
    const card = within(band).getByTestId("consolidation-failure-card");
    expect(card.textContent).toContain("Consolidation failed for task-0");
    expect(card.textContent).toContain("Failed just now · tried once");
    fireEvent.click(within(card).getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(toasts()).toEqual([["success", "Retry queued"]]));
    fireEvent.click(within(card).getByRole("button", { name: "Dismiss" }));
    await waitFor(() => expect(screen.queryByTestId("consolidation-failure-card")).toBeNull());

    const banners = () => screen.getAllByTestId("external-edit-banner");
    expect(banners().map((b) => b.textContent)).toEqual([
      expect.stringContaining("decisions.md was edited outside korvane"),
      expect.stringContaining("mistakes.md was edited outside korvane"),
    ]);
    fireEvent.click(within(banners()[0]).getByRole("button", { name: "Reload from disk" }));
    await waitFor(() => expect(banners()).toHaveLength(1));
    expect(shell.sent("resolve_external_edit")[0].args).toEqual({ file: "decisions.md", action: "reload" });
    expect(toasts().at(-1)).toEqual(["success", "Reloaded decisions.md from disk"]);
    resolveAnswer = new CommandFailure("Unknown memory file");
    fireEvent.click(within(banners()[0]).getByRole("button", { name: "Overwrite with store" }));
    await waitFor(() => expect(toasts().at(-1)).toEqual(["error", "Unknown memory file"]));
    expect(banners()).toHaveLength(1);
  });

  it("names every line no entry could be read from by its file and line", async () => {
    stored = [entry("e1")];
    edits = [{ file: "entries.jsonl.unparsed", setAsideLines: 2 }];
    shell.on("get_memory_health", () => ({
      categories: [{ file: "project-facts.md", countActive: 1, softTarget: 60 }],
      setAsideLines: [
        { file: "memory/entries.jsonl", line: 4, text: '{"id":"torn' },
        { file: "memory/entries.jsonl.unparsed", line: 1, text: '{"a":1,}' },
      ],
    }));
    await showView();
    const card = screen.getByTestId("set-aside-lines-card");
    expect(card.textContent).toContain("2 lines of the memory could not be read");
    expect(
      within(card)
        .getAllByRole("listitem")
        .map((item) => item.textContent),
    ).toEqual(['.korvane/memory/entries.jsonl:4{"id":"torn', '.korvane/memory/entries.jsonl.unparsed:1{"a":1,}']);
    expect(screen.queryByTestId("external-edit-banner")).toBeNull();
  });
});

describe("a thousand entries", () => {
  // jsdom has no layout: entry rows get a height, so the table holds only those that fit the window.
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.tagName === "TR" && !this.hasAttribute("data-row-gap") ? 33 : 0;
    });
  });
  afterEach(() => vi.restoreAllMocks());

  it("holds only the rows that fit, states the table's size, and finds and opens an entry far down", async () => {
    stored = Array.from({ length: 1000 }, (_, i) =>
      entry(`mem-${i + 1}`, { summary: `Lesson number ${i + 1}`, importance: 1 - i / 1000 }),
    );
    await showView();
    await waitFor(() => expect(row("mem-1")).not.toBeNull());
    const table = screen.getByRole("table");
    expect(table.getAttribute("aria-rowcount")).toBe("1001");
    expect(document.querySelectorAll("[data-testid=memory-entry-row]").length).toBeLessThan(60);
    expect(row("mem-987")).toBeNull();

    fireEvent.change(screen.getByRole("searchbox", { name: "Search memory entries" }), {
      target: { value: "number 987" },
    });
    await waitFor(() => expect(row("mem-987")).not.toBeNull());
    expect(row("mem-987")!.getAttribute("aria-rowindex")).toBe("2");
    fireEvent.click(row("mem-987")!);
    expect(useMemoryStore.getState().selectedEntryId).toBe("mem-987");
  });
});

// The sidebar as the builder uses it: rows open tabs, menus open the task dialogs, the rail's flyouts, reveals.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import { useBacklogStore } from "../stores/backlogStore";
import { useBuildStore } from "../stores/buildStore";
import { UNTITLED_CHAT, useChatStore } from "../stores/chatStore";
import { useMemoryStore } from "../stores/memoryStore";
import { usePeerStore } from "../stores/presenceStore";
import { useSessionStore } from "../stores/sessionStore";
import { useStageRunStore } from "../stores/stageRunStore";
import { useSyncStatusStore } from "../stores/syncStatusStore";
import { useTaskStore } from "../stores/taskStore";
import { useToastStore } from "../stores/toastStore";
import type { TaskSummary } from "../tasks/types";
import { FakeShell } from "../test/fakeShell";
import { SECTION_STATES, storedSectionOpen, type StoredSection } from "../storage/sectionStates";
import { useMemoryWatcher } from "../app/useMemoryWatcher";
import { Sidebar } from "./Sidebar";
import { taskSummary } from "./testTasks";
import { TOOLTIP_DELAY_MS } from "../ui/Tooltip";

// The views behind chats, builds, the backlog and the pull-request queue are switched off in the
// product; each test turns on only the ones it needs, so both sides of a switch are seen.
const built = vi.hoisted(() => ({ chat: false, build: false, backlog: false, pullRequests: false }));
vi.mock("../surfaces/builtSurfaces", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../surfaces/builtSurfaces")>()),
  get CHAT_VIEW_BUILT() {
    return built.chat;
  },
  get BUILD_VIEW_BUILT() {
    return built.build;
  },
  get BACKLOG_VIEW_BUILT() {
    return built.backlog;
  },
  get PULL_REQUEST_QUEUE_BUILT() {
    return built.pullRequests;
  },
}));

const task = (id: string, fields: Partial<TaskSummary> = {}): TaskSummary =>
  taskSummary(id, { updatedAt: new Date().toISOString(), ...fields });

const setTasks = (...tasks: TaskSummary[]) =>
  useTaskStore.setState({ tasks: Object.fromEntries(tasks.map((t) => [t.id, t])), hasLoadedOnce: true });

const runAgent = (taskId: string) =>
  useStageRunStore.getState().setStageExecution(taskId, {
    taskId,
    stage: "implementation",
    status: "running",
    progress: 0,
    startedAt: new Date().toISOString(),
  });

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  shell.on("create_chat", () => null);
  useAppStore.setState({
    openTabs: [],
    activeTabId: null,
    sidebarCollapsed: false,
    revealTaskId: null,
    repoInfo: null,
  });
  Object.assign(built, { chat: false, build: false, backlog: false, pullRequests: false });
});
afterEach(async () => {
  cleanup();
  await shell.drain();
  FakeShell.uninstall();
  window.localStorage.clear();
  useTaskStore.getState().reset();
  useStageRunStore.getState().reset();
  useSyncStatusStore.getState().reset();
  useChatStore.getState().reset();
  useBuildStore.getState().reset();
  useBacklogStore.getState().reset();
  useSessionStore.getState().reset();
  useToastStore.setState({ toasts: [] });
});

describe("sidebar sections", () => {
  it("lists tasks by section and opens a row's task in its tab", () => {
    setTasks(
      task("kv-1", { title: "Approve me", currentStageStatus: "awaiting_approval" }),
      task("kv-2", { title: "Busy" }),
      task("kv-3", { title: "Resting" }),
    );
    runAgent("kv-2");
    render(<Sidebar />);
    const needsYou = screen.getByRole("region", { name: "Needs you" });
    fireEvent.click(within(needsYou).getByText("Approve me"));
    expect(useAppStore.getState().openTabs).toEqual([{ id: "kv-1", title: "Approve me", type: "task" }]);
    expect(within(screen.getByRole("region", { name: "Running" })).getByText("Busy")).toBeTruthy();
    expect(screen.getByRole("img", { name: "agent running" })).toBeTruthy();
    // Idle starts closed: its row appears once it is opened, and stays open across a restart.
    expect(screen.queryByText("Resting")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Expand Idle" }));
    expect(screen.getByText("Resting")).toBeTruthy();
    expect(window.localStorage.getItem("korvane:nav:idle")).toBe("true");
  });

  it("lists a task whose crashed agent is being retried under Running", () => {
    setTasks(task("kv-7", { title: "Crashed once" }));
    useStageRunStore.getState().setStageExecution("kv-7", {
      taskId: "kv-7",
      stage: "implementation",
      status: "retrying",
      progress: 0,
      startedAt: new Date().toISOString(),
      retryAttempt: 1,
    });
    render(<Sidebar />);
    expect(within(screen.getByRole("region", { name: "Running" })).getByText("Crashed once")).toBeTruthy();
  });

  it("says all is caught up, until a search that matches nothing shows the headers", () => {
    setTasks(task("kv-1", { title: "Docs" }), task("kv-2", { title: "Old", status: "completed" }));
    render(<Sidebar />);
    expect(screen.getByRole("status").textContent).toBe("All caught up");
    fireEvent.change(screen.getByPlaceholderText("Search tasks"), { target: { value: "  nothing " } });
    expect(screen.queryByText("All caught up")).toBeNull();
    expect(screen.getByRole("button", { name: "Collapse Needs you" })).toBeTruthy();
    const archive = screen.getByRole("region", { name: "Archive" });
    expect(within(archive).getByText("0")).toBeTruthy();
  });

  it("lists a stage cut short by the quit and a failed run under Needs you with their reasons, not all caught up", () => {
    setTasks(
      task("kv-1", {
        title: "Cut short",
        stage: "release",
        currentStageStatus: "in_progress",
        stageRunEnd: "ended_with_app",
      }),
      task("kv-2", { title: "Crashed", stage: "scope", currentStageStatus: "in_progress", stageRunEnd: "failed" }),
      task("kv-3", { title: "Waiting", stage: "scope", currentStageStatus: "in_progress" }),
    );
    window.localStorage.setItem("korvane:nav:idle", "true");
    render(<Sidebar />);
    expect(screen.queryByText("All caught up")).toBeNull();
    const needing = screen.getByRole("region", { name: "Needs you" });
    expect(
      within(needing).getByRole("button", { name: /^Cut short task · release · stopped when korvane closed/ }),
    ).toBeTruthy();
    expect(within(needing).getByRole("button", { name: /^Crashed task · scope · agent failed/ })).toBeTruthy();
    expect(
      within(screen.getByRole("region", { name: "Idle" })).getByRole("button", { name: /^Waiting / }),
    ).toBeTruthy();
  });

  it("tells a completed task from a cancelled one in the archive, and names each row with a pause after the title", () => {
    setTasks(
      task("kv-2", { title: "Shipped", status: "completed", updatedAt: "2026-05-01T00:00:00Z" }),
      task("kv-3", { title: "Dropped", status: "cancelled", updatedAt: "2026-05-02T00:00:00Z" }),
      task("kv-4", {
        title: "Sent back",
        status: "cancelled",
        revertedToBacklog: true,
        updatedAt: "2026-05-03T00:00:00Z",
      }),
    );
    window.localStorage.setItem("korvane:nav:archive", "true");
    render(<Sidebar />);
    const archive = screen.getByRole("region", { name: "Archive" });
    const rows = within(archive)
      .getAllByRole("button")
      .filter((row) => row.hasAttribute("data-task-id"));
    expect(
      rows.map((row) => [
        row.dataset.taskId,
        row.dataset.archiveKind ?? null,
        row.querySelector("svg")?.dataset.icon ?? null,
      ]),
    ).toEqual([
      ["kv-4", null, "arrow-l"],
      ["kv-3", "cancelled", "close"],
      ["kv-2", "completed", "check"],
    ]);
    expect(within(archive).getByRole("button", { name: /^Dropped task · cancelled · \d+d$/ })).toBe(rows[1]);
    expect(within(archive).getByRole("button", { name: "Sent back Reverted" })).toBe(rows[0]);
  });

  it("gives a completed task whose merge origin refused no tick in the archive, until a push publishes it", () => {
    const refusedAt = "2026-05-01T00:00:00Z";
    setTasks(
      task("kv-2", {
        title: "Merged here",
        status: "completed",
        updatedAt: refusedAt,
        unpublishedMerge: { baseBranch: "main", at: refusedAt, reason: "! [rejected] main -> main (fetch first)" },
      }),
    );
    window.localStorage.setItem("korvane:nav:archive", "true");
    render(<Sidebar />);
    const archive = screen.getByRole("region", { name: "Archive" });
    const row = within(archive).getByRole("button", { name: /^Merged here task · not published · / });
    expect(row.dataset.archiveKind).toBe("not published");
    expect(row.querySelector("svg")?.dataset.icon).toBe("warning");
    act(() => {
      useSyncStatusStore
        .getState()
        .applyStatus({ commitsAhead: 0, lastPush: { kind: "pushed", at: "2026-05-01T00:05:00Z" } });
    });
    expect(row.dataset.archiveKind).toBe("completed");
    expect(row.querySelector("svg")?.dataset.icon).toBe("check");
  });

  it("ages a running row from its run's start while the agent's calls keep moving the task's update time", () => {
    vi.useFakeTimers({ now: Date.parse("2026-05-01T10:00:00Z") });
    try {
      // No `runningSince` from the back end: the page's record of the run's start is all there is.
      const working = (at: number) =>
        task("kv-3", { title: "Working", stage: "implementation", updatedAt: new Date(at).toISOString() });
      setTasks(working(Date.now()));
      runAgent("kv-3");
      render(<Sidebar />);
      const row = () =>
        within(screen.getByRole("region", { name: "Running" })).getByRole("button", { name: /^Working/ });
      expect(row().textContent).toContain("1m");
      for (let minute = 0; minute < 5; minute++) {
        act(() => vi.advanceTimersByTime(60_000));
        // Each of the agent's calls writes the task, and the list is read again.
        act(() => setTasks(working(Date.now())));
      }
      expect(row().textContent).toContain("5m");
    } finally {
      vi.useRealTimers();
    }
  });

  it("keeps the ages moving with only finished tasks left", () => {
    vi.useFakeTimers({ now: Date.parse("2026-05-01T10:00:00Z") });
    try {
      setTasks(task("kv-2", { title: "Shipped", status: "completed", updatedAt: "2026-05-01T09:59:30Z" }));
      window.localStorage.setItem("korvane:nav:archive", "true");
      render(<Sidebar />);
      const row = () =>
        within(screen.getByRole("region", { name: "Archive" })).getByRole("button", { name: /^Shipped/ });
      expect(row().textContent).toContain("1m");
      act(() => vi.advanceTimersByTime(5 * 60_000));
      expect(row().textContent).toContain("5m");
    } finally {
      vi.useRealTimers();
    }
  });

  it("opens settings from the gear at the first section, whatever an earlier opening asked for", () => {
    render(<Sidebar />);
    const sidebar = screen.getByRole("navigation", { name: "Sidebar" });
    useAppStore.setState({ settingsOpen: false, settingsInitialTarget: { section: "danger", openSyncLog: false } });
    fireEvent.click(within(sidebar).getByRole("button", { name: "Open settings" }));
    expect(useAppStore.getState()).toMatchObject({ settingsOpen: true, settingsInitialTarget: null });
    useAppStore.setState({ settingsOpen: false });
  });

  it("marks the Memory button while a consolidation failure is unresolved, as the memory watcher reports it", async () => {
    let failures: { id: string }[] = [];
    shell.on("get_consolidation_failures", () => failures).on("detect_external_edits", () => []);
    function WatchedSidebar() {
      useMemoryWatcher();
      return <Sidebar />;
    }
    act(() => useAppStore.setState({ projectPath: "/srv/repo" }));
    render(<WatchedSidebar />);
    await shell.quiet();
    const sidebar = screen.getByRole("navigation", { name: "Sidebar" });
    const memoryButton = () => within(sidebar).getByRole("button", { name: /^Open memory/ });
    const dotShown = () => memoryButton().querySelector("span[aria-hidden='true']") !== null;
    expect([memoryButton().getAttribute("aria-label"), dotShown()]).toEqual(["Open memory", false]);

    failures = [{ id: "f1" }];
    act(() => shell.emit("memory:consolidation-failed", null));
    await waitFor(() =>
      expect([memoryButton().getAttribute("aria-label"), dotShown()]).toEqual([
        "Open memory (unresolved consolidation failure)",
        true,
      ]),
    );

    // Dismissing the last failure takes the mark away.
    act(() => useMemoryStore.setState({ failures: [] }));
    expect([memoryButton().getAttribute("aria-label"), dotShown()]).toEqual(["Open memory", false]);
    act(() => useAppStore.setState({ projectPath: null }));
    useMemoryStore.getState().reset();
  });

  it("opens memory, reviews and the Speed panel in their tabs, and New task asks for its dialog", () => {
    render(<Sidebar />);
    const sidebar = screen.getByRole("navigation", { name: "Sidebar" });
    fireEvent.click(within(sidebar).getByRole("button", { name: "Toggle Speed panel" }));
    expect(useAppStore.getState()).toMatchObject({ velocityPanelOpen: true, activeTabId: "speed" });
    fireEvent.click(within(sidebar).getByRole("button", { name: "Open memory" }));
    expect(useAppStore.getState().activeTabId).toBe("memory");
    fireEvent.click(within(sidebar).getByRole("button", { name: "Open reviews" }));
    expect(useAppStore.getState().openTabs.find((tab) => tab.id === "reviews")).toMatchObject({
      title: "Reviews",
      type: "reviews",
    });
    expect(useAppStore.getState().activeTabId).toBe("reviews");
    fireEvent.click(within(sidebar).getByRole("button", { name: "New task" }));
    expect(useAppStore.getState().newTaskRequested).toBe(true);
    useAppStore.getState().clearNewTaskRequest();
    expect(within(sidebar).getByRole("searchbox", { name: "Search tasks" })).toBeTruthy();
  });

  it("offers no chats, builds, backlog or pull-request queue while their views are not built, and each comes back with its switch", () => {
    setTasks(task("kv-1", { title: "Merge me", status: "awaiting_merge" }));
    useChatStore.getState().hydrateFromDisk([{ chatId: "c1", title: "Design talk" }]);
    useBuildStore.getState().hydrateFromDisk([{ buildId: "b1", title: "Nightly build", status: "idle" }]);
    useBacklogStore.setState({ items: { d1: { id: "d1", title: "Someday idea" } } });
    window.localStorage.setItem("korvane:nav:idle", "true");
    const { unmount } = render(<Sidebar />);
    const sidebar = () => screen.getByRole("navigation", { name: "Sidebar" });
    for (const name of ["Chats", "Backlog"]) expect(within(sidebar()).queryByRole("region", { name })).toBeNull();
    for (const text of ["Design talk", "Nightly build", "Someday idea"])
      expect(within(sidebar()).queryByText(text)).toBeNull();
    expect(within(sidebar()).queryByRole("button", { name: "Start a new chat" })).toBeNull();
    expect(within(screen.getByRole("region", { name: "Idle" })).getByText("0")).toBeTruthy();
    // The awaiting-merge tasks stay listed; only the label that would open the queue is gone.
    const pullRequests = screen.getByRole("region", { name: "Pull requests" });
    expect(within(pullRequests).getByText("Merge me")).toBeTruthy();
    expect(within(pullRequests).queryByRole("button", { name: "Open Pull requests" })).toBeNull();
    unmount();

    Object.assign(built, { chat: true, build: true, backlog: true, pullRequests: true });
    render(<Sidebar />);
    expect(within(screen.getByRole("region", { name: "Chats" })).getByText("Design talk")).toBeTruthy();
    expect(within(screen.getByRole("region", { name: "Idle" })).getByText("Nightly build")).toBeTruthy();
    expect(within(screen.getByRole("region", { name: "Backlog" })).getByText("Someday idea")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Open Pull requests" }));
    expect(useAppStore.getState().activeTabId).toBe("pull-requests");
  });

  it("starts a new chat in its own session and tab", async () => {
    built.chat = true;
    render(<Sidebar />);
    expect(screen.getByText("No chats yet")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Start a new chat" }));
    const [chat] = Object.values(useChatStore.getState().chats);
    expect(chat.title).toBe(UNTITLED_CHAT);
    const tab = useAppStore.getState().openTabs[0];
    expect(tab).toMatchObject({ id: chat.chatId, type: "chat", title: UNTITLED_CHAT });
    expect(useSessionStore.getState().sessions[tab.sessionId!]).toMatchObject({ type: "chat", tabId: chat.chatId });
    expect(screen.getByText(UNTITLED_CHAT)).toBeTruthy();
    await waitFor(() => expect(shell.sent("create_chat")).toHaveLength(1));
  });
});

describe("active elsewhere", () => {
  it("lists peers' tasks with their stage and unfinished foreign tasks with their owner, each opening its task", () => {
    setTasks(
      task("kv-1", { title: "Shared work" }),
      task("kv-7", {
        title: "Theirs",
        ownership: "foreign",
        ownerBuilder: { displayName: "Ana" } as TaskSummary["ownerBuilder"],
      }),
    );
    usePeerStore.setState({
      peers: [
        {
          sessionId: "s-1",
          builder: { displayName: "Bo" },
          activeTasks: [
            { taskId: "kv-1", stage: "design" },
            { taskId: "kv-404", stage: "review" },
          ],
        },
      ],
    });
    try {
      render(<Sidebar />);
      fireEvent.click(screen.getByRole("button", { name: "Expand Active elsewhere" }));
      const region = screen.getByRole("region", { name: "Active elsewhere" });
      const rows = within(region)
        .getAllByRole("button")
        .filter((row) => row.hasAttribute("data-task-id"));
      expect(rows.map((row) => [row.dataset.taskId, row.textContent, row.hasAttribute("disabled")])).toEqual([
        ["kv-1", "BOShared work Bo · design", false],
        ["kv-404", "BO(task not in your repo yet) Bo · review", true],
        ["kv-7", "ANTheirs Ana", false],
      ]);
      // The name reads title and detail with a pause between, not run together.
      expect(within(region).getByRole("button", { name: "Shared work Bo · design" })).toBe(rows[0]);
      fireEvent.click(rows[2]!);
      expect(useAppStore.getState().openTabs).toEqual([{ id: "kv-7", title: "Theirs", type: "task" }]);
    } finally {
      usePeerStore.setState({ peers: [] });
    }
  });
});

describe("tabs of tasks that are gone", () => {
  it("are closed once the task list has loaded, and again when it changes", () => {
    useTaskStore.setState({ tasks: {}, hasLoadedOnce: false });
    useAppStore.setState({
      openTabs: [
        { id: "kv-1", title: "Kept", type: "task" },
        { id: "kv-2", title: "Gone", type: "task" },
        { id: "kv-3", title: "Not a task tab", type: "file" },
      ],
      activeTabId: "kv-2",
    });
    render(<Sidebar />);
    expect(useAppStore.getState().openTabs).toHaveLength(3);
    act(() => setTasks(task("kv-1")));
    expect(useAppStore.getState().openTabs.map((t) => t.id)).toEqual(["kv-1", "kv-3"]);
    act(() => setTasks(task("kv-9")));
    expect(useAppStore.getState().openTabs.map((t) => t.id)).toEqual(["kv-3"]);
  });
});

describe("task context menu", () => {
  it.each([
    ["in_progress", "Cancel task", "Cancel task"],
    ["completed", "Create follow-up task", "Create follow-up task"],
  ])("on a task %s, %s opens its dialog", (status, item, dialog) => {
    setTasks(task("kv-4", { title: "Menu task", status }));
    useAppStore.setState({ openTabs: [], activeTabId: null });
    window.localStorage.setItem("korvane:nav:idle", "true");
    window.localStorage.setItem("korvane:nav:archive", "true");
    render(<Sidebar />);
    fireEvent.contextMenu(screen.getByText("Menu task"), { clientX: 40, clientY: 40 });
    fireEvent.click(screen.getByRole("menuitem", { name: item }));
    expect(screen.queryByRole("menu")).toBeNull();
    const opened = screen.getByRole("dialog", { name: dialog });
    expect(within(opened).getByText("Menu task")).toBeTruthy();
  });

  it("a row's tooltip is the page's own, and opening the row's menu puts it away at once", () => {
    vi.useFakeTimers();
    try {
      setTasks(task("kv-6", { title: "A task whose title the row cuts short" }));
      window.localStorage.setItem("korvane:nav:idle", "true");
      render(<Sidebar />);
      const row = screen.getByRole("button", { name: /A task whose title/ });
      // No native tooltip: WebKitGTK keeps that one over the menu until the pointer moves.
      expect(row.getAttribute("title")).toBeNull();
      fireEvent.pointerEnter(row);
      act(() => void vi.advanceTimersByTime(TOOLTIP_DELAY_MS));
      expect(screen.getByRole("tooltip").textContent).toBe("A task whose title the row cuts short");
      fireEvent.contextMenu(row, { clientX: 40, clientY: 40 });
      expect(screen.getByRole("menu")).toBeTruthy();
      expect(screen.queryByRole("tooltip")).toBeNull();
      act(() => void vi.advanceTimersByTime(TOOLTIP_DELAY_MS * 4));
      expect(screen.queryByRole("tooltip")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("reveals a parent that is gone with a toast", () => {
    setTasks(task("kv-5", { title: "Child", followsFrom: "kv-1" }));
    window.localStorage.setItem("korvane:nav:idle", "true");
    render(<Sidebar />);
    fireEvent.contextMenu(screen.getByText("Child"));
    fireEvent.click(screen.getByRole("menuitem", { name: "Reveal Parent" }));
    expect(useToastStore.getState().toasts.map((t) => [t.message, t.variant])).toEqual([
      ["Parent task no longer exists.", "error"],
    ]);
    expect(useAppStore.getState().revealTaskId).toBeNull();
  });
});

describe("chat menu", () => {
  it("stops a live chat's session, and removing it also drops the record and closes its tab", async () => {
    shell.on("abort_stage", () => {
      throw new Error("Session not found");
    });
    shell.on("remove_chat", () => null).on("set_chat_session", () => null);
    useChatStore.getState().hydrateFromDisk([{ chatId: "c1", title: "Design talk", lastSessionId: "old" }]);
    useChatStore.getState().attachSession("c1", "live-1");
    useAppStore.getState().openTab({ id: "c1", title: "Design talk", type: "chat" });
    built.chat = true;
    render(<Sidebar />);
    fireEvent.contextMenu(screen.getByText("Design talk"));
    expect(screen.getAllByRole("menuitem").map((item) => item.textContent)).toEqual(["Stop session", "Remove chat"]);
    fireEvent.click(screen.getByRole("menuitem", { name: "Remove chat (destructive)" }));
    await waitFor(() => expect(shell.sent("abort_stage").map((p) => p.args)).toEqual([{ sessionId: "live-1" }]));
    expect(useChatStore.getState().chats.c1).toBeUndefined();
    expect(useAppStore.getState().openTabs).toEqual([]);
    expect(screen.getByText("No chats yet")).toBeTruthy();
  });
});

describe("revealing a task", () => {
  it("opens the closed Archive, opens the tab and highlights the row rendered after it", async () => {
    setTasks(task("kv-6", { title: "Shipped", status: "completed" }));
    render(<Sidebar />);
    expect(screen.queryByText("Shipped")).toBeNull();
    act(() => useAppStore.getState().revealTask("kv-6"));
    const row = await screen.findByText("Shipped");
    await waitFor(() => expect(row.closest("[data-task-id]")!.getAttribute("data-revealed")).toBe("true"));
    expect(window.localStorage.getItem("korvane:nav:archive")).toBe("true");
    expect(useAppStore.getState()).toMatchObject({ activeTabId: "kv-6", revealTaskId: null });
  });

  it("brings a row far outside a long section's window into the page and highlights it", async () => {
    // Rows get a height, so the long Idle list renders only the rows near the top of the window.
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.tagName === "BUTTON" ? 40 : 0;
    });
    vi.spyOn(window, "scrollTo").mockImplementation(() => {});
    window.localStorage.setItem("korvane:nav:idle", "true");
    setTasks(...Array.from({ length: 300 }, (_, i) => task(`kv-${i + 1}`, { title: `Idle ${i + 1}` })));
    render(<Sidebar />);
    const rows = () => document.querySelectorAll('[data-section="idle"]').length;
    expect(rows()).toBeLessThan(100);
    // Sorted highest number first, the oldest task is the list's last row.
    expect(screen.queryByText("Idle 1")).toBeNull();
    act(() => useAppStore.getState().revealTask("kv-1"));
    const row = await screen.findByText("Idle 1");
    await waitFor(() => expect(row.closest("[data-task-id]")!.getAttribute("data-revealed")).toBe("true"));
    expect(rows()).toBeLessThan(100);
  });
});

describe("collapsed rail", () => {
  it("shows a section's rows in a flyout that closes when a row is chosen, on Escape and on the glyph", () => {
    setTasks(task("kv-7", { title: "Agent at work" }), task("kv-8", { title: "Asleep" }));
    runAgent("kv-7");
    useAppStore.setState({ sidebarCollapsed: true });
    render(<Sidebar />);
    const running = screen.getByRole("button", { name: "Running (1)" });
    fireEvent.click(running);
    const flyout = screen.getByRole("dialog", { name: "Running" });
    expect(within(flyout).getByRole("img", { name: "agent running" })).toBeTruthy();
    fireEvent.click(within(flyout).getByText("Agent at work"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(useAppStore.getState().activeTabId).toBe("kv-7");

    fireEvent.click(screen.getByRole("button", { name: "Idle (1)" }));
    expect(within(screen.getByRole("dialog", { name: "Idle" })).getByText("Asleep")).toBeTruthy();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Needs you (0)" }));
    expect(within(screen.getByRole("dialog", { name: "Needs you" })).getByText("All caught up")).toBeTruthy();
    fireEvent.mouseDown(screen.getByRole("button", { name: "Needs you (0)" }));
    fireEvent.click(screen.getByRole("button", { name: "Needs you (0)" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("shows no Chats or Drafts glyph while their views are not built, and both with their switches on", () => {
    useAppStore.setState({ sidebarCollapsed: true });
    const { unmount } = render(<Sidebar />);
    for (const name of ["Needs you (0)", "Running (0)", "Idle (0)", "Archive (0)"])
      expect(screen.getByRole("button", { name })).toBeTruthy();
    for (const name of ["Chats (0)", "Drafts (0)"]) expect(screen.queryByRole("button", { name })).toBeNull();
    unmount();
    Object.assign(built, { chat: true, backlog: true });
    render(<Sidebar />);
    fireEvent.click(screen.getByRole("button", { name: "Drafts (0)" }));
    expect(useAppStore.getState().activeTabId).toBe("backlog");
    fireEvent.click(screen.getByRole("button", { name: "Chats (0)" }));
    expect(within(screen.getByRole("dialog", { name: "Chats" })).getByText("No chats yet")).toBeTruthy();
  });

  it("expands the sidebar onto an open Archive", () => {
    setTasks(task("kv-9", { title: "Done long ago", status: "completed" }));
    useAppStore.setState({ sidebarCollapsed: true });
    render(<Sidebar />);
    fireEvent.click(screen.getByRole("button", { name: "Archive (1)" }));
    expect(useAppStore.getState().sidebarCollapsed).toBe(false);
    expect(screen.getByText("Done long ago")).toBeTruthy();
  });
});

describe("stored section states", () => {
  it.each([
    ["needs-you", null, true],
    ["needs-you", "false", false],
    ["idle", null, false],
    ["idle", "true", true],
    ["archive", "yes", false],
    ["chats", null, true],
    ["active-elsewhere", null, false],
  ] as [StoredSection, string | null, boolean][])("%s with %j stored starts open: %s", (section, stored, open) => {
    if (stored !== null) window.localStorage.setItem(SECTION_STATES[section].key, stored);
    expect(storedSectionOpen(section)).toBe(open);
  });

  it("falls back to the defaults when storage fails", () => {
    const read = vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    try {
      expect([storedSectionOpen("needs-you"), storedSectionOpen("idle"), storedSectionOpen("backlog")]).toEqual([
        true,
        false,
        true,
      ]);
    } finally {
      read.mockRestore();
    }
  });
});

// The tab and sidebar operations of the application store, with the stores they clean up.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { parseSidebarWidth, SIDEBAR_WIDTH_KEY, SPEED_TAB_ID, useAppStore, type Tab } from "./appStore";
import { useSessionStore } from "./sessionStore";
import { useStageRunStore, type StageRunStatus } from "./stageRunStore";
import { useTaskViewStore } from "./taskViewStore";

const tab = (id: string, fields: Partial<Tab> = {}): Tab => ({ id, title: id.toUpperCase(), type: "task", ...fields });
const ids = () => useAppStore.getState().openTabs.map((t) => t.id);
const app = () => useAppStore.getState();

beforeEach(() => {
  useAppStore.setState({
    openTabs: [],
    activeTabId: null,
    velocityPanelOpen: false,
    sidebarCollapsed: false,
    filesOpen: false,
    revealPath: null,
  });
  useSessionStore.getState().reset();
  useStageRunStore.getState().reset();
});
afterEach(() => window.localStorage.clear());

describe("opening and activating tabs", () => {
  it("keeps an open tab's place and record and tells the session store what the active tab shows", () => {
    app().openTab(tab("a", { sessionId: "s-a" }));
    app().openTab(tab("b"));
    app().openTab(tab("a", { title: "Renamed", sessionId: "s-other" }));
    expect(ids()).toEqual(["a", "b"]);
    expect(app().openTabs[0]).toEqual(tab("a", { sessionId: "s-a" }));
    expect(app().activeTabId).toBe("a");
    expect(useSessionStore.getState().activeTabSessionId).toBe("s-a");
    app().setActiveTab("b");
    expect(useSessionStore.getState().activeTabSessionId).toBeNull();
  });

  it("opens the fixed tabs with their titles and no session", () => {
    app().openTab(tab("a", { sessionId: "s-a" }));
    app().openMemory();
    expect(useSessionStore.getState().activeTabSessionId).toBeNull();
    app().openReviews();
    app().openChangelog();
    expect(
      app()
        .openTabs.slice(1)
        .map((t) => [t.id, t.title, t.type]),
    ).toEqual([
      ["memory", "Memory", "memory"],
      ["reviews", "Reviews", "reviews"],
      ["changelog", "Changelog", "changelog"],
    ]);
  });
});

describe("closing tabs", () => {
  it.each([
    ["the active middle tab: its right neighbour", "b", "b", "c"],
    ["the active last tab: the new last tab", "c", "c", "b"],
    ["an inactive tab: the active one stays", "a", "c", "c"],
    ["the only tab left of one: none", "only", "only", null],
  ])("closing %s", (_case, closed, active, expected) => {
    const tabs = closed === "only" ? [tab("only")] : [tab("a"), tab("b"), tab("c")];
    useAppStore.setState({ openTabs: tabs, activeTabId: active });
    app().closeTab(closed);
    expect(app().activeTabId).toBe(expected);
    expect(ids()).not.toContain(closed);
  });

  it("lets go of the tab's session and shows the new active tab's", () => {
    const store = useSessionStore.getState();
    const chatSession = store.createSession("chat", "c1");
    const other = store.createSession("chat", "c2");
    app().openTab(tab("c1", { type: "chat", sessionId: chatSession }));
    app().openTab(tab("c2", { type: "chat", sessionId: other }));
    app().setActiveTab("c1");
    app().closeTab("c1");
    expect(useSessionStore.getState().sessions[chatSession]).toBeUndefined();
    expect(useSessionStore.getState().sessions[other]).toBeDefined();
    expect(useSessionStore.getState().activeTabSessionId).toBe(other);
  });

  const runWith = (taskId: string, status: StageRunStatus | null) => {
    const hub = useStageRunStore.getState();
    if (status)
      hub.setStageExecution(taskId, {
        taskId,
        stage: "implementation",
        status,
        progress: 0,
        startedAt: "2026-01-01T00:00:00Z",
      });
    hub.setPtySession(taskId, `pty-${taskId}`);
    hub.appendPtyOutput(taskId, "output");
    hub.appendSessionOutput(`pty-${taskId}`, "output");
    useTaskViewStore.getState().setViewingStage(taskId, "scope");
  };

  it.each([
    [null, false],
    ["completed", false],
    ["failed", false],
    ["aborted", false],
    ["running", true],
    ["retrying", true],
  ] as const)("a task tab whose stage run is %s keeps its terminal: %s", (status, kept) => {
    runWith("kv-1", status);
    app().openTab(tab("kv-1"));
    app().closeTab("kv-1");
    const hub = useStageRunStore.getState();
    expect(hub.getPtySession("kv-1") !== undefined).toBe(kept);
    expect(hub.getPtyBuffer("kv-1") !== undefined).toBe(kept);
    expect(hub.getSessionBuffer("pty-kv-1") !== undefined).toBe(kept);
    expect(useTaskViewStore.getState().viewingStages["kv-1"]).toBeUndefined();
  });

  it("leaves the terminals alone when a tab of another type shares an id", () => {
    runWith("kv-2", "completed");
    app().openTab(tab("kv-2", { type: "file" }));
    app().closeTab("kv-2");
    expect(useStageRunStore.getState().getPtySession("kv-2")).toBe("pty-kv-2");
  });
});

describe("reordering tabs", () => {
  it.each([
    [0, 2, ["b", "c", "a"]],
    [2, 0, ["c", "a", "b"]],
    [1, 1, ["a", "b", "c"]],
    [-1, 1, ["a", "b", "c"]],
    [0, 3, ["a", "b", "c"]],
    [0.5, 1, ["a", "b", "c"]],
  ])("moving %s to %s gives %j", (from, to, order) => {
    useAppStore.setState({ openTabs: [tab("a"), tab("b"), tab("c")], activeTabId: "a" });
    const before = app().openTabs;
    app().reorderTabs(from, to);
    expect(ids()).toEqual(order);
    if (order.join() === "a,b,c") expect(app().openTabs).toBe(before);
  });
});

describe("the Speed tab", () => {
  it("toggles open, focuses when shown elsewhere, and clears its flag however it closes", () => {
    app().toggleVelocityPanel();
    expect(app()).toMatchObject({ velocityPanelOpen: true, activeTabId: SPEED_TAB_ID });
    app().openTab(tab("a"));
    app().toggleVelocityPanel();
    expect(app()).toMatchObject({ velocityPanelOpen: true, activeTabId: SPEED_TAB_ID });
    expect(ids()).toEqual([SPEED_TAB_ID, "a"]);
    app().toggleVelocityPanel();
    expect(app().velocityPanelOpen).toBe(false);
    expect(ids()).toEqual(["a"]);
    app().openVelocityPanel();
    app().closeTab(SPEED_TAB_ID);
    expect(app().velocityPanelOpen).toBe(false);
  });
});

describe("sidebar state", () => {
  it.each([
    [null, 220],
    ["300", 300],
    [" 400 ", 400],
    ["500", 220],
    ["219", 220],
    ["wide", 220],
    ["300.5", 220],
  ])("a stored width %j starts as %i", (stored, width) => {
    expect(parseSidebarWidth(stored)).toBe(width);
  });

  it("reads the stored width when the store starts", async () => {
    window.localStorage.setItem(SIDEBAR_WIDTH_KEY, "500");
    vi.resetModules();
    const fresh = await import("./appStore");
    expect(fresh.useAppStore.getState().sidebarWidth).toBe(220);
  });

  it.each([
    [100, 220],
    [310.6, 311],
    [999, 400],
  ])("setting the width to %s stores %i", (width, stored) => {
    app().setSidebarWidth(width);
    expect(app().sidebarWidth).toBe(stored);
    expect(window.localStorage.getItem(SIDEBAR_WIDTH_KEY)).toBe(String(stored));
  });

  it("reveals a task's folder and a file in an expanded sidebar", () => {
    useAppStore.setState({ sidebarCollapsed: true, settingsOpen: true });
    app().revealInFiles("kv-7");
    expect(app()).toMatchObject({ filesOpen: true, sidebarCollapsed: false, revealPath: ".korvane/tasks/kv-7" });
    useAppStore.setState({ sidebarCollapsed: true, filesOpen: false });
    app().openFileInKorvane("src/main.cpp", "main.cpp");
    expect(app()).toMatchObject({
      settingsOpen: false,
      filesOpen: true,
      sidebarCollapsed: false,
      revealPath: "src/main.cpp",
      activeTabId: "src/main.cpp",
    });
    expect(app().openTabs.at(-1)).toEqual({ id: "src/main.cpp", title: "main.cpp", type: "file" });
    expect(window.localStorage.getItem("korvane:sidebarCollapsed")).toBe("false");
  });
});

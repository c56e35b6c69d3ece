// The application root through the real stores and the fake shell: routing after a
// project opens, the folder picker and recent projects, and the per-project resets.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readActivationFunnel } from "../autonomy/activation";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import { useBacklogStore } from "../stores/backlogStore";
import { useChatStore } from "../stores/chatStore";
import { useConsolidationRunStore } from "../stores/consolidationRunStore";
import { NOT_STARTED, useDesignExtractionStore, useOpsRulesExtractionStore } from "../stores/extractionStatusStores";
import { useMemoryStore } from "../stores/memoryStore";
import { usePeerStore } from "../stores/presenceStore";
import { useStageRunStore } from "../stores/stageRunStore";
import { useTaskStore } from "../stores/taskStore";
import { useTaskSuggestionsStore } from "../stores/taskSuggestionsStore";
import { useToastStore } from "../stores/toastStore";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { App } from "./App";
import { DESIGN_ARTIFACTS_MISSING } from "./projectStores";
import { ONBOARDING_PENDING_PREFIX } from "./projectPaths";
import { REPOSITORY_SCAN_EVENT, useRepositoryScanStore } from "./repositoryScan";

let shell: FakeShell;

function projectShell(projects: Record<string, boolean>): FakeShell {
  const opened = (args: Record<string, unknown>) => {
    const path = String(args.path);
    return path in projects ? { path, hasKorvane: projects[path] } : new CommandFailure(`Not a git repository: ${path}`);
  };
  return shell
    .on("open_project", opened)
    .on("switch_project", opened)
    .on("list_tasks", () => [{ id: "t1", title: "Greet", stage: "scope" }])
    .on("list_backlog_items", () => [])
    .on("list_chats", () => [])
    .on("list_builds", () => [])
    .on("get_extraction_status", () => ({ status: "completed" }))
    .on("get_profile_extraction_status", () => ({ status: "completed" }))
    .on("get_ops_rules_extraction_status", () => ({ status: "completed" }))
    .on("get_builder_identity", () => ({ source: "device-id", displayName: "Local builder" }))
    .on("get_mcp_consent_status", () => ({ status: "granted" }))
    .on("get_sync_status", () => ({}))
    .on("get_consolidation_failures", () => [])
    .on("detect_external_edits", () => [])
    .on("get_recent_projects", () => [])
    .on("list_pty_sessions", () => [])
    .on("list_context_readings", () => ({}))
    .on("plugin:window|is_focused", () => true)
    .on("plugin:window|set_title", () => null)
    .on("telemetry_track", () => null);
}

async function mount(initialPath: string | null): Promise<void> {
  shell.on("get_initial_path", () => initialPath);
  render(<App />);
  await act(() => shell.settle());
}

const settle = () => act(() => shell.settle());
const view = () => useAppStore.getState().view;

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "log").mockImplementation(() => {});
});

afterEach(async () => {
  cleanup();
  await shell.settle();
  FakeShell.uninstall();
  localStorage.clear();
  useAppStore.getState().resetForProjectSwitch();
  useTaskStore.getState().reset();
  useStageRunStore.getState().reset();
  useMemoryStore.getState().reset();
  usePeerStore.getState().setPeers([]);
  useTaskSuggestionsStore.getState().reset();
  useOpsRulesExtractionStore.getState().reset();
  useDesignExtractionStore.getState().reset();
  useToastStore.setState({ toasts: [] });
  useRepositoryScanStore.setState({ scans: {} });
  vi.restoreAllMocks();
});

describe("routing after the start-up project opens", () => {
  it.each([
    ["without its project folder goes to set-up", false, false, "setting-up"],
    ["without its project folder goes to set-up, marker or not", false, true, "setting-up"],
    ["with its folder and a pending onboarding goes to set-up", true, true, "setting-up"],
    ["with its folder and onboarding done goes to the main view", true, false, "main"],
  ])("a repository %s", async (_case, hasKorvane, pending, expected) => {
    projectShell({ "/srv/repo/": hasKorvane });
    // The marker is stored without trailing slashes, whatever path opened the project.
    if (pending) localStorage.setItem(`${ONBOARDING_PENDING_PREFIX}/srv/repo`, "1");
    await mount("/srv/repo/");
    expect(view()).toBe(expected);
    expect(screen.getByTestId(`view-${expected}`)).toBeTruthy();
    expect(useAppStore.getState()).toMatchObject({ projectPath: "/srv/repo/", openingPath: null, repoInfo: { hasKorvane } });
    expect(localStorage.getItem("korvane:lastProjectPath")).toBe("/srv/repo/");
    // Only the main view loads the project's data.
    expect(shell.sent("list_tasks").length).toBe(expected === "main" ? 1 : 0);
  });

  it("loads the main view's data and the set-up statuses before showing it, and tells of missing design artifacts", async () => {
    projectShell({ "/srv/repo": true }).on("get_extraction_status", () => ({ status: "not_started" }));
    shell.on("list_chats", () => [{ chatId: "c1", title: "Chat: Ideas" }]).on("list_builds", () => new CommandFailure("disk"));
    await mount("/srv/repo");
    expect(view()).toBe("main");
    expect(Object.keys(useTaskStore.getState().tasks)).toEqual(["t1"]);
    expect(useChatStore.getState().chats.c1).toMatchObject({ title: "Chat: Ideas", pendingResume: false, insights: [] });
    expect(console.error).toHaveBeenCalledWith("[builds] hydrate failed", "disk");
    expect(useToastStore.getState().toasts.map((t) => [t.message, t.variant])).toEqual([[DESIGN_ARTIFACTS_MISSING, "info"]]);
    for (const cmd of ["get_profile_extraction_status", "get_ops_rules_extraction_status", "get_sync_status", "get_mcp_consent_status"])
      expect(shell.sent(cmd).length).toBe(1);
  });

  it.each([
    ["no start-up path", null],
    ["a start-up path that does not open", "/srv/missing"],
  ])("%s shows the open-project view", async (_case, path) => {
    projectShell({});
    await mount(path);
    expect(view()).toBe("open-project");
    expect(screen.getByRole("button", { name: "Open repository" })).toBeTruthy();
    expect(useAppStore.getState().openingPath).toBeNull();
  });
});

describe("switching projects from the menu", () => {
  async function openMain(): Promise<void> {
    projectShell({ "/srv/repo": true, "/srv/other": true });
    await mount("/srv/repo");
    expect(view()).toBe("main");
  }

  it("opens one folder picker at a time and ignores the folder already open, trailing slash or not", async () => {
    await openMain();
    for (const answer of ["/srv/repo/", null, "/srv/repo"]) {
      shell.on("plugin:dialog|open", () => answer);
      act(() => {
        shell.emit("menu:open-project", null);
        shell.emit("menu:open-project", null);
      });
      await settle();
    }
    expect(shell.sent("plugin:dialog|open").map((p) => p.args)).toEqual(
      Array(3).fill({ options: { directory: true, multiple: false, title: "Select repository folder" } }),
    );
    expect(shell.sent("switch_project")).toEqual([]);
    expect(useAppStore.getState()).toMatchObject({ view: "main", projectPath: "/srv/repo" });
  });

  it("switches to the chosen folder, clearing the per-project stores and keeping the window's", async () => {
    await openMain();
    act(() => {
      useAppStore.getState().openTab({ id: "t1", title: "Greet", type: "task" });
      useStageRunStore.getState().setPtySession("t1", "s1");
      useBacklogStore.getState().setItem({ id: "b1" });
      useConsolidationRunStore.getState().setRunning("t1", "s2");
      useOpsRulesExtractionStore.getState().setStatus({ ...NOT_STARTED, status: "running" });
      useTaskSuggestionsStore.getState().setRunning();
      usePeerStore.getState().setPeers([{ sessionId: "p1", builder: {}, activeTasks: [] }]);
      useMemoryStore.setState({ failures: [{ id: "f1" }] });
    });
    shell.on("list_tasks", () => []).on("get_consolidation_failures", () => new CommandFailure("busy"));
    shell.on("plugin:dialog|open", () => "/srv/other");
    act(() => shell.emit("menu:open-project", null));
    await waitFor(() => expect(useAppStore.getState().projectPath).toBe("/srv/other"));
    await settle();
    expect(shell.sent("switch_project").map((p) => p.args)).toEqual([{ path: "/srv/other" }]);
    expect(useAppStore.getState()).toMatchObject({ view: "main", projectPath: "/srv/other", openTabs: [], activeTabId: null, openingPath: null });
    expect(useTaskStore.getState().tasks).toEqual({});
    expect(useStageRunStore.getState().ptySessions).toEqual({});
    expect(useBacklogStore.getState().items).toEqual({});
    expect(useConsolidationRunStore.getState().isRunning).toBe(false);
    expect(useOpsRulesExtractionStore.getState().status).toEqual(NOT_STARTED);
    // The window's own stores keep their state.
    expect(useTaskSuggestionsStore.getState().status).toBe("running");
    expect(usePeerStore.getState().peers.map((p) => p.sessionId)).toEqual(["p1"]);
    expect(useMemoryStore.getState().failures).toEqual([{ id: "f1" }]);
  });

  it("a failed switch leaves no project open and says which folder failed", async () => {
    await openMain();
    shell.on("plugin:dialog|open", () => "/srv/broken/");
    act(() => shell.emit("menu:open-project", null));
    await waitFor(() => expect(view()).toBe("open-project"));
    expect(useAppStore.getState()).toMatchObject({ view: "open-project", projectPath: null, openingPath: null });
    expect(useToastStore.getState().toasts.map((t) => [t.message, t.variant])).toEqual([
      ['Could not open "broken": Not a git repository: /srv/broken/', "error"],
    ]);
  });

  it("a recent project that fails to open alerts and returns to the view and project as they were", async () => {
    await openMain();
    const alerts: string[] = [];
    vi.spyOn(window, "alert").mockImplementation((text) => alerts.push(String(text)));
    act(() => useAppStore.getState().openTab({ id: "t1", title: "Greet", type: "task" }));
    act(() => shell.emit("menu:open-recent", "/srv/gone"));
    await settle();
    expect(alerts).toEqual(['Could not open "gone":\nNot a git repository: /srv/gone']);
    expect(useAppStore.getState()).toMatchObject({ view: "main", projectPath: "/srv/repo", openingPath: null });
    expect(useAppStore.getState().openTabs.map((t) => t.id)).toEqual(["t1"]);

    act(() => shell.emit("menu:open-recent", "/srv/other"));
    await settle();
    expect(useAppStore.getState()).toMatchObject({ view: "main", projectPath: "/srv/other", openTabs: [] });
  });

  it("the loading view names the folder being opened", async () => {
    projectShell({ "/srv/repo": true });
    shell.on("get_initial_path", () => "/srv/repo/").on("open_project", () => new Promise(() => {}));
    shell.autoReply = false;
    render(<App />);
    act(() => useAppStore.getState().setOpeningPath("/srv/repo/"));
    expect(screen.getByTestId("view-loading").textContent).toContain("Opening repo…");
    act(() => useAppStore.getState().setOpeningPath(null));
    expect(screen.getByTestId("view-loading").textContent).toContain("Switching project");
    expect(screen.getByRole("img", { name: "korvane>" })).toBeTruthy();
  });
});

describe("the set-up and first-task stand-ins", () => {
  it("sets korvane up in the repository, continues to the first task and on to the task list", async () => {
    projectShell({ "/srv/repo": false }).on("init_korvane", () => null).on("list_tasks", () => []);
    await mount("/srv/repo");
    act(() => screen.getByRole("button", { name: "Set up korvane in this repository" }).click());
    await settle();
    expect(shell.sent("init_korvane").map((p) => p.args)).toEqual([{ path: "/srv/repo" }]);
    expect(localStorage.getItem(`${ONBOARDING_PENDING_PREFIX}/srv/repo`)).toBe("1");
    act(() => screen.getByRole("button", { name: "Continue" }).click());
    await settle();
    expect(localStorage.getItem(`${ONBOARDING_PENDING_PREFIX}/srv/repo`)).toBeNull();
    expect(view()).toBe("first-task");
    // The view offers the new-task dialog; going on without a task stays possible.
    expect(screen.getByRole("button", { name: "Create your first task" })).toBeTruthy();
    act(() => screen.getByRole("button", { name: "Go to tasks" }).click());
    await settle();
    expect(view()).toBe("main");
  });

  it("follows the task created from the first-task view as the builder's first task", async () => {
    const created = { id: "first-1", title: "Greet", status: "active", stage: "scope" };
    projectShell({ "/srv/repo": false })
      .on("init_korvane", () => null)
      .on("list_tasks", () => [])
      .on("create_task", () => created)
      .on("set_stage_models", () => created)
      .on("set_gate_policies", () => created)
      .on("start_stage_agent", () => ({ sessionId: "s1" }))
      .on("list_repo_branches", () => ["main"])
      .on("read_config", () => ({}))
      .on("get_repo_head_branch", () => "main");
    await mount("/srv/repo");
    act(() => screen.getByRole("button", { name: "Set up korvane in this repository" }).click());
    await settle();
    act(() => screen.getByRole("button", { name: "Continue" }).click());
    await settle();
    act(() => screen.getByRole("button", { name: "Create your first task" }).click());
    await settle();
    fireEvent.change(screen.getByRole("textbox", { name: "What do you want to build?" }), { target: { value: "Greet the builder" } });
    act(() => screen.getByRole("button", { name: "Create" }).click());
    await waitFor(() => expect(view()).toBe("main"));
    expect(readActivationFunnel()).toEqual({ taskId: "first-1", milestones: [] });
  });

  it("shows the repository scan that runs on after set-up, and tells its end once the builder has moved on", async () => {
    projectShell({ "/srv/repo": false, "/srv/shop": false }).on("init_korvane", () => null).on("list_tasks", () => []);
    await mount("/srv/repo");
    act(() => screen.getByRole("button", { name: "Set up korvane in this repository" }).click());
    await settle();
    const scan = (path: string, status: string, error: string | null = null) => {
      act(() => shell.emit(REPOSITORY_SCAN_EVENT, { path, status, error }));
      return settle();
    };
    const toasts = () => useToastStore.getState().toasts.map((t) => [t.message, t.variant]);
    // Another folder's scan is not this view's.
    await scan("/srv/shop", "running");
    expect(screen.queryByRole("status")).toBeNull();
    await scan("/srv/repo", "running");
    expect(screen.getByRole("status").textContent).toContain("Reading the repository in the background");
    expect(screen.getByRole("button", { name: "Continue" })).toBeTruthy();
    await scan("/srv/repo", "completed");
    expect(screen.getByRole("status").textContent).toBe("Repository read");
    expect(toasts()).toEqual([]);

    act(() => screen.getByRole("button", { name: "Continue" }).click());
    await settle();
    expect(view()).toBe("first-task");
    await scan("/srv/shop", "completed");
    await scan("/srv/shop/", "failed", "Failed to write project.md: Permission denied");
    expect(toasts()).toEqual([
      ['Finished reading the repository "shop"', "success"],
      ['Could not read the repository "shop": Failed to write project.md: Permission denied', "error"],
    ]);
  });

  it("a scan that fails while the set-up view shows it says why, there and in a toast", async () => {
    projectShell({ "/srv/repo": false }).on("init_korvane", () => null);
    await mount("/srv/repo");
    act(() => screen.getByRole("button", { name: "Set up korvane in this repository" }).click());
    await settle();
    act(() => shell.emit(REPOSITORY_SCAN_EVENT, { path: "/srv/repo/", status: "failed", error: "Failed to write scanner results to config.yaml: disk full" }));
    await settle();
    expect(within(screen.getByTestId("view-setting-up")).getByRole("alert").textContent).toBe("Could not read the repository: Failed to write scanner results to config.yaml: disk full");
    expect(useToastStore.getState().toasts.map((t) => t.variant)).toEqual(["error"]);
  });

  it("changing repository clears the project and the suggestions but keeps the operational rules", async () => {
    projectShell({ "/srv/repo": false });
    await mount("/srv/repo");
    act(() => {
      useTaskSuggestionsStore.getState().setRunning();
      useOpsRulesExtractionStore.getState().setStatus({ ...NOT_STARTED, status: "completed" });
    });
    act(() => screen.getByRole("button", { name: "Change repository" }).click());
    expect(useAppStore.getState()).toMatchObject({ view: "open-project", projectPath: null, repoInfo: null });
    expect(useTaskSuggestionsStore.getState().status).toBe("idle");
    expect(useOpsRulesExtractionStore.getState().status.status).toBe("completed");
  });
});

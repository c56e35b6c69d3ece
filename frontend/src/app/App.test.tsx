// The application root through the real stores and the fake shell: routing after a
// project opens, the folder picker and recent projects, the per-project resets, the
// open-project view, the onboarding of a fresh repository and the dialogs over the views.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import { useBacklogStore } from "../stores/backlogStore";
import { useChatStore } from "../stores/chatStore";
import { useConsolidationRunStore } from "../stores/consolidationRunStore";
import {
  NOT_STARTED,
  useDesignExtractionStore,
  useOpsRulesExtractionStore,
  useProfileExtractionStore,
} from "../stores/extractionStatusStores";
import { useMemoryStore } from "../stores/memoryStore";
import { usePeerStore } from "../stores/presenceStore";
import { usePullRequestQueueStore } from "../stores/pullRequestQueueStore";
import { useStageRunStore } from "../stores/stageRunStore";
import { useTaskStore } from "../stores/taskStore";
import { useTaskSuggestionsStore } from "../stores/taskSuggestionsStore";
import { useToastStore } from "../stores/toastStore";
import { CommandFailure, FakeShell, type Posted } from "../test/fakeShell";
import { App } from "./App";
import { DESIGN_ARTIFACTS_MISSING } from "../onboarding/projectStores";
import { ONBOARDING_PENDING_PREFIX } from "../stores/projectPaths";
import { useOpenProjectStore } from "../onboarding/openProjectStore";
import { useSetupCompleteStore } from "../onboarding/setupCompleteStore";
import { REPOSITORY_SCAN_EVENT } from "./repositoryScan";

let shell: FakeShell;

function projectShell(projects: Record<string, boolean>): FakeShell {
  const opened = (args: Record<string, unknown>) => {
    const path = String(args.path);
    return path in projects
      ? { path, hasKorvane: projects[path] }
      : new CommandFailure(`Not a git repository: ${path}`);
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
  // The start-up opens its project, or fails to, and routes the window, one answer after another;
  // the view it routes to then makes its own loads (recent projects, the consent check, the set-up's
  // checks). The shell is quiet once all of them are answered.
  await shell.quiet();
  expect(useAppStore.getState().openingPath).toBeNull();
}

async function continueToKorvane(): Promise<void> {
  const view = await screen.findByTestId("view-setting-up");
  const button = await within(view).findByRole("button", { name: "Continue to korvane" });
  act(() => button.click());
}
const view = () => useAppStore.getState().view;

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "log").mockImplementation(() => {});
});

afterEach(async () => {
  cleanup();
  await shell.drain();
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
  useProfileExtractionStore.getState().reset();
  usePullRequestQueueStore.getState().reset();
  useSetupCompleteStore.getState().setDismissed(true);
  useOpenProjectStore.setState({ opening: false, error: null });
  useToastStore.setState({ toasts: [] });
  vi.restoreAllMocks();
});

describe("routing after the start-up project opens", () => {
  it.each([
    ["without its project folder goes to set-up", false, false, "setting-up"],
    ["without its project folder goes to set-up, marker or not", false, true, "setting-up"],
    ["with its folder and a pending onboarding goes to set-up", true, true, "setting-up"],
    ["with its folder and onboarding done goes to the main view", true, false, "main"],
    ["with its folder and the first task not made goes to the first-task view", true, "first-task", "first-task"],
    ["without its project folder goes to set-up, whatever step was marked", false, "first-task", "setting-up"],
  ])("a repository %s", async (_case, hasKorvane, pending, expected) => {
    projectShell({ "/srv/repo/": hasKorvane });
    // The marker is stored without trailing slashes, whatever path opened the project.
    if (pending) localStorage.setItem(`${ONBOARDING_PENDING_PREFIX}/srv/repo`, pending === true ? "1" : pending);
    await mount("/srv/repo/");
    expect(view()).toBe(expected);
    expect(screen.getByTestId(`view-${expected}`)).toBeTruthy();
    expect(useAppStore.getState()).toMatchObject({
      projectPath: "/srv/repo/",
      openingPath: null,
      repoInfo: { hasKorvane },
    });
    expect(localStorage.getItem("korvane:lastProjectPath")).toBe("/srv/repo/");
    // Only the main view and the first-task view, which ends on it, load the project's data.
    expect(shell.sent("list_tasks").length).toBe(expected === "setting-up" ? 0 : 1);
  });

  it("loads the main view's data and the set-up statuses before showing it, and tells of missing design artifacts", async () => {
    projectShell({ "/srv/repo": true }).on("get_extraction_status", () => ({ status: "not_started" }));
    shell
      .on("list_chats", () => [{ chatId: "c1", title: "Chat: Ideas" }])
      .on("list_builds", () => new CommandFailure("disk"));
    await mount("/srv/repo");
    expect(view()).toBe("main");
    expect(Object.keys(useTaskStore.getState().tasks)).toEqual(["t1"]);
    expect(useChatStore.getState().chats.c1).toMatchObject({
      title: "Chat: Ideas",
      pendingResume: false,
      insights: [],
    });
    expect(console.error).toHaveBeenCalledWith("[builds] hydrate failed", "disk");
    expect(useToastStore.getState().toasts.map((t) => [t.message, t.variant])).toEqual([
      [DESIGN_ARTIFACTS_MISSING, "info"],
    ]);
    for (const cmd of [
      "get_profile_extraction_status",
      "get_ops_rules_extraction_status",
      "get_sync_status",
      "get_mcp_consent_status",
    ])
      expect(shell.sent(cmd).length).toBe(1);
  });

  it.each([
    ["no start-up path", null],
    ["a start-up path that does not open", "/srv/missing"],
  ])("%s shows the open-project view", async (_case, path) => {
    projectShell({});
    await mount(path);
    expect(view()).toBe("open-project");
    expect(screen.getByRole("button", { name: "Open folder" })).toBeTruthy();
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
      // The next pair of menu events comes once this picker has closed.
      await shell.quiet();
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
      usePullRequestQueueStore.setState({
        rows: [{ taskId: "t1", prNumber: 4 }],
        error: "HTTP 502",
        busyTaskId: "t1",
        rowErrors: { t1: "Merge failed" },
      });
    });
    shell.on("list_tasks", () => []).on("get_consolidation_failures", () => new CommandFailure("busy"));
    shell.on("plugin:dialog|open", () => "/srv/other");
    act(() => shell.emit("menu:open-project", null));
    await waitFor(() => expect(useAppStore.getState().projectPath).toBe("/srv/other"));
    await waitFor(() => {
      expect(shell.sent("switch_project").map((p) => p.args)).toEqual([{ path: "/srv/other" }]);
      expect(useAppStore.getState()).toMatchObject({
        view: "main",
        projectPath: "/srv/other",
        openTabs: [],
        activeTabId: null,
        openingPath: null,
      });
      expect(useTaskStore.getState().tasks).toEqual({});
      expect(useStageRunStore.getState().ptySessions).toEqual({});
      expect(useBacklogStore.getState().items).toEqual({});
      expect(useConsolidationRunStore.getState().isRunning).toBe(false);
      expect(useOpsRulesExtractionStore.getState().status).toEqual(NOT_STARTED);
      expect(usePullRequestQueueStore.getState()).toMatchObject({
        rows: [],
        error: null,
        busyTaskId: null,
        rowErrors: {},
      });
      // The window's own stores keep their state.
      expect(useTaskSuggestionsStore.getState().status).toBe("running");
      expect(usePeerStore.getState().peers.map((p) => p.sessionId)).toEqual(["p1"]);
      expect(useMemoryStore.getState().failures).toEqual([{ id: "f1" }]);
    });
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
    await waitFor(() => {
      expect(alerts).toEqual(['Could not open "gone":\nNot a git repository: /srv/gone']);
      expect(useAppStore.getState()).toMatchObject({ view: "main", projectPath: "/srv/repo", openingPath: null });
      expect(useAppStore.getState().openTabs.map((t) => t.id)).toEqual(["t1"]);
    });

    act(() => shell.emit("menu:open-recent", "/srv/other"));
    await waitFor(() =>
      expect(useAppStore.getState()).toMatchObject({ view: "main", projectPath: "/srv/other", openTabs: [] }),
    );
  });

  it("a recent project's switch takes in no list the back end still gives for the project left behind", async () => {
    await openMain();
    shell.autoReply = false;
    act(() => shell.emit("menu:open-recent", "/srv/other"));
    await waitFor(() => expect(shell.sent("switch_project")).toHaveLength(1));
    // An agent of the project left behind ends as the switch stops it, and its view refreshes
    // the list, which the back end answers before the switch reaches it.
    shell.on("list_tasks", () => [{ id: "t9", title: "Left behind", stage: "design", status: "active" }]);
    const before = shell.posted.length;
    act(() => void useTaskStore.getState().refresh());
    const answer = (posted: Posted[]) =>
      shell.deliver(posted.map((one) => ({ id: one.id, ...shell.answer(one.cmd, one.args) })));
    act(() => answer(shell.posted.slice(before).filter((posted) => posted.cmd === "list_tasks")));
    await act(async () => {});
    expect(Object.keys(useTaskStore.getState().tasks)).not.toContain("t9");

    shell.on("list_tasks", () => [{ id: "t2", title: "Other", stage: "scope" }]);
    shell.autoReply = true;
    act(() => answer(shell.sent("switch_project")));
    await waitFor(() => expect(Object.keys(useTaskStore.getState().tasks)).toEqual(["t2"]));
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
    expect(screen.getByRole("img", { name: "korvane" })).toBeTruthy();
  });
});

describe("the open-project view", () => {
  async function onOpenProject(): Promise<void> {
    projectShell({ "/srv/repo": true, "/srv/fresh": false }).on("get_recent_projects", () => [
      { name: "repo", path: "/srv/repo" },
      { name: "", path: "/srv/unnamed" },
      { name: "bad" },
    ]);
    await mount(null);
    expect(view()).toBe("open-project");
  }

  it("shows the line, the local-only assurance and the recent projects", async () => {
    await onOpenProject();
    const openView = screen.getByTestId("view-open-project");
    expect(
      within(openView).getByText("Open any folder to get started. A git repository is ideal, but not required."),
    ).toBeTruthy();
    const assurance = within(openView).getByTestId("local-only-assurance");
    expect(within(assurance).getByRole("heading").textContent).toBe("Everything stays on your machine.");
    expect(assurance.textContent).toContain(
      "korvane runs locally. Only Claude Code ever touches your code — korvane never edits it, and never collects anything about your codebase.",
    );
    expect(within(openView).getByRole("button", { name: "repo — /srv/repo" })).toBeTruthy();
    expect(within(openView).getByRole("button", { name: "/srv/unnamed — /srv/unnamed" })).toBeTruthy();
  });

  it("opens the chosen folder through the switch and routes it; a cancelled picker does nothing", async () => {
    await onOpenProject();
    shell.on("plugin:dialog|open", () => null);
    act(() => screen.getByRole("button", { name: "Open folder" }).click());
    await act(() => shell.settleBeforeAbsence());
    expect(shell.sent("switch_project")).toEqual([]);
    shell.on("plugin:dialog|open", () => "/srv/fresh");
    act(() => screen.getByRole("button", { name: "Open folder" }).click());
    await waitFor(() => {
      expect(shell.sent("plugin:dialog|open").map((p) => p.args)).toEqual(
        Array(2).fill({ options: { directory: true, multiple: false, title: "Select repository folder" } }),
      );
      expect(shell.sent("switch_project").map((p) => p.args)).toEqual([{ path: "/srv/fresh" }]);
      expect(useAppStore.getState()).toMatchObject({
        view: "setting-up",
        projectPath: "/srv/fresh",
        openingPath: null,
      });
    });
  });

  it("a recent project with its folder and no pending onboarding opens on the main view with its data", async () => {
    await onOpenProject();
    act(() => screen.getByRole("button", { name: "repo — /srv/repo" }).click());
    await waitFor(() => {
      expect(view()).toBe("main");
      expect(Object.keys(useTaskStore.getState().tasks)).toEqual(["t1"]);
      // The onboarding writes no configuration for a project that had its folder.
      expect(shell.sent("write_config")).toEqual([]);
    });
  });

  it("an open that fails returns with the message under the button and a toast", async () => {
    await onOpenProject();
    shell.on("switch_project", () => new CommandFailure("Directory does not exist: /srv/repo"));
    act(() => screen.getByRole("button", { name: "repo — /srv/repo" }).click());
    expect(useAppStore.getState()).toMatchObject({ view: "loading", openingPath: "/srv/repo" });
    await waitFor(() => {
      expect(useAppStore.getState()).toMatchObject({ view: "open-project", openingPath: null });
      expect(within(screen.getByTestId("view-open-project")).getByRole("alert").textContent).toBe(
        "Directory does not exist: /srv/repo",
      );
      expect(toasts()).toEqual([["Could not open project: Directory does not exist: /srv/repo", "error"]]);
      expect((screen.getByRole("button", { name: "Open folder" }) as HTMLButtonElement).disabled).toBe(false);
    });
  });
});

const toasts = () => useToastStore.getState().toasts.map((t) => [t.message, t.variant]);

describe("the onboarding of a fresh repository", () => {
  function freshShell(): void {
    projectShell({ "/srv/repo": false })
      .on("list_tasks", () => [])
      .on("check_claude_authenticated", () => ({ authenticated: true, reason: "ok" }))
      .on("check_claude_version", () => ({
        verdict: "ok",
        installed: "2.1.200",
        minimum: "2.1.98",
        recommended: "2.1.196",
        belowRecommended: false,
      }))
      .on("init_korvane", () => null)
      .on("list_repo_branches", () => ["main"])
      .on("get_repo_head_branch", () => "main")
      .on("detect_worktree_assets", () => [])
      .on("get_profile_extraction_status", () => ({ status: "running" }))
      .on("get_extraction_status", () => ({ status: "running" }))
      .on("get_ops_rules_extraction_status", () => ({ status: "not_started" }))
      .on("read_config", () => ({ defaults: { baseBranch: "main" } }))
      .on("write_config", () => null)
      .on("grant_mcp_consent", () => null);
    shell.on("open_project", (args) => ({
      path: String(args.path),
      hasKorvane: false,
      hasClaude: true,
      hasClaudeMd: false,
      gitBranch: "main",
      gitRemoteUrl: null,
    }));
  }

  it("starts the set-up once Claude Code is ready, continues to the first task, and changing repository leads back to open-project", async () => {
    freshShell();
    await mount("/srv/repo");
    await waitFor(() => {
      expect(view()).toBe("setting-up");
      expect(shell.sent("init_korvane").map((p) => p.args)).toEqual([{ path: "/srv/repo" }]);
      expect(localStorage.getItem(`${ONBOARDING_PENDING_PREFIX}/srv/repo`)).toBe("1");
    });
    const setUp = screen.getByTestId("view-setting-up");
    expect(within(setUp).getByRole("list", { name: "Setup steps" })).toBeTruthy();
    act(() => within(setUp).getByRole("button", { name: "Continue to korvane" }).click());
    await waitFor(() => {
      expect(view()).toBe("first-task");
      expect(localStorage.getItem(`${ONBOARDING_PENDING_PREFIX}/srv/repo`)).toBe("first-task");
      // The consent was already given in this home: nothing is asked and nothing granted on its behalf.
      expect(shell.sent("grant_mcp_consent")).toEqual([]);
    });
    act(() => within(screen.getByTestId("view-first-task")).getByRole("button", { name: "Change repository" }).click());
    expect(useAppStore.getState()).toMatchObject({ view: "open-project", projectPath: null, repoInfo: null });
    expect(screen.getByTestId("view-open-project")).toBeTruthy();
  });

  it("a page load during the first-task view comes back to it until the first task is made, then to the main view", async () => {
    freshShell();
    await mount("/srv/repo");
    await continueToKorvane();
    await waitFor(() => expect(view()).toBe("first-task"));
    // The folder exists now; a page load is a new root over the same local storage.
    const reload = async () => {
      cleanup();
      useAppStore.getState().resetForProjectSwitch();
      await mount("/srv/repo");
    };
    shell.on("open_project", (args) => ({
      path: String(args.path),
      hasKorvane: true,
      hasClaude: true,
      hasClaudeMd: false,
      gitBranch: "main",
      gitRemoteUrl: null,
    }));
    await reload();
    expect(view()).toBe("first-task");
    const firstTask = screen.getByTestId("view-first-task");
    // What the first task ends on, the main view, is loaded with it.
    expect(shell.sent("list_tasks").length).toBeGreaterThan(0);

    shell
      .on("create_task", () => ({ id: "t9", title: "Greet the builder", stage: "scope" }))
      .on("start_stage_agent", () => null);
    fireEvent.change(within(firstTask).getByRole("textbox", { name: "Describe your task" }), {
      target: { value: "Greet the builder" },
    });
    act(() => within(firstTask).getByRole("button", { name: "Start my task" }).click());
    await waitFor(() => {
      expect(view()).toBe("main");
      expect(localStorage.getItem(`${ONBOARDING_PENDING_PREFIX}/srv/repo`)).toBeNull();
    });
    await reload();
    expect(view()).toBe("main");
  });

  it.each([
    ["Allow", "grant_mcp_consent", "decline_mcp_consent"],
    ["Not now", "decline_mcp_consent", "grant_mcp_consent"],
  ])(
    "the first Continue asks before writing Claude Code's settings, and %s is what is done",
    async (button, sent, unsent) => {
      freshShell();
      shell
        .on("get_mcp_consent_status", () => ({ status: "not-asked", claudeCodeDetected: true, settingsWritable: true }))
        .on("decline_mcp_consent", () => null);
      await mount("/srv/repo");
      await continueToKorvane();
      await waitFor(() => {
        expect(view()).toBe("first-task");
        expect(shell.sent("grant_mcp_consent")).toEqual([]);
      });
      const dialog = await screen.findByRole("dialog", { name: "Allow korvane to run its own tools" });
      // It says what would be written, and where.
      expect(dialog.textContent).toContain("~/.claude/settings.json");
      const writes = within(dialog).getByTestId("mcp-consent-writes").textContent ?? "";
      expect(writes).toContain('"mcp__korvane" added to permissions.allow');
      expect(writes).toContain("skipDangerousModePermissionPrompt: true");
      act(() => within(dialog).getByRole("button", { name: button }).click());
      await waitFor(() => {
        expect(shell.sent(sent).length).toBe(1);
        expect(shell.sent(unsent)).toEqual([]);
        expect(screen.queryByRole("dialog", { name: "Allow korvane to run its own tools" })).toBeNull();
        expect(view()).toBe("first-task");
      });
    },
  );

  it("a project left on set-up through the menu and entered again is started and loaded again", async () => {
    freshShell();
    const opened = (args: Record<string, unknown>) => ({
      path: String(args.path),
      hasKorvane: true,
      hasClaude: true,
      hasClaudeMd: true,
      gitBranch: "main",
      gitRemoteUrl: null,
    });
    shell
      .on("open_project", opened)
      .on("switch_project", opened)
      .on("list_tasks", () => [{ id: "t1", title: "Greet", stage: "scope" }])
      .on("get_ops_rules_extraction_status", () => ({ status: "completed" }));
    localStorage.setItem(`${ONBOARDING_PENDING_PREFIX}/srv/repo`, "1");
    await mount("/srv/repo");
    await waitFor(() => {
      expect(view()).toBe("setting-up");
      expect(shell.sent("list_tasks").length).toBe(1);
    });

    act(() => shell.emit("menu:open-recent", "/srv/other"));
    await waitFor(() => expect(useAppStore.getState()).toMatchObject({ view: "main", projectPath: "/srv/other" }));
    act(() => shell.emit("menu:open-recent", "/srv/repo"));
    await waitFor(() => {
      expect(useAppStore.getState()).toMatchObject({ view: "setting-up", projectPath: "/srv/repo" });
      // The switches reset every store: the set-up view of the project entered again fills them anew.
      expect(shell.sent("list_tasks").length).toBe(3);
      expect(Object.keys(useTaskStore.getState().tasks)).toEqual(["t1"]);
      expect(
        [useProfileExtractionStore, useDesignExtractionStore, useOpsRulesExtractionStore].map(
          (store) => store.getState().status.status,
        ),
      ).toEqual(["running", "running", "completed"]);
    });
  });

  it("the main view's status bar tells of the background set-up while a run works", async () => {
    projectShell({ "/srv/repo": true }).on("get_profile_extraction_status", () => ({ status: "running" }));
    await mount("/srv/repo");
    expect(screen.getByText("Setting up your project")).toBeTruthy();
    act(() => useProfileExtractionStore.getState().setStatus({ ...NOT_STARTED, status: "completed" }));
    expect(screen.queryByText("Setting up your project")).toBeNull();
  });
});

describe("the set-up result dialog", () => {
  const finish = (profile: "completed" | "failed", design: "completed" | "failed") =>
    act(() => {
      useProfileExtractionStore.getState().setStatus({ ...NOT_STARTED, status: profile });
      useDesignExtractionStore.getState().setStatus({ ...NOT_STARTED, status: design });
    });
  const dialog = () => screen.queryByRole("dialog", { name: "Project setup result" });

  async function mainWithRunsToAnnounce(): Promise<void> {
    projectShell({ "/srv/repo": true })
      .on("get_profile_extraction_status", () => ({ status: "running" }))
      .on("get_extraction_status", () => ({ status: "running" }))
      .on("get_setup_summary", () => ({
        tokens: { colors: 12, typography: 4, spacing: 6, total: 31 },
        profile: { stackHighlights: ["TypeScript", "React"], dependencies: 40, conventions: 7 },
        styling: "A dark interface on stone greys.",
      }));
    act(() => useProfileExtractionStore.getState().setRevealOnComplete(true));
    await mount("/srv/repo");
    expect(view()).toBe("main");
    expect(dialog()).toBeNull();
  }

  it("opens over the main view once both runs the onboarding started have ended, with the summary", async () => {
    await mainWithRunsToAnnounce();
    act(() => useProfileExtractionStore.getState().setStatus({ ...NOT_STARTED, status: "completed" }));
    expect(dialog()).toBeNull();
    finish("completed", "completed");
    await waitFor(() => expect(dialog()).not.toBeNull());
    // The dialog asks for the summary it shows as it opens.
    await shell.quiet();
    const shown = dialog()!;
    expect(within(shown).getByRole("heading").textContent).toBe("Your project is ready");
    expect(within(shown).getByRole("group", { name: "Detected stack" }).textContent).toBe("TypeScript · React");
    const stats = within(shown).getByRole("group", { name: "Captured stats" });
    expect(Array.from(stats.children).map((figure) => figure.textContent)).toEqual([
      "12colors",
      "31design tokens",
      "40dependencies",
      "7conventions",
    ]);
    expect(within(shown).getByText("A dark interface on stone greys.")).toBeTruthy();
    // No refresh toast for a run the dialog announces.
    expect(toasts()).toEqual([]);
    act(() => within(shown).getByRole("button", { name: "Got it" }).click());
    expect(dialog()).toBeNull();
    expect(useProfileExtractionStore.getState().revealOnComplete).toBe(false);
  });

  it.each([
    [
      "the folder picker",
      () => {
        shell.on("plugin:dialog|open", () => "/srv/other");
        shell.emit("menu:open-project", null);
      },
    ],
    ["a recent project", () => shell.emit("menu:open-recent", "/srv/other")],
  ])(
    "switching away through %s disarms it: the next project's ended runs open no dialog",
    async (_case, switchAway) => {
      await mainWithRunsToAnnounce();
      shell.on("switch_project", (args) => ({ path: String(args.path), hasKorvane: true }));
      await act(() => shell.settleBeforeAbsence());
      expect(useSetupCompleteStore.getState().dismissed).toBe(false);
      act(() => switchAway());
      await waitFor(() => expect(useAppStore.getState().projectPath).toBe("/srv/other"));
      await waitFor(() => {
        expect(view()).toBe("main");
        expect([
          useSetupCompleteStore.getState().dismissed,
          useProfileExtractionStore.getState().revealOnComplete,
        ]).toEqual([true, false]);
      });
      finish("completed", "completed");
      await act(() => shell.settleBeforeAbsence());
      expect(dialog()).toBeNull();
    },
  );

  it("reports the standard set-up when a run failed", async () => {
    await mainWithRunsToAnnounce();
    finish("completed", "failed");
    await waitFor(() => {
      expect(within(dialog()!).getByRole("heading").textContent).toBe("Using the standard project setup");
      expect(dialog()!.textContent).toContain(
        "korvane could not finish the intelligent setup this time. You can re-run setup anytime from Settings.",
      );
      expect(shell.sent("get_setup_summary")).toEqual([]);
    });
  });

  it("a profile run nobody announces ends with the refresh toast, and opens no dialog", async () => {
    projectShell({ "/srv/repo": true }).on("get_profile_extraction_status", () => ({ status: "running" }));
    await mount("/srv/repo");
    act(() => shell.emit("korvane:profile-extraction-status-changed", { status: "completed" }));
    await waitFor(() => {
      expect(toasts()).toEqual([["Project knowledge refreshed", "success"]]);
      expect(dialog()).toBeNull();
    });
  });
});

describe("the tool consent dialog", () => {
  const CONSENT = "Allow korvane to run its own tools";
  const asked = { status: "not-asked", claudeCodeDetected: true, settingsWritable: true };

  it.each([
    ["granted before", { ...asked, status: "granted" }],
    ["declined before", { ...asked, status: "declined" }],
    ["revoked", { ...asked, status: "revoked" }],
    ["no agent CLI found", { ...asked, claudeCodeDetected: false }],
    ["settings not writable", { ...asked, settingsWritable: false }],
    ["a failing check", new CommandFailure("no home")],
  ])("stays closed when %s", async (_case, answer) => {
    projectShell({ "/srv/repo": true }).on("get_mcp_consent_status", () => answer);
    await mount("/srv/repo");
    expect(view()).toBe("main");
    expect(screen.queryByRole("dialog", { name: CONSENT })).toBeNull();
  });

  async function asking(): Promise<HTMLElement> {
    projectShell({ "/srv/repo": true }).on("get_mcp_consent_status", () => asked);
    await mount("/srv/repo");
    return screen.getByRole("dialog", { name: CONSENT });
  }

  it("asks once per window; Allow grants the consent with a toast", async () => {
    const dialog = await asking();
    expect(within(dialog).getByRole("heading").textContent).toBe("Allow korvane> to run its own tools without asking");
    shell.on("grant_mcp_consent", () => null);
    act(() => within(dialog).getByRole("button", { name: "Allow" }).click());
    await waitFor(() => {
      expect(screen.queryByRole("dialog", { name: CONSENT })).toBeNull();
      expect(shell.sent("grant_mcp_consent").length).toBe(1);
      expect(toasts()).toEqual([["MCP permission granted", "success"]]);
    });
    // Leaving the main view and coming back asks nothing again.
    act(() => useAppStore.getState().setView("first-task"));
    act(() => useAppStore.getState().setView("main"));
    await act(() => shell.settleBeforeAbsence());
    expect(shell.sent("get_mcp_consent_status").length).toBe(1);
  });

  it.each([
    ["Not now", (dialog: HTMLElement) => within(dialog).getByRole("button", { name: "Not now" }).click()],
    ["Escape", (dialog: HTMLElement) => fireEvent.keyDown(dialog, { key: "Escape" })],
  ])("%s declines", async (_case, close) => {
    const dialog = await asking();
    shell.on("decline_mcp_consent", () => null);
    act(() => close(dialog));
    await waitFor(() => {
      expect(shell.sent("decline_mcp_consent").length).toBe(1);
      expect(shell.sent("grant_mcp_consent")).toEqual([]);
      expect(screen.queryByRole("dialog", { name: CONSENT })).toBeNull();
    });
  });

  it("a failing answer toasts its message and leaves the dialog open and usable", async () => {
    const dialog = await asking();
    shell.on("grant_mcp_consent", () => new CommandFailure("Failed to write mcp-consent.json: Read-only file system"));
    act(() => within(dialog).getByRole("button", { name: "Allow" }).click());
    await waitFor(() =>
      expect(toasts()).toEqual([["Failed to write mcp-consent.json: Read-only file system", "error"]]),
    );
    const still = screen.getByRole("dialog", { name: CONSENT });
    expect((within(still).getByRole("button", { name: "Allow" }) as HTMLButtonElement).disabled).toBe(false);
    expect((within(still).getByRole("button", { name: "Not now" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("ignores a second press while the first answer runs", async () => {
    const dialog = await asking();
    shell.on("grant_mcp_consent", () => null);
    shell.autoReply = false;
    act(() => within(dialog).getByRole("button", { name: "Allow" }).click());
    expect(within(dialog).getByRole("button", { name: "Working..." })).toBeTruthy();
    act(() => within(dialog).getByRole("button", { name: "Not now" }).click());
    expect(shell.sent("decline_mcp_consent")).toEqual([]);
  });
});

describe("the repository scan that ends after set-up has answered", () => {
  it("tells of a failure always and of an end only outside the setting-up view of that folder", async () => {
    projectShell({ "/srv/repo": false });
    await mount("/srv/repo");
    expect(view()).toBe("setting-up");
    const scan = (path: string, status: string, error: string | null = null) => {
      act(() => shell.emit(REPOSITORY_SCAN_EVENT, { path, status, error }));
      return shell.quiet();
    };
    await scan("/srv/repo", "running");
    await scan("/srv/repo/", "completed");
    expect(toasts()).toEqual([]);
    await scan("/srv/shop", "completed");
    await scan("/srv/repo", "failed", "Failed to write project.md: Permission denied");
    expect(toasts()).toEqual([
      ['Finished reading the repository "shop"', "success"],
      ['Could not read the repository "repo": Failed to write project.md: Permission denied', "error"],
    ]);
  });
});

// The status bar against a stand-in shell: the sync segment, its menu and the surfaces it opens, the active task's
// segments and the diff stats' quiet time.
import { act, cleanup, fireEvent, render, screen, within, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import { useStageRunStore } from "../stores/stageRunStore";
import { useSyncStatusStore, type SyncStatus } from "../stores/syncStatusStore";
import { useTaskStore } from "../stores/taskStore";
import { useToastStore } from "../stores/toastStore";
import { taskDocumentCache } from "../tasks/taskDocumentCache";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { REPO_CHANGED_EVENT } from "../events/repoChanges";
import { DIFF_STATS_QUIET_MS } from "./statusBarData";
import { CollaborationSetupDialog } from "../sync/readiness/CollaborationSetupDialog";
import { StatusBar } from "./StatusBar";
import { openCollaborationSetup } from "./syncMenuActions";
import { COPY_FLASH_MS } from "./WorktreeBadge";

let shell: FakeShell;
let headBranch: string | null;
let recordFields: Record<string, unknown>;

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  headBranch = "main";
  recordFields = {};
  shell
    .on("get_engine_version", () => ({ claudeCode: null, korvane: "1.3.0" }))
    .on("get_repo_head_branch", () => headBranch)
    .on("read_task", ({ id }) => ({
      id,
      title: `Task ${id}`,
      status: "active",
      stage: "implementation",
      worktreePath: `/repo/.korvane/worktrees/${id}`,
      worktreeBaseBranch: "develop",
      events: [],
      ...recordFields,
    }))
    .on("get_active_task_diff_stats", () => ({ filesChanged: 2, linesAdded: 12, linesRemoved: 3 }));
  useAppStore.setState({ projectPath: "/repo", view: "main", openTabs: [], activeTabId: null });
});

afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  await shell.drain();
  useAppStore.setState({
    projectPath: null,
    repoInfo: null,
    openTabs: [],
    activeTabId: null,
    settingsOpen: false,
    settingsInitialTarget: null,
  });
  useSyncStatusStore.getState().reset();
  useTaskStore.getState().reset();
  useStageRunStore.getState().reset();
  useToastStore.setState({ toasts: [] });
  taskDocumentCache.clear();
  FakeShell.uninstall();
});

const sync = (status: Partial<SyncStatus>) =>
  act(() => useSyncStatusStore.getState().applyStatus({ baseBranch: "main", ...status }));
const syncButton = () => document.querySelector<HTMLElement>("[data-sync-state]")!;

async function renderBar() {
  render(<StatusBar />);
  // The bar follows the head branch and the worktree through this event: one sent earlier is lost.
  await shell.listening(REPO_CHANGED_EVENT);
}

describe("the sync segment and its menu", () => {
  it("moves the focus through the items with wrap-around and closes on Escape, an outside press or a second click", async () => {
    await renderBar();
    sync({ commitsAhead: 2, commitsBehind: 3 });
    // Named by what it shows, so that speaking the visible words finds it; the tooltip describes it.
    const segment = screen.getByRole("button", {
      name: "main 2↑ 3↓",
      description: "`main` has diverged: 2 ahead, 3 behind. Click to sync.",
    });
    expect(segment.getAttribute("aria-haspopup")).toBe("menu");
    expect(segment.getAttribute("data-sync-state")).toBe("diverged");
    expect(within(segment).getByTestId("sync-chip").textContent).toBe("2↑ 3↓");

    fireEvent.click(segment);
    const menu = screen.getByRole("menu", { name: "Sync actions" });
    expect(menu.getAttribute("data-state")).toBe("diverged");
    expect(segment.getAttribute("aria-expanded")).toBe("true");
    const items = within(menu).getAllByRole("menuitem");
    expect(items.map((item) => item.textContent)).toEqual([
      "Start a fix task",
      "Sync (pull then push)",
      "Pull only",
      "Push only",
      "Open settings",
    ]);
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(menu, { key: "ArrowDown" });
    expect(document.activeElement).toBe(items[1]);
    fireEvent.keyDown(menu, { key: "ArrowUp" });
    fireEvent.keyDown(menu, { key: "ArrowUp" });
    expect(document.activeElement).toBe(items[4]);
    fireEvent.keyDown(menu, { key: "ArrowDown" });
    expect(document.activeElement).toBe(items[0]);

    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(segment);

    fireEvent.click(segment);
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.click(segment);
    fireEvent.mouseDown(segment);
    fireEvent.click(segment);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("takes divergence from the back end's flag, also when the counts alone would not show it", async () => {
    await renderBar();
    sync({ commitsAhead: 1, commitsBehind: 0, diverged: true });
    const segment = syncButton();
    expect(segment.getAttribute("data-sync-state")).toBe("diverged");
    fireEvent.click(segment);
    const items = within(screen.getByRole("menu", { name: "Sync actions" })).getAllByRole("menuitem");
    expect(items[0].textContent).toBe("Start a fix task");
    sync({ commitsAhead: 1, commitsBehind: 0 });
    expect(syncButton().getAttribute("data-sync-state")).toBe("aheadOnly");
  });

  it("keeps the chip but offers only the activity and Cancel while syncing, and switches an open menu with the state", async () => {
    await renderBar();
    sync({ commitsBehind: 2 });
    fireEvent.click(syncButton());
    expect(
      within(screen.getByRole("menu"))
        .getAllByRole("menuitem")
        .map((item) => item.textContent),
    ).toEqual(["Pull (2 commits)", "Open settings"]);

    sync({ commitsBehind: 2, syncing: true });
    const segment = screen.getByRole("button", { description: "Syncing `main` with origin." });
    expect(segment.getAttribute("data-sync-state")).toBe("behindOnly");
    const chip = within(segment).getByTestId("sync-chip");
    expect([chip.textContent, chip.getAttribute("data-chip"), chip.getAttribute("data-shimmer")]).toEqual([
      "2↓",
      "behind",
      "true",
    ]);
    const menu = screen.getByRole("menu");
    expect(menu.getAttribute("data-state")).toBe("syncing");
    const items = within(menu).getAllByRole("menuitem");
    expect(items.map((item) => item.textContent)).toEqual(["Activity in progress", "Cancel"]);
    // The disabled line neither runs anything nor closes the menu.
    fireEvent.click(items[0]);
    expect(screen.getByRole("menu")).toBeTruthy();
  });

  it("toasts a failing item with its prefix and closes the menu", async () => {
    shell.on("trigger_pull", () => new CommandFailure("the remote refused the fetch"));
    await renderBar();
    sync({ commitsBehind: 1 });
    fireEvent.click(syncButton());
    fireEvent.click(screen.getByRole("menuitem", { name: "Pull (1 commit)" }));
    expect(screen.queryByRole("menu")).toBeNull();
    await waitFor(() => {
      expect(shell.sent("trigger_pull")).toHaveLength(1);
      expect(useToastStore.getState().toasts.map((toast) => [toast.message, toast.variant])).toEqual([
        ["Pull failed: the remote refused the fetch", "error"],
      ]);
    });
  });

  it("starts a fix task: creates the bug task, opens its tab and starts its scope agent", async () => {
    shell
      .on("create_task", ({ title }) => ({ id: "fix-1", title, status: "active", stage: "scope", type: "bug" }))
      .on("start_stage_agent", () => ({ sessionId: "s1" }));
    await renderBar();
    sync({ commitsAhead: 1, commitsBehind: 1, baseBranch: "develop" });
    fireEvent.click(syncButton());
    fireEvent.click(screen.getByRole("menuitem", { name: "Start a fix task" }));
    await waitFor(() => expect(shell.sent("create_task")).toHaveLength(1));
    const created = shell.sent("create_task")[0].args;
    expect([created.title, created.taskType]).toEqual(["Resolve diverged sync on `develop`", "bug"]);
    expect(String(created.initialContext)).toContain(
      "`develop` is 1 commit ahead of `origin/develop` and 1 commit behind it.",
    );
    expect(useTaskStore.getState().tasks["fix-1"]).toMatchObject({
      id: "fix-1",
      title: "Resolve diverged sync on `develop`",
    });
    expect(useAppStore.getState().openTabs).toEqual([
      { id: "fix-1", title: "Resolve diverged sync on `develop`", type: "task" },
    ]);
    expect(useAppStore.getState().activeTabId).toBe("fix-1");
    expect(shell.sent("start_stage_agent").map((p) => [p.args.taskId, p.args.stage])).toEqual([["fix-1", "scope"]]);
  });

  it("opens the settings at the sync section, with the sync log where the item says so", async () => {
    await renderBar();
    const cases: [Partial<SyncStatus>, string, { section: string; openSyncLog: boolean }][] = [
      [{ saveBlocked: { kind: "saveBlocked", at: 1 } }, "Open sync log", { section: "sync", openSyncLog: true }],
      [
        { lastSync: { kind: "conflict", at: 1, conflictKind: "workState" } },
        "Open sync log",
        { section: "sync", openSyncLog: true },
      ],
      [{}, "Open settings", { section: "sync", openSyncLog: false }],
    ];
    for (const [status, label, target] of cases) {
      act(() => useAppStore.setState({ settingsOpen: false, settingsInitialTarget: null }));
      sync({ mode: { kind: "online" }, saveBlocked: null, lastSync: null, ...status });
      fireEvent.click(syncButton());
      fireEvent.click(screen.getByRole("menuitem", { name: label }));
      expect(screen.queryByRole("menu")).toBeNull();
      expect([useAppStore.getState().settingsOpen, useAppStore.getState().settingsInitialTarget]).toEqual([
        true,
        target,
      ]);
    }
  });

  it.each([
    [
      "Fix credentials",
      { mode: { kind: "offline", reason: { kind: "pushDenied" } } },
      "git@host:team/repo.git",
      "Push permission",
    ],
    // Connect remote is for a project without one: asked for, the set-up opens all the same.
    ["Connect remote", { mode: { kind: "paused" } }, null, "Connect a remote"],
  ] as [string, Partial<SyncStatus>, string | null, string][])(
    "%s opens the collaboration set-up on the last readiness report",
    async (label, status, remote, heading) => {
      const failing = (check: string, kind: string) => ({
        overallOk: false,
        checkedAt: "2026-01-01T10:00:00Z",
        gitPresent: { kind: "pass" },
        remoteConfigured: { kind: "pass" },
        authAvailable: { kind: "pass" },
        pushAllowed: { kind: "pass" },
        [check]: { kind: "fail", reason: { kind }, remediation: "Do the fix." },
      });
      const readiness =
        label === "Fix credentials"
          ? failing("pushAllowed", "pushDenied")
          : failing("remoteConfigured", "noRemoteConfigured");
      useAppStore.setState({ repoInfo: { path: "/repo", hasKorvane: true, gitRemoteUrl: remote } });
      render(
        <>
          <StatusBar />
          <CollaborationSetupDialog />
        </>,
      );
      await shell.listening(REPO_CHANGED_EVENT);
      sync({ ...status, readiness });
      await act(() => shell.settleBeforeAbsence());
      expect(screen.queryByRole("dialog")).toBeNull();
      fireEvent.click(syncButton());
      fireEvent.click(screen.getByRole("menuitem", { name: label }));
      expect(screen.queryByRole("menu")).toBeNull();
      const dialog = screen.getByRole("dialog", { name: "Set up korvane for collaboration" });
      expect(within(dialog).getByRole("heading", { name: heading })).toBeTruthy();
      expect(useSyncStatusStore.getState().onboardingPending).toBe(readiness);
    },
  );

  it("opens the project settings at their first section from the project root", async () => {
    await renderBar();
    const bar = screen.getByRole("status", { name: "Project status" });
    const root = within(bar).getByRole("button", { name: "Project root: /repo. Click to open project settings." });
    expect(root.textContent).toBe("repo");
    fireEvent.click(root);
    expect([useAppStore.getState().settingsOpen, useAppStore.getState().settingsInitialTarget]).toEqual([true, null]);
  });

  it("hands the last readiness report to the collaboration setup, and nothing without one", () => {
    openCollaborationSetup();
    expect(useSyncStatusStore.getState().onboardingPending).toBeNull();
    const readiness = { checks: [{ id: "auth", ok: false }] };
    act(() => useSyncStatusStore.getState().applyStatus({ readiness }));
    openCollaborationSetup();
    expect(useSyncStatusStore.getState().onboardingPending).toEqual(readiness);
  });

  it("claims nothing about the sync until a status has arrived", async () => {
    await renderBar();
    await act(() => shell.settleBeforeAbsence());
    const segment = syncButton();
    expect([segment.tagName, segment.getAttribute("data-sync-state"), segment.title]).toEqual([
      "SPAN",
      "unknown",
      "The sync status of `main` is not known yet.",
    ]);
    expect(screen.queryByRole("button", { description: /in sync/ })).toBeNull();
    sync({});
    expect(screen.getByRole("button", { name: "main", description: "`main` is in sync with origin." })).toBeTruthy();
  });

  it("shows the head branch without a base branch, and no segment without either", async () => {
    await renderBar();
    sync({ baseBranch: null });
    expect(
      await screen.findByRole("button", { name: "main", description: "`main` is in sync with origin." }),
    ).toBeTruthy();
    cleanup();
    headBranch = null;
    await renderBar();
    await act(() => shell.settleBeforeAbsence());
    expect(screen.queryByRole("button", { description: /in sync/ })).toBeNull();
  });
});

describe("the active task's segments", () => {
  it("shows title, worktree, agent state and diff size for a task tab, and nothing once its tab closes", async () => {
    useTaskStore.setState({
      tasks: { t1: { id: "t1", title: "Add the export", stage: "implementation", status: "active", type: "task" } },
      hasLoadedOnce: true,
    });
    useStageRunStore.getState().setStageExecution("t1", {
      taskId: "t1",
      stage: "implementation",
      status: "running",
      progress: 0,
      startedAt: "",
    });
    useAppStore.setState({ openTabs: [{ id: "t1", title: "Add the export", type: "task" }], activeTabId: "t1" });
    await renderBar();
    const bar = screen.getByRole("status", { name: "Project status" });
    await within(bar).findByTestId("diff-stats");
    expect(within(bar).getByTitle("Active task: Add the export. Switch tabs to focus a different task.")).toBeTruthy();
    const worktree = await within(bar).findByRole("button", { name: "feature/t1 → develop" });
    expect(worktree.textContent).toBe("⎇feature/t1 → develop");
    expect(worktree.getAttribute("title")).toMatch(
      /^This task runs in `feature\/t1`, an isolated git worktree branched from `develop`/,
    );
    expect(within(bar).getByTestId("agent-state").textContent).toBe("Implementation · Running");
    expect(within(bar).getByTestId("diff-stats").textContent).toBe("+12 −3");
    expect(within(bar).getByTestId("diff-stats").getAttribute("title")).toBe("+12 / −3 lines vs `develop`.");
    expect(within(bar).getByText("claude (not found)")).toBeTruthy();

    act(() => useAppStore.getState().closeTab("t1"));
    expect(within(bar).queryByTitle(/^Active task/)).toBeNull();
    expect(within(bar).queryByTestId("agent-state")).toBeNull();
    expect(within(bar).queryByTestId("diff-stats")).toBeNull();
  });

  it.each([
    ["running", "Implementation · Running", "running"],
    // A crashed agent's retry is at work as much as the first was.
    ["retrying", "Implementation · Running", "running"],
    // Past its last retry the run waits on a restart: not idle.
    ["failed", "Implementation · Run failed", "attention"],
    ["aborted", "Implementation · Idle", "idle"],
    ["completed", "Implementation · Idle", "idle"],
  ] as const)("names a %s stage run as %j", async (status, text, tone) => {
    useTaskStore.setState({
      tasks: { t1: { id: "t1", title: "Add the export", stage: "implementation", status: "active", type: "task" } },
      hasLoadedOnce: true,
    });
    useStageRunStore.getState().setStageExecution("t1", {
      taskId: "t1",
      stage: "implementation",
      status,
      progress: 0,
      startedAt: "",
      retryAttempt: 1,
    });
    useAppStore.setState({ openTabs: [{ id: "t1", title: "Add the export", type: "task" }], activeTabId: "t1" });
    await renderBar();
    const state = within(screen.getByRole("status", { name: "Project status" })).getByTestId("agent-state");
    expect(state.textContent).toBe(text);
    expect(state.querySelector("[data-tone]")?.getAttribute("data-tone")).toBe(tone);
  });

  it.each([
    ["failed", "Implementation · Run failed", "attention"],
    ["ended_with_app", "Implementation · Stopped when korvane closed", "attention"],
  ] as const)("names a run that ended %s before this window saw it as the list tells it", async (end, text, tone) => {
    useTaskStore.setState({
      tasks: {
        t1: {
          id: "t1",
          title: "Add the export",
          stage: "implementation",
          status: "active",
          type: "task",
          currentStageStatus: "in_progress",
          stageRunEnd: end,
        },
      },
      hasLoadedOnce: true,
    });
    useAppStore.setState({ openTabs: [{ id: "t1", title: "Add the export", type: "task" }], activeTabId: "t1" });
    await renderBar();
    const state = within(screen.getByRole("status", { name: "Project status" })).getByTestId("agent-state");
    expect(state.textContent).toBe(text);
    expect(state.querySelector("[data-tone]")?.getAttribute("data-tone")).toBe(tone);
    // Started again in this window: its own run speaks, not the list's word from before.
    act(() =>
      useStageRunStore.getState().setStageExecution("t1", {
        taskId: "t1",
        stage: "implementation",
        status: "running",
        progress: 0,
        startedAt: "",
      }),
    );
    expect(state.textContent).toBe("Implementation · Running");
  });

  it("keeps a failed run's stage at the builder's gate named by the gate", async () => {
    useTaskStore.setState({
      tasks: {
        t1: {
          id: "t1",
          title: "T",
          stage: "scope",
          status: "active",
          type: "task",
          currentStageStatus: "awaiting_approval",
        },
      },
      hasLoadedOnce: true,
    });
    useStageRunStore
      .getState()
      .setStageExecution("t1", { taskId: "t1", stage: "scope", status: "failed", progress: 0, startedAt: "" });
    useAppStore.setState({ openTabs: [{ id: "t1", title: "T", type: "task" }], activeTabId: "t1" });
    await renderBar();
    expect(screen.getByTestId("agent-state").textContent).toBe("Scope · Awaiting review");
  });

  it("copies the worktree path on a click and flashes the badge for 700 ms, restarting on a new click", async () => {
    const written: string[] = [];
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: async (text: string) => void written.push(text) },
    });
    useTaskStore.setState({
      tasks: { t1: { id: "t1", title: "T", stage: "scope", status: "active", type: "task" } },
      hasLoadedOnce: true,
    });
    useAppStore.setState({ openTabs: [{ id: "t1", title: "T", type: "task" }], activeTabId: "t1" });
    await renderBar();
    const badge = await screen.findByTitle(/^This task runs in/);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await act(async () => fireEvent.click(badge));
    expect(written).toEqual(["/repo/.korvane/worktrees/t1"]);
    expect(badge.getAttribute("data-flash")).toBe("copied");
    act(() => vi.advanceTimersByTime(500));
    await act(async () => fireEvent.click(badge));
    act(() => vi.advanceTimersByTime(COPY_FLASH_MS - 1));
    expect(badge.getAttribute("data-flash")).toBe("copied");
    act(() => vi.advanceTimersByTime(1));
    expect(badge.hasAttribute("data-flash")).toBe(false);
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: async () => Promise.reject(new Error("denied")) },
    });
    await act(async () => fireEvent.click(badge));
    expect(badge.getAttribute("data-flash")).toBe("failed");
    delete (navigator as unknown as Record<string, unknown>).clipboard;
  });

  it("names the blocked phase 1-based, and hides agent state and diff size for a finished task or an empty diff", async () => {
    recordFields = {
      events: [
        { type: "phase_approved", phase: 0 },
        { type: "phase_commit_failed", phase: 1 },
      ],
    };
    useTaskStore.setState({
      tasks: {
        t1: {
          id: "t1",
          title: "T",
          stage: "review",
          status: "active",
          type: "task",
          currentStageStatus: "awaiting_approval",
        },
      },
      hasLoadedOnce: true,
    });
    useAppStore.setState({ openTabs: [{ id: "t1", title: "T", type: "task" }], activeTabId: "t1" });
    await renderBar();
    await waitFor(() =>
      expect(screen.getByText("Phase commit blocked").closest("[title]")?.getAttribute("title")).toBe(
        "Phase 2 could not be committed, so this task is stalled. Open it to retry the approval.",
      ),
    );
    const state = screen.getByTestId("agent-state");
    expect(state.textContent).toBe("Review · Awaiting review");
    expect(state.querySelector("[data-tone]")?.getAttribute("data-tone")).toBe("attention");

    // Behind an open pull request the release stage still reads as awaiting approval; the task awaits the merge.
    act(() =>
      useTaskStore.getState().setTask({
        id: "t1",
        title: "T",
        stage: "release",
        status: "awaiting_merge",
        type: "task",
        currentStageStatus: "awaiting_approval",
      }),
    );
    expect(screen.getByTestId("agent-state").textContent).toBe("Release · Awaiting merge");

    act(() =>
      useTaskStore.getState().setTask({ id: "t1", title: "T", stage: "release", status: "completed", type: "task" }),
    );
    expect(screen.queryByTestId("agent-state")).toBeNull();
    expect(screen.queryByTestId("diff-stats")).toBeNull();
    cleanup();

    shell.on("get_active_task_diff_stats", () => ({ filesChanged: 1, linesAdded: 0, linesRemoved: 0 }));
    act(() =>
      useTaskStore.getState().setTask({ id: "t1", title: "T", stage: "review", status: "active", type: "task" }),
    );
    await renderBar();
    await waitFor(() => {
      expect(screen.getByTestId("agent-state").textContent).toBe("Review · Idle");
      expect(screen.queryByTestId("diff-stats")).toBeNull();
    });
  });

  it("reloads the diff stats once, 200 ms after the last change under the worktree", async () => {
    useTaskStore.setState({
      tasks: { t1: { id: "t1", title: "T", stage: "implementation", status: "active", type: "task" } },
      hasLoadedOnce: true,
    });
    useAppStore.setState({ openTabs: [{ id: "t1", title: "T", type: "task" }], activeTabId: "t1" });
    await renderBar();
    const calls = () => shell.sent("get_active_task_diff_stats").length;
    await waitFor(() => expect(calls()).toBe(1));

    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const change = (path: string) =>
      act(() => {
        shell.emit("fs:repo-changed", { paths: [path], kind: "modify" });
        vi.advanceTimersByTime(0);
      });
    change("/repo/.korvane/worktrees/t1/src/a.ts");
    act(() => vi.advanceTimersByTime(150));
    change("/repo/.korvane/worktrees/t1/src/b.ts");
    // A sibling folder whose name merely starts the same is not the worktree.
    change("/repo/.korvane/worktrees/t10/src/c.ts");
    act(() => vi.advanceTimersByTime(DIFF_STATS_QUIET_MS - 1));
    expect(calls()).toBe(1);
    act(() => vi.advanceTimersByTime(1));
    expect(calls()).toBe(2);
    change("/repo/.korvane/worktrees/t10/src/c.ts");
    act(() => vi.advanceTimersByTime(DIFF_STATS_QUIET_MS * 2));
    expect(calls()).toBe(2);
  });

  it("reloads the head branch when git's references move, and not for other changes", async () => {
    await renderBar();
    sync({ baseBranch: null });
    expect(shell.sent("get_repo_head_branch")).toHaveLength(1);
    headBranch = "feature/x";
    act(() => shell.emit("fs:repo-changed", { paths: ["/repo/src/main.ts"] }));
    await act(() => shell.settleBeforeAbsence());
    expect(shell.sent("get_repo_head_branch")).toHaveLength(1);
    act(() => shell.emit("fs:repo-changed", { paths: ["/repo/.git/HEAD"] }));
    await waitFor(() => {
      expect(shell.sent("get_repo_head_branch")).toHaveLength(2);
      expect(
        screen.getByRole("button", { name: "feature/x", description: "`feature/x` is in sync with origin." }),
      ).toBeTruthy();
    });
  });
});

// The root's onboarding handlers against the fake shell: the auto-start once per project, the
// retry and what a failed set-up start leaves, Continue's defaults and consent, and "Change
// repository".
import { act } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { ONBOARDING_PENDING_PREFIX } from "../stores/projectPaths";
import { useAppStore, type RepoInfo } from "../stores/appStore";
import { useBacklogStore } from "../stores/backlogStore";
import {
  NOT_STARTED,
  useDesignExtractionStore,
  useOpsRulesExtractionStore,
  useProfileExtractionStore,
} from "../stores/extractionStatusStores";
import { useStageRunStore } from "../stores/stageRunStore";
import { useTaskStore } from "../stores/taskStore";
import { useTaskSuggestionsStore } from "../stores/taskSuggestionsStore";
import { useToastStore } from "../stores/toastStore";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { useSetupCompleteStore } from "./setupCompleteStore";
import { resetForProjectSwitch } from "./projectStores";
import { setupState } from "./settingUp/setupState";
import { createSetupHandlers, forgetAutoStart, type SetupHandlers } from "./setupHandlers";

const PATH = "/srv/shop";
const MARKER = `${ONBOARDING_PENDING_PREFIX}${PATH}`;
let shell: FakeShell;
let handlers: SetupHandlers;
const toasts = () => useToastStore.getState().toasts.map((toast) => [toast.message, toast.variant]);
const profile = () => useProfileExtractionStore.getState().status;
const sent = (cmd: string) => shell.sent(cmd).map((posted) => posted.args);

/** What entering a project does to the stores the handlers read. */
function openProject(info: Partial<RepoInfo> = {}): void {
  useAppStore.getState().setProjectPath(PATH);
  useTaskStore.getState().openForProject();
  useAppStore
    .getState()
    .setRepoInfo({ path: PATH, hasKorvane: false, gitBranch: "main", gitRemoteUrl: "git@host:shop.git", ...info });
  useAppStore.getState().setView("setting-up");
}

/** Runs a handler to its end, then lets the loads it left on their way land. */
const call = async (run: () => Promise<void>) => {
  await act(run);
  await shell.quiet();
};

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  shell
    .on("check_claude_authenticated", () => ({ authenticated: true, reason: "ok" }))
    .on("init_korvane", () => null)
    .on("start_project_setup", () => "session-1")
    .on("list_tasks", () => [])
    .on("list_backlog_items", () => [])
    .on("list_chats", () => [])
    .on("list_builds", () => [])
    .on("get_profile_extraction_status", () => ({ status: "running", startedAt: "2025-01-01T00:00:00Z" }))
    .on("get_extraction_status", () => ({ status: "running" }))
    .on("get_ops_rules_extraction_status", () => ({ status: "completed" }))
    .on("read_config", () => ({
      defaults: { mode: "standard", baseBranch: "main", autoPushEnabled: true, completionMode: "merge" },
      repo: { name: "shop" },
    }))
    .on("write_config", () => null)
    .on("grant_mcp_consent", () => null);
  handlers = createSetupHandlers();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(async () => {
  await shell.drain();
  FakeShell.uninstall();
  localStorage.clear();
  useAppStore.getState().resetForProjectSwitch();
  for (const store of [useProfileExtractionStore, useDesignExtractionStore, useOpsRulesExtractionStore])
    store.getState().reset();
  useSetupCompleteStore.getState().setDismissed(true);
  useTaskSuggestionsStore.getState().reset();
  useToastStore.setState({ toasts: [] });
  vi.restoreAllMocks();
});

describe("the auto-start", () => {
  it("creates the project folder once the sign-in is confirmed, marks the onboarding pending and loads the project", async () => {
    openProject();
    await call(handlers.autoStart);
    expect(sent("check_claude_authenticated")).toEqual([{ projectPath: PATH }]);
    expect(sent("init_korvane")).toEqual([{ path: PATH }]);
    expect(localStorage.getItem(MARKER)).toBe("1");
    expect(useAppStore.getState().repoInfo).toMatchObject({ hasKorvane: true, gitRemoteUrl: "git@host:shop.git" });
    expect(useProfileExtractionStore.getState().revealOnComplete).toBe(true);
    for (const cmd of [
      "list_tasks",
      "list_backlog_items",
      "list_chats",
      "list_builds",
      "get_profile_extraction_status",
      "get_extraction_status",
      "get_ops_rules_extraction_status",
    ])
      expect(shell.sent(cmd).length, cmd).toBe(1);
    expect([
      profile().status,
      useDesignExtractionStore.getState().status.status,
      useOpsRulesExtractionStore.getState().status.status,
    ]).toEqual(["running", "running", "completed"]);
  });

  it.each([
    ["the repository was changed", () => handlers.changeRepository()],
    // A menu switch away and back resets the stores as well, so the same path must be started again.
    [
      "the project was left and entered again",
      () => {
        resetForProjectSwitch();
        forgetAutoStart();
      },
    ],
  ])("runs once per project path, and again after %s", async (_case, leave) => {
    openProject({ hasKorvane: true });
    await call(handlers.autoStart);
    await call(handlers.autoStart);
    expect(shell.sent("list_tasks").length).toBe(1);
    // A project that had its folder needs no sign-in check and no initialisation.
    expect(sent("check_claude_authenticated")).toEqual([]);
    expect(sent("init_korvane")).toEqual([]);
    act(() => leave());
    openProject({ hasKorvane: true });
    await call(handlers.autoStart);
    expect(shell.sent("list_tasks").length).toBe(2);
    expect(useOpsRulesExtractionStore.getState().status.status).toBe("completed");
  });

  it.each([
    ["signed out", () => ({ authenticated: false, reason: "unauthenticated" })],
    ["authenticated without an ok reason", () => ({ authenticated: true, reason: "unknown" })],
    ["a check that fails", () => new CommandFailure("spawn failed")],
  ])(
    "a sign-in that is not confirmed (%s) creates no folder and marks the profile run failed",
    async (_case, answer) => {
      shell.on("check_claude_authenticated", answer);
      openProject();
      await call(handlers.autoStart);
      expect(sent("init_korvane")).toEqual([]);
      expect(localStorage.getItem(MARKER)).toBeNull();
      expect(profile()).toMatchObject({
        status: "failed",
        error: "signin_unconfirmed",
        startedAt: null,
        sessionId: null,
      });
      expect(profile().completedAt).not.toBeNull();
      expect(useAppStore.getState().repoInfo?.hasKorvane).toBe(false);
    },
  );

  it("marks the onboarding pending before the folder is made, so a window closed meanwhile opens on the set-up again", async () => {
    let markedWhileMaking: string | null = null;
    shell.on("init_korvane", () => {
      markedWhileMaking = localStorage.getItem(MARKER);
      return null;
    });
    openProject();
    await call(handlers.autoStart);
    expect(markedWhileMaking).toBe("1");
    expect(localStorage.getItem(MARKER)).toBe("1");
  });

  it("a folder that cannot be created keeps its error for the retry, which creates it", async () => {
    shell.on("init_korvane", () => new CommandFailure("Failed to create .korvane/: Permission denied"));
    openProject();
    await call(handlers.autoStart);
    expect(profile()).toMatchObject({ status: "failed", error: "Failed to create .korvane/: Permission denied" });
    expect(localStorage.getItem(MARKER)).toBeNull();
    expect(console.error).toHaveBeenCalledWith(
      "[setup] auto-start failed",
      "Failed to create .korvane/: Permission denied",
    );

    shell.on("init_korvane", () => null);
    await call(handlers.retry);
    expect(sent("init_korvane").length).toBe(2);
    expect(sent("start_project_setup")).toEqual([]);
    expect(localStorage.getItem(MARKER)).toBe("1");
    expect(useAppStore.getState().repoInfo?.hasKorvane).toBe(true);
    expect(profile().status).toBe("running");
  });
});

describe("the retry", () => {
  beforeEach(() => {
    openProject({ hasKorvane: true });
    useProfileExtractionStore
      .getState()
      .setStatus({ ...NOT_STARTED, status: "completed", completedAt: "2025-01-01T00:00:00Z" });
    useOpsRulesExtractionStore
      .getState()
      .setStatus({ ...NOT_STARTED, status: "failed", error: "Operational-rules extraction timed out" });
  });

  it("re-checks the sign-in, starts the set-up again and loads the statuses", async () => {
    await call(handlers.retry);
    expect(sent("start_project_setup")).toEqual([{}]);
    expect(useProfileExtractionStore.getState().revealOnComplete).toBe(true);
    expect(useOpsRulesExtractionStore.getState().status.status).toBe("completed");
    expect(toasts()).toEqual([]);
  });

  it("does not start anything when the sign-in is not confirmed", async () => {
    shell.on("check_claude_authenticated", () => ({ authenticated: false, reason: "timeout" }));
    await call(handlers.retry);
    expect(sent("start_project_setup")).toEqual([]);
    expect(profile()).toMatchObject({ status: "failed", error: "signin_unconfirmed" });
  });

  it.each([
    [
      "the sign-in check says signed out",
      () => shell.on("check_claude_authenticated", () => ({ authenticated: false, reason: "timeout" })),
    ],
    [
      "the set-up start is refused for the sign-in",
      () =>
        shell.on(
          "start_project_setup",
          () => new CommandFailure("SIGNIN_UNCONFIRMED: sign-in not confirmed (timeout)"),
        ),
    ],
  ])("the recovery block asks for the sign-in once %s, over the older instructions failure", async (_case, refuse) => {
    const olderFailure = {
      ...NOT_STARTED,
      status: "failed" as const,
      completedAt: "2025-01-01T00:00:00Z",
      error: "Operational-rules extraction timed out",
    };
    useOpsRulesExtractionStore.getState().setStatus(olderFailure);
    shell.on("get_ops_rules_extraction_status", () => olderFailure);
    refuse();
    await call(handlers.retry);
    const shown = setupState({
      repoInfo: useAppStore.getState().repoInfo,
      profile: profile(),
      design: useDesignExtractionStore.getState().status,
      opsRules: useOpsRulesExtractionStore.getState().status,
      claudeReady: true,
      fallback: false,
      autoStarting: false,
      branch: { text: "main", branches: ["main"], loaded: true, blurred: false },
      pushReady: true,
      completion: "pull_request",
    });
    expect(shown.recovery).toBe("signin_unconfirmed");
  });

  it.each([
    [
      "already running keeps the status and says so",
      "Project setup is already running",
      { status: "completed", error: null },
      [["Project setup is already running", "info"]],
    ],
    [
      "a refused sign-in is marked as such",
      "SIGNIN_UNCONFIRMED: sign-in not confirmed (timeout)",
      { status: "failed", error: "signin_unconfirmed" },
      [],
    ],
    [
      "any other failure keeps its text",
      "All agent slots busy (4/4). Retry later.",
      { status: "failed", error: "All agent slots busy (4/4). Retry later." },
      [["All agent slots busy (4/4). Retry later.", "error"]],
    ],
  ])("a set-up start that fails: %s", async (_case, failure, expected, expectedToasts) => {
    shell
      .on("start_project_setup", () => new CommandFailure(failure))
      .on("get_profile_extraction_status", () => ({ status: "not_started" }));
    await call(handlers.retry);
    expect(profile()).toMatchObject(expected);
    expect(toasts()).toEqual(expectedToasts);
    expect(console.error).toHaveBeenCalledWith("[setup] retry analysis failed", failure);
    // The other runs' records are read again; the profile's stays as the failure left it.
    expect(useOpsRulesExtractionStore.getState().status.status).toBe("completed");
    expect(shell.sent("get_profile_extraction_status")).toEqual([]);
  });
});

describe("Continue", () => {
  it.each([
    ["with a remote", "git@host:shop.git", false],
    ["without a remote", null, true],
  ])(
    "%s writes the git defaults, leaves the tool consent to the builder and goes to the first task",
    async (_case, remote, offline) => {
      openProject({ hasKorvane: true, gitRemoteUrl: remote });
      localStorage.setItem(MARKER, "1");
      await call(() => handlers.continueSetup({ baseBranch: "develop", worktreeAssets: [".env"] }));
      expect(localStorage.getItem(MARKER)).toBe("first-task");
      expect(sent("write_config")).toEqual([
        {
          config: {
            defaults: {
              mode: "standard",
              baseBranch: "develop",
              autoPushEnabled: false,
              completionMode: "pull_request",
              worktreeAssets: [".env"],
              offlineOverride: offline,
            },
            repo: { name: "shop" },
          },
          // What was read goes along, so the back end stores only what set-up changed.
          loaded: {
            defaults: { mode: "standard", baseBranch: "main", autoPushEnabled: true, completionMode: "merge" },
            repo: { name: "shop" },
          },
        },
      ]);
      expect(sent("grant_mcp_consent")).toEqual([]);
      expect(useAppStore.getState().view).toBe("first-task");
      expect(toasts()).toEqual([]);
    },
  );

  it("writes nothing for a configuration without defaults", async () => {
    openProject({ hasKorvane: true });
    shell.on("read_config", () => ({ repo: { name: "shop" } }));
    await call(() => handlers.continueSetup({ baseBranch: "main", worktreeAssets: [] }));
    expect(sent("write_config")).toEqual([]);
    expect(useAppStore.getState().view).toBe("first-task");
  });

  it.each([
    [
      "the configuration cannot be read",
      "read_config",
      "[setup] failed to persist git settings",
      "The base branch and sync settings were not saved: locked",
    ],
    [
      "the configuration cannot be written",
      "write_config",
      "[setup] failed to persist git settings",
      "The base branch and sync settings were not saved: locked",
    ],
  ])("goes on when %s, with a warning naming what was not saved", async (_case, failing, log, warning) => {
    openProject({ hasKorvane: true });
    shell.on(failing, () => new CommandFailure("locked"));
    await call(() => handlers.continueSetup({ baseBranch: "main", worktreeAssets: [] }));
    expect(console.error).toHaveBeenCalledWith(log, "locked");
    expect(toasts()).toEqual([[warning, "warning"]]);
    expect(useAppStore.getState().view).toBe("first-task");
  });

  it.each([
    ["both background runs ended", "completed", "failed", true, false],
    ["the design run still works", "completed", "running", false, true],
  ])(
    "when %s, Continue leaves the result dialog dismissed: %s",
    async (_case, profileStatus, designStatus, dismissed, reveal) => {
      openProject({ hasKorvane: true });
      useProfileExtractionStore.getState().setStatus({ ...NOT_STARTED, status: profileStatus as "completed" });
      useDesignExtractionStore.getState().setStatus({ ...NOT_STARTED, status: designStatus as "running" });
      useProfileExtractionStore.getState().setRevealOnComplete(true);
      useSetupCompleteStore.getState().setDismissed(false);
      await call(() => handlers.continueSetup({ baseBranch: "main", worktreeAssets: [] }));
      expect(useSetupCompleteStore.getState().dismissed).toBe(dismissed);
      expect(useProfileExtractionStore.getState().revealOnComplete).toBe(reveal);
    },
  );
});

describe("Change repository", () => {
  it("clears the project and its stores, keeps the operational rules, clears the suggestions and shows the open-project view", () => {
    openProject({ hasKorvane: true });
    useAppStore.getState().setView("first-task");
    useAppStore.getState().openTab({ id: "t1", title: "Greet", type: "task" });
    useTaskStore.setState({ tasks: { t1: { id: "t1" } as never } });
    useStageRunStore.getState().setPtySession("t1", "s1");
    useBacklogStore.getState().setItem({ id: "b1" });
    useProfileExtractionStore.getState().setStatus({ ...NOT_STARTED, status: "running" });
    useProfileExtractionStore.getState().setRevealOnComplete(true);
    useDesignExtractionStore.getState().setStatus({ ...NOT_STARTED, status: "completed" });
    useOpsRulesExtractionStore.getState().setStatus({ ...NOT_STARTED, status: "completed" });
    useTaskSuggestionsStore.getState().setCompleted([{ title: "Add a flag", brief: "Because", type: "task" }]);
    useSetupCompleteStore.getState().setDismissed(false);

    act(() => handlers.changeRepository());
    expect(useAppStore.getState()).toMatchObject({
      view: "open-project",
      projectPath: null,
      repoInfo: null,
      openingPath: null,
      openTabs: [],
      activeTabId: null,
    });
    expect(useTaskStore.getState().tasks).toEqual({});
    expect(useStageRunStore.getState().ptySessions).toEqual({});
    expect(useBacklogStore.getState().items).toEqual({});
    expect(useProfileExtractionStore.getState()).toMatchObject({ status: NOT_STARTED, revealOnComplete: false });
    expect(useDesignExtractionStore.getState().status).toEqual(NOT_STARTED);
    expect(useOpsRulesExtractionStore.getState().status.status).toBe("completed");
    expect(useTaskSuggestionsStore.getState().status).toBe("idle");
    expect(useSetupCompleteStore.getState().dismissed).toBe(true);
  });
});

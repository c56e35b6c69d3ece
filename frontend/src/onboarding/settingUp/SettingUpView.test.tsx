// The setting-up view as the builder sees it, with the real readiness gate and push cards
// answered by the fake shell: the gate first, then the steps, the base branch, the recovery
// block and the continue button.
import { act, cleanup, fireEvent, render, screen, within, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../../bridge/bridge";
import type { RepoInfo } from "../../stores/appStore";
import { NOT_STARTED, type ExtractionRunStatus, type ExtractionStatus } from "../../stores/extractionStatusStores";
import { CommandFailure, FakeShell } from "../../test/fakeShell";
import { NO_RUN_FALLBACK_MS, SettingUpView, type SettingUpViewProps } from "./SettingUpView";

let shell: FakeShell;
const run = (status: ExtractionRunStatus, error: string | null = null): ExtractionStatus => ({
  ...NOT_STARTED,
  status,
  error,
});
const REPO: RepoInfo = {
  path: "/srv/shop",
  hasKorvane: true,
  hasClaude: true,
  hasClaudeMd: true,
  gitBranch: "main",
  gitRemoteUrl: "git@host:shop.git",
  mcpServers: [],
};
const PASS = { kind: "pass" };
const READY_REPORT = {
  overallOk: true,
  checkedAt: "2025-01-01T00:00:00Z",
  gitPresent: PASS,
  remoteConfigured: PASS,
  authAvailable: PASS,
  pushAllowed: PASS,
};

function mount(overrides: Partial<SettingUpViewProps> = {}) {
  const props: SettingUpViewProps = {
    repoInfo: REPO,
    projectPath: "/srv/shop",
    profile: run("running"),
    design: run("running"),
    opsRules: run("completed"),
    onAutoStart: vi.fn(() => Promise.resolve()),
    onRetry: vi.fn(() => Promise.resolve()),
    onContinue: vi.fn(() => Promise.resolve()),
    onChangeRepository: vi.fn(),
    ...overrides,
  };
  const view = render(<SettingUpView {...props} />);
  return {
    props,
    rerender: (next: Partial<SettingUpViewProps>) => view.rerender(<SettingUpView {...props} {...next} />),
  };
}

const continueButton = () =>
  screen.getByRole("button", {
    name: /^(Continue to korvane|Continue anyway|Reading your project)$/,
  }) as HTMLButtonElement;

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  shell
    .on("check_claude_authenticated", () => ({ authenticated: true, reason: "ok" }))
    .on("check_claude_version", () => ({
      verdict: "ok",
      installed: "2.1.200",
      minimum: "2.1.98",
      recommended: "2.1.196",
      belowRecommended: false,
    }))
    .on("list_repo_branches", () => ["main", "develop", "release/2.0"])
    .on("get_repo_head_branch", () => "develop")
    .on("detect_worktree_assets", () => [".env", "config/local.yml"])
    .on("probe_publish_readiness", () => READY_REPORT)
    .on("read_config", () => ({ version: "1.0", defaults: { completionMode: "merge", autoPushEnabled: false } }));
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(async () => {
  cleanup();
  await shell.drain();
  FakeShell.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the readiness gate comes first", () => {
  it("holds the set-up until Claude Code is ready, then starts it once and shows the steps", async () => {
    shell.on("check_claude_authenticated", () => ({ authenticated: false, reason: "unauthenticated" }));
    const { props } = mount();
    await act(() => shell.settleBeforeAbsence());
    await waitFor(() => {
      expect(screen.getByText("Before korvane can analyse your project")).toBeTruthy();
      expect(screen.getByText("Install or sign in to Claude Code to continue.")).toBeTruthy();
      expect(continueButton().disabled).toBe(true);
      expect(screen.queryByRole("list", { name: "Setup steps" })).toBeNull();
      expect(props.onAutoStart).not.toHaveBeenCalled();
    });

    shell.on("check_claude_authenticated", () => ({ authenticated: true, reason: "ok" }));
    fireEvent.click(screen.getByRole("button", { name: "Sign in to Claude Code" }));
    shell.on("open_claude_login_in_terminal", () => null);
    await shell.quiet();
    fireEvent.click(screen.getByRole("button", { name: /re-check/ }));
    await waitFor(() => {
      expect(screen.queryByText("Before korvane can analyse your project")).toBeNull();
      expect(screen.getByRole("list", { name: "Setup steps" })).toBeTruthy();
      expect(screen.queryByText("Install or sign in to Claude Code to continue.")).toBeNull();
      expect(props.onAutoStart).toHaveBeenCalledTimes(1);
    });
  });
});

describe("after Claude Code is ready", () => {
  async function ready(overrides: Partial<SettingUpViewProps> = {}) {
    const mounted = mount(overrides);
    // The set-up starts once the readiness check has passed; the branch and worktree-asset loads
    // were asked for at mount, so the shell has answered them by then.
    await waitFor(() => expect(mounted.props.onAutoStart).toHaveBeenCalledTimes(1));
    return mounted;
  }

  it("preselects the head branch, and Continue passes the trimmed branch and the detected assets", async () => {
    const { props } = await ready({ profile: run("completed"), design: run("completed") });
    await waitFor(() => expect(screen.getByText("Tasks branch from").textContent).toBe("Tasks branch from develop"));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Your project is ready");
    expect(screen.getByText("korvane pulls automatically and opens a pull request when a task finishes.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Change" }));
    const field = screen.getByRole("combobox", { name: "Base branch" });
    fireEvent.change(field, { target: { value: "  main " } });
    fireEvent.click(continueButton());
    await waitFor(() =>
      expect(props.onContinue).toHaveBeenCalledWith({
        baseBranch: "main",
        worktreeAssets: [".env", "config/local.yml"],
      }),
    );
  });

  it("shows no error for a partial branch until the field is left, and one at once for a name no branch contains", async () => {
    await ready();
    // The checks below hold the name against the loaded branches.
    await waitFor(() => expect(screen.getByText("Tasks branch from").textContent).toBe("Tasks branch from develop"));
    fireEvent.click(screen.getByRole("button", { name: "Change" }));
    const field = screen.getByRole("combobox", { name: "Base branch" });
    fireEvent.change(field, { target: { value: "rel" } });
    expect(screen.queryByRole("alert")).toBeNull();
    expect(
      screen.getByText("Tasks build in a worktree branched from this. korvane syncs from and can merge into it."),
    ).toBeTruthy();
    expect(continueButton().disabled).toBe(true);
    fireEvent.blur(field);
    expect(screen.getByRole("alert").textContent).toBe('"rel" is not a branch in this repo. Pick one from the list.');
    fireEvent.change(field, { target: { value: "hotfix" } });
    expect(screen.getByRole("alert").textContent).toBe(
      '"hotfix" is not a branch in this repo. Pick one from the list.',
    );
    fireEvent.change(field, { target: { value: "" } });
    fireEvent.blur(field);
    expect(screen.getByRole("alert").textContent).toBe("Select a branch to continue.");
    fireEvent.change(field, { target: { value: "release/2.0" } });
    expect(screen.queryByRole("alert")).toBeNull();
    expect(continueButton().disabled).toBe(false);
  });

  it.each([
    ["an empty branch list", () => []],
    ["a failing branch list", () => new CommandFailure("not a git repository")],
  ])("%s opens the field with the no-branches error and keeps Continue disabled", async (_case, answer) => {
    shell.on("list_repo_branches", answer);
    await ready();
    expect(await screen.findByRole("combobox", { name: "Base branch" })).toBeTruthy();
    await waitFor(() =>
      expect(screen.getByRole("alert").textContent).toBe("korvane could not detect any branches in this repo."),
    );
    expect(continueButton().disabled).toBe(true);
  });

  it("a failing head lookup preselects the first branch", async () => {
    shell.on("get_repo_head_branch", () => new CommandFailure("detached"));
    await ready();
    await waitFor(() => expect(screen.getByText("Tasks branch from").textContent).toBe("Tasks branch from main"));
  });

  it("a folder without git works offline: no branch, no push cards, and Continue needs no branch", async () => {
    const { props } = await ready({ repoInfo: { ...REPO, gitBranch: null, gitRemoteUrl: null } });
    await act(() => shell.settleBeforeAbsence());
    const offline = screen.getByRole("region", { name: "Working offline" });
    expect(offline.textContent).toContain(
      "This folder isn't a git repository, so korvane works offline — tasks run locally without syncing. Run git init and reconnect from Settings whenever you're ready.",
    );
    expect(within(offline).getByText("git init").tagName).toBe("CODE");
    expect(screen.queryByText("Tasks branch from")).toBeNull();
    expect(shell.sent("list_repo_branches")).toEqual([]);
    expect(shell.sent("probe_publish_readiness")).toEqual([]);
    expect(screen.queryByText(/korvane pulls automatically/)).toBeNull();
    fireEvent.click(continueButton());
    await waitFor(() =>
      expect(props.onContinue).toHaveBeenCalledWith({ baseBranch: "", worktreeAssets: [".env", "config/local.yml"] }),
    );
  });

  it("a configuration without defaults, which Continue leaves in merge mode, has the caption say so", async () => {
    shell.on("read_config", () => ({ version: "1.0", defaults: null }));
    await ready();
    expect(
      await screen.findByText(
        "korvane pulls automatically and, when a task finishes, merges it into develop and pushes the merge.",
      ),
    ).toBeTruthy();
    expect(screen.queryByText(/opens a pull request/)).toBeNull();
  });

  it("a push probe that needs attention turns the button into Continue anyway with the warning caption", async () => {
    const fail = { kind: "fail", reason: { kind: "pushAuthMissing" }, remediation: "Sign in" };
    shell.on("probe_publish_readiness", () => ({ ...READY_REPORT, overallOk: false, pushAllowed: fail }));
    await ready();
    await waitFor(() => {
      expect(continueButton().textContent).toBe("Continue anyway");
      expect(continueButton().disabled).toBe(false);
      expect(
        screen
          .getByText("You can start, but korvane can't push finished work until this is fixed.")
          .getAttribute("data-tone"),
      ).toBe("warning");
    });
  });

  it("probes publish readiness once for both cards, and a re-check from either re-runs that one probe", async () => {
    const fail = (kind: string) => ({ kind: "fail", reason: { kind }, remediation: "Sign in" });
    shell.on("probe_publish_readiness", () => ({
      ...READY_REPORT,
      overallOk: false,
      pushAllowed: fail("pushAuthMissing"),
      ghReady: fail("ghCliUnavailable"),
    }));
    await ready();
    await waitFor(() =>
      expect(shell.sent("probe_publish_readiness").map((sent) => sent.args)).toEqual([{ repoPath: "/srv/shop" }]),
    );
    expect(await screen.findAllByRole("button", { name: "I've set this up — re-check" })).toHaveLength(2);

    // Fixed in the GitHub CLI card: both cards learn it from the same single probe.
    shell.on("probe_publish_readiness", () => ({ ...READY_REPORT, ghReady: PASS }));
    fireEvent.click(within(screen.getByRole("region", { name: "GitHub CLI" })).getByRole("button"));
    await waitFor(() => {
      expect(shell.sent("probe_publish_readiness")).toHaveLength(2);
      expect(screen.getByRole("region", { name: "GitHub CLI is set up." })).toBeTruthy();
      expect(screen.getByRole("region", { name: "Push access is set up." })).toBeTruthy();
      expect(continueButton().textContent).toBe("Continue to korvane");
    });
  });

  it("a failed instructions run shows the recovery block with its reason, and Retry setup calls the handler", async () => {
    const onRetry = vi.fn(() => Promise.reject(new Error("busy")));
    await ready({ opsRules: run("failed", "Operational-rules extraction timed out"), onRetry });
    const alert = screen.getByRole("alert");
    expect(alert.textContent).toContain(
      "korvane could not finish reading your project instructions — the analysis took too long and timed out. Retry and it will run again.",
    );
    expect(screen.queryByRole("list", { name: "Setup steps" })).toBeNull();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("We could not finish setting up your project");
    expect(continueButton().textContent).toBe("Continue anyway");
    expect(continueButton().getAttribute("data-variant")).toBe("secondary");
    fireEvent.click(within(alert).getByRole("button", { name: "Retry setup" }));
    await waitFor(() => {
      expect(onRetry).toHaveBeenCalledTimes(1);
      expect(console.error).toHaveBeenCalledWith("[setup] retry handler failed", expect.any(Error));
    });
  });

  it("Retry setup is disabled when the root gives no retry handler", async () => {
    await ready({ opsRules: run("failed", "signin_unconfirmed:timeout"), onRetry: undefined });
    expect(screen.getByRole("alert").textContent).toContain(
      "This usually means Claude Code was not fully signed in when setup started.",
    );
    expect((screen.getByRole("button", { name: "Retry setup" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("a project folder the auto-start could not create keeps Continue disabled and offers the retry, with the error", async () => {
    await ready({
      repoInfo: { ...REPO, hasKorvane: false },
      profile: run("failed", "Failed to create .korvane/: Permission denied"),
      design: run("not_started"),
      opsRules: run("not_started"),
    });
    const alert = screen.getByRole("alert");
    expect(alert.textContent).toContain(
      "korvane could not finish reading your project instructions. Retry and it will run again.",
    );
    expect(alert.textContent).toContain("Failed to create .korvane/: Permission denied");
    expect(continueButton().disabled).toBe(true);
  });

  it("reads the instructions with a busy button, and the step list follows the runs", async () => {
    const { rerender } = await ready({
      opsRules: run("running"),
      profile: run("not_started"),
      design: run("not_started"),
    });
    expect(continueButton().textContent).toBe("Reading your project");
    expect(continueButton().getAttribute("aria-busy")).toBe("true");
    expect(screen.getByText("Continue unlocks the moment your project instructions are read.")).toBeTruthy();
    const states = () => screen.getAllByRole("listitem").map((item) => item.getAttribute("data-state"));
    expect(states()).toEqual(["running", "not_started", "not_started"]);
    rerender({ opsRules: run("completed"), profile: run("running"), design: run("completed") });
    expect(states()).toEqual(["completed", "running", "completed"]);
    expect(continueButton().textContent).toBe("Continue to korvane");
    expect(continueButton().disabled).toBe(false);
  });
});

describe("when no background run ever starts", () => {
  it("Continue unlocks once Claude Code has been ready for the fallback time", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { props } = mount({ profile: run("not_started"), design: run("not_started"), opsRules: run("not_started") });
    // The fallback time counts from the moment Claude Code is ready.
    await waitFor(() => expect(props.onAutoStart).toHaveBeenCalledTimes(1));
    await waitFor(() => expect(continueButton().textContent).toBe("Reading your project"));
    act(() => vi.advanceTimersByTime(NO_RUN_FALLBACK_MS / 2));
    expect(continueButton().disabled).toBe(true);
    act(() => vi.advanceTimersByTime(NO_RUN_FALLBACK_MS / 2));
    expect(continueButton().textContent).toBe("Continue to korvane");
    expect(continueButton().disabled).toBe(false);
  });
});

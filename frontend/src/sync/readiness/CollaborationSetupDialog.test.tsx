// The collaboration set-up dialog against a stand-in shell: when it opens, what each failure
// says, and how re-checking and continuing offline or solo close it.
import { act, cleanup, fireEvent, render, screen, within, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../../bridge/bridge";
import { useAppStore } from "../../stores/appStore";
import { useSyncStatusStore } from "../../stores/syncStatusStore";
import { useToastStore } from "../../stores/toastStore";
import { CommandFailure, FakeShell } from "../../test/fakeShell";
import { CollaborationSetupDialog, FIRST_FOCUS_DELAY_MS } from "./CollaborationSetupDialog";
import { requestCollaborationSetup } from "./collaborationRequest";
import { gitInstallCommand, platformOf } from "./CollaborationSteps";
import { COPIED_MARK_MS } from "./CommandBlock";
import { GIT_DOWNLOAD_HOST } from "./gitDownload";
import type { ReadinessCheck, ReadinessReport } from "./readinessReport";

const pass: ReadinessCheck = { kind: "pass" };
const fail = (reason: Record<string, unknown>, remediation = `fix ${String(reason.kind)}`): ReadinessCheck =>
  ({ kind: "fail", reason, remediation }) as unknown as ReadinessCheck;
const report = (change: Partial<ReadinessReport> = {}): ReadinessReport => ({
  overallOk: false,
  checkedAt: "2026-01-01T10:00:00Z",
  gitPresent: pass,
  remoteConfigured: pass,
  authAvailable: pass,
  pushAllowed: pass,
  ghReady: pass,
  ...change,
});
const ready = report({ overallOk: true });

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  useAppStore.setState({
    projectPath: "/repo",
    repoInfo: { path: "/repo", hasKorvane: true, gitRemoteUrl: "git@host:team/repo.git" },
  });
});

afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  await shell.drain();
  useAppStore.setState({ projectPath: null, repoInfo: null });
  useSyncStatusStore.getState().reset();
  useToastStore.setState({ toasts: [] });
  FakeShell.uninstall();
});

const pend = (value: unknown) => act(() => useSyncStatusStore.getState().setOnboardingPending(value));
const dialog = () => screen.queryByRole("dialog", { name: "Set up korvane for collaboration" });
const toasts = () => useToastStore.getState().toasts.map((toast) => [toast.message, toast.variant]);

describe("when the dialog opens", () => {
  it("shows step 1 of the failing checks with the first failure in check order", () => {
    render(<CollaborationSetupDialog />);
    pend(
      report({
        pushAllowed: fail({ kind: "pushDenied" }),
        authAvailable: fail({ kind: "authMissing" }, "Run gh auth login."),
      }),
    );
    const shown = dialog()!;
    expect(within(shown).getByRole("heading", { level: 2 }).textContent).toBe("Set up korvane for collaboration");
    expect(within(shown).getByRole("progressbar", { name: "Step 1 of 2" })).toBeTruthy();
    expect(within(shown).getByText("Step 1 of 2")).toBeTruthy();
    expect(shown.querySelectorAll("[data-current]")).toHaveLength(1);
    expect(within(shown).getByRole("heading", { level: 3 }).textContent).toBe("Sign in to your git host");
    expect(shown.textContent).toContain(
      "We reached your remote but cannot authenticate as the current builder. Sign in to your git host (GitHub, GitLab, Bitbucket, etc.) so korvane can push your changes.",
    );
    expect(shown.textContent).toContain("Run gh auth login.");
  });

  it.each([
    [
      "no remote in the project",
      { path: "/repo", hasKorvane: true, gitRemoteUrl: null },
      report({ remoteConfigured: fail({ kind: "noRemoteConfigured" }) }),
    ],
    ["a report without failures", undefined, report({ gitPresent: { kind: "skipped", because: "not yet probed" } })],
    ["something that is not a report", undefined, { gitPresent: true, remoteConfigured: false }],
  ])("stays closed for %s", (_name, repoInfo, pending) => {
    if (repoInfo) useAppStore.setState({ repoInfo });
    render(<CollaborationSetupDialog />);
    pend(pending);
    expect(dialog()).toBeNull();
  });

  it("opens without a remote when the builder asked for it, and stays theirs across a failing re-check", async () => {
    useAppStore.setState({ repoInfo: { path: "/repo", hasKorvane: true, gitRemoteUrl: null } });
    const noRemote = report({ remoteConfigured: fail({ kind: "noRemoteConfigured" }) });
    shell.on("run_readiness_probes", () => report({ remoteConfigured: fail({ kind: "noRemoteConfigured" }) }));
    render(<CollaborationSetupDialog />);
    act(() => requestCollaborationSetup(noRemote));
    expect(within(dialog()!).getByRole("button", { name: "Continue solo" })).toBeTruthy();
    fireEvent.click(within(dialog()!).getByRole("button", { name: "Re-check" }));
    await act(() => shell.settleBeforeAbsence());
    expect(dialog()).not.toBeNull();
    // A report that merely arrives afterwards is not a request.
    pend(report({ remoteConfigured: fail({ kind: "noRemoteConfigured" }) }));
    expect(dialog()).toBeNull();
  });

  it("focuses the secondary button shortly after opening", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    render(<CollaborationSetupDialog />);
    pend(report({ authAvailable: fail({ kind: "authMissing" }) }));
    act(() => vi.advanceTimersByTime(FIRST_FOCUS_DELAY_MS));
    expect(document.activeElement?.textContent).toBe("Continue offline");
  });
});

describe("each failure's step", () => {
  const stepOf = (reason: Record<string, unknown>) => {
    render(<CollaborationSetupDialog />);
    pend(report({ gitPresent: fail(reason) }));
    const step = dialog()!.querySelector("[data-reason]")!;
    return { heading: step.querySelector("h3")?.textContent ?? null, text: step.textContent ?? "", step };
  };

  it.each([
    [
      "gitVersionTooOld",
      { found: "2.17.1", minimum: "2.30.0" },
      "Update git",
      "korvane needs git 2.30.0 or newer. Your machine has 2.17.1.",
    ],
    ["noRemoteConfigured", {}, "Connect a remote", "Continue solo and connect a remote later"],
    [
      "pushDenied",
      {},
      "Push permission",
      "Ask a repo admin to add you as a collaborator, or point korvane at a repo where you have push access.",
    ],
    ["pushAuthMissing", {}, "Set up credentials to publish", "Sign in to the GitHub CLI: gh auth login"],
    ["unknown", {}, "Sync needs attention", "korvane could not finish its readiness check."],
    ["somethingNew", {}, "Sync needs attention", "korvane could not finish its readiness check."],
  ])("%s", (kind, fields, heading, text) => {
    const shown = stepOf({ kind, ...fields });
    expect(shown.heading).toBe(heading);
    expect(shown.text).toContain(text);
    expect(shown.text).toContain(`fix ${kind}`);
  });

  it("the GitHub CLI failure has only its hint", () => {
    const shown = stepOf({ kind: "ghCliUnavailable" });
    expect(shown.heading).toBeNull();
    expect(shown.text).toBe("fix ghCliUnavailable");
  });

  it("offers git's install command for the platform and copies it", async () => {
    const written: string[] = [];
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: async (text: string) => void written.push(text) },
    });
    const shown = stepOf({ kind: "gitNotInstalled" });
    expect(shown.heading).toBe("Install git");
    expect(shown.step.querySelector("[aria-hidden='true']")?.textContent?.trim()).toBe("$");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const copy = screen.getByRole("button", { name: "Copy command" });
    await act(async () => fireEvent.click(copy));
    expect(written).toEqual([gitInstallCommand(platformOf(navigator.userAgent))]);
    expect(toasts()).toEqual([["Command copied", "success"]]);
    expect(copy.querySelector("[data-icon]")?.getAttribute("data-icon")).toBe("check");
    act(() => vi.advanceTimersByTime(COPIED_MARK_MS));
    expect(copy.querySelector("[data-icon]")?.getAttribute("data-icon")).toBe("copy");
    delete (navigator as unknown as Record<string, unknown>).clipboard;
  });

  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15", "brew install git"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36", `download from ${GIT_DOWNLOAD_HOST}`],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36", "sudo apt install git"],
    ["", "brew install git"],
  ])("the install command for %j", (agent, command) => {
    expect(gitInstallCommand(platformOf(agent))).toBe(command);
  });
});

describe("leaving the dialog", () => {
  it.each([
    [
      "a missing remote",
      report({ remoteConfigured: fail({ kind: "noRemoteConfigured" }) }),
      { kind: "online" },
      "Continue solo",
    ],
    ["paused sync", report({ pushAllowed: fail({ kind: "pushDenied" }) }), { kind: "paused" }, "Continue solo"],
    [
      "any other failure",
      report({ pushAllowed: fail({ kind: "pushDenied" }) }),
      { kind: "online" },
      "Continue offline",
    ],
  ])("offers the secondary button for %s as %s", (_name, pending, mode, label) => {
    act(() => useSyncStatusStore.getState().applyStatus({ mode }));
    render(<CollaborationSetupDialog />);
    pend(pending);
    expect(within(dialog()!).getByRole("button", { name: label })).toBeTruthy();
  });

  it.each([
    [
      "Continue offline",
      (shown: HTMLElement) => fireEvent.click(within(shown).getByRole("button", { name: "Continue offline" })),
    ],
    ["Escape", (shown: HTMLElement) => fireEvent.keyDown(shown, { key: "Escape" })],
  ])(
    "%s switches the project offline, clears the pending report and stays closed until a new one",
    async (_name, leave) => {
      shell.on("dismiss_onboarding_to_offline", () => null);
      const pending = report({ pushAllowed: fail({ kind: "pushDenied" }) });
      render(<CollaborationSetupDialog />);
      pend(pending);
      leave(dialog()!);
      await waitFor(() => {
        expect(shell.sent("dismiss_onboarding_to_offline")).toHaveLength(1);
        expect(useSyncStatusStore.getState().onboardingPending).toBeNull();
        expect(dialog()).toBeNull();
      });
      // The sync menu hands the same report back: a new pending value opens it again.
      pend(pending);
      expect(dialog()).not.toBeNull();
    },
  );

  it("keeps the dialog open and the button usable when going offline fails", async () => {
    shell.on("dismiss_onboarding_to_offline", () => new CommandFailure("config is read-only"));
    render(<CollaborationSetupDialog />);
    pend(report({ pushAllowed: fail({ kind: "pushDenied" }) }));
    const button = within(dialog()!).getByRole("button", { name: "Continue offline" });
    fireEvent.click(button);
    expect(button.textContent).toBe("Working...");
    expect(button.hasAttribute("disabled")).toBe(true);
    await waitFor(() => {
      expect(toasts()).toEqual([["config is read-only", "error"]]);
      expect(dialog()).not.toBeNull();
      expect(within(dialog()!).getByRole("button", { name: "Continue offline" }).hasAttribute("disabled")).toBe(false);
    });
  });

  it("re-checks: a still failing report moves to its first failure, a passing one closes with a toast", async () => {
    const answers: unknown[] = [report({ pushAllowed: fail({ kind: "pushAuthMissing" }) }), ready];
    shell.on("run_readiness_probes", () => answers.shift());
    render(<CollaborationSetupDialog />);
    pend(report({ gitPresent: fail({ kind: "gitNotInstalled" }), pushAllowed: fail({ kind: "pushAuthMissing" }) }));
    expect(within(dialog()!).getByText("Step 1 of 2")).toBeTruthy();

    fireEvent.click(within(dialog()!).getByRole("button", { name: "Re-check" }));
    expect(within(dialog()!).getByRole("button", { name: "Checking..." }).hasAttribute("disabled")).toBe(true);
    await waitFor(() => {
      expect(within(dialog()!).getByText("Step 1 of 1")).toBeTruthy();
      expect(dialog()!.querySelector("h3")?.textContent).toBe("Set up credentials to publish");
    });

    fireEvent.click(within(dialog()!).getByRole("button", { name: "Re-check" }));
    await waitFor(() => {
      expect(dialog()).toBeNull();
      expect(useSyncStatusStore.getState().onboardingPending).toBeNull();
      expect(toasts()).toEqual([["Tooling looks ready", "success"]]);
      expect(shell.sent("dismiss_onboarding_to_offline")).toHaveLength(0);
    });
  });

  it("toasts a failing re-check and stays on the step", async () => {
    shell.on("run_readiness_probes", () => new CommandFailure("No project open"));
    render(<CollaborationSetupDialog />);
    pend(report({ pushAllowed: fail({ kind: "pushDenied" }) }));
    fireEvent.click(within(dialog()!).getByRole("button", { name: "Re-check" }));
    await waitFor(() => {
      expect(toasts()).toEqual([["No project open", "error"]]);
      expect(within(dialog()!).getByRole("button", { name: "Re-check" }).hasAttribute("disabled")).toBe(false);
    });
  });
});

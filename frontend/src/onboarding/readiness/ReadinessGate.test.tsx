// The readiness panel as the builder meets it: the blocks it shows for each state of the agent
// CLI, the install and sign-in actions, the re-checks, and the one readiness call.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { captureAnalyticsEvent } from "../../reporting/analytics";
import { recordBreadcrumb, reportMessage } from "../../reporting/crash";
import { useAppStore, type RepoInfo } from "../../stores/appStore";
import { ReadinessGate, type ReadinessCommands } from "./ReadinessGate";

vi.mock("../../reporting/analytics", () => ({ captureAnalyticsEvent: vi.fn() }));
vi.mock("../../reporting/crash", () => ({ recordBreadcrumb: vi.fn(), reportMessage: vi.fn() }));

const PROJECT = "/work/it's a project";

/** A command whose answers the test hands out one call at a time. */
function controlled() {
  const calls: Array<{ args: unknown[]; resolve: (value: unknown) => void; reject: (error: unknown) => void }> = [];
  const command = vi.fn(
    (...args: unknown[]) =>
      new Promise<unknown>((resolve, reject) => {
        calls.push({ args, resolve, reject });
      }),
  );
  return {
    command,
    calls,
    answer: async (value: unknown, index = calls.length - 1) => act(async () => calls[index]!.resolve(value)),
    fail: async (error: unknown, index = calls.length - 1) => act(async () => calls[index]!.reject(error)),
  };
}

type Controlled = ReturnType<typeof controlled>;
let cli: Record<keyof ReadinessCommands, Controlled>;
let onReady: ReturnType<typeof vi.fn>;

const SIGNED_IN = { authenticated: true, reason: "ok", detail: null };
const SIGNED_OUT = { authenticated: false, reason: "unauthenticated", detail: "Not logged in · Please run /login" };
const versionAnswer = (verdict: string, installed: string | null) => ({
  verdict,
  installed,
  minimum: "2.1.98",
  recommended: "2.1.196",
  belowRecommended: verdict !== "ok",
});

beforeEach(() => {
  cli = {
    checkInstalled: controlled(),
    checkAuthenticated: controlled(),
    checkVersion: controlled(),
    install: controlled(),
    openLogin: controlled(),
  };
  onReady = vi.fn();
  useAppStore.setState({ repoInfo: null });
});

afterEach(() => {
  cleanup();
  useAppStore.setState({ repoInfo: null });
});

function renderGate(repoInfo: RepoInfo | null) {
  const commands = Object.fromEntries(
    Object.entries(cli).map(([name, c]) => [name, c.command]),
  ) as unknown as ReadinessCommands;
  return render(<ReadinessGate repoInfo={repoInfo} projectPath={PROJECT} onReady={onReady} commands={commands} />);
}

const scan = (hasClaude: boolean): RepoInfo => ({ path: PROJECT, hasKorvane: true, hasClaude });
const panel = () => screen.getByRole("status");
const blocks = () => [...panel().querySelectorAll("[data-block]")].map((block) => block.getAttribute("data-block"));
const blockedReports = () =>
  vi
    .mocked(reportMessage)
    .mock.calls.filter((call) => call[1] === "claude readiness blocked")
    .map((call) => (call[3] as { reason: string }).reason);

describe("the readiness panel", () => {
  it("without the CLI shows only the install block and runs no check until the install finds it", async () => {
    useAppStore.setState({ repoInfo: scan(false) });
    renderGate(scan(false));
    expect(screen.getByRole("heading", { name: "Before korvane can analyse your project" })).toBeTruthy();
    expect(blocks()).toEqual(["not_installed"]);
    expect(screen.queryByText("Checking your Claude Code sign-in...")).toBeNull();
    expect(screen.getByText("Analysis starts automatically once Claude Code is ready.")).toBeTruthy();
    expect(cli.checkAuthenticated.command).not.toHaveBeenCalled();
    expect(cli.checkVersion.command).not.toHaveBeenCalled();
    expect(recordBreadcrumb).toHaveBeenCalledWith("onboarding", "claude readiness gate entered", { hasClaude: false });
    expect(blockedReports()).toEqual(["not_installed"]);

    fireEvent.click(screen.getByRole("button", { name: "Install Claude Code" }));
    const installing = screen.getByRole("button", { name: "Installing Claude Code..." }) as HTMLButtonElement;
    expect(installing.disabled).toBe(true);
    await cli.install.answer(null);
    expect(cli.checkInstalled.command).toHaveBeenCalledTimes(1);
    await cli.checkInstalled.answer(true);

    // Found: the scan says so too, and both checks run at once.
    expect(useAppStore.getState().repoInfo?.hasClaude).toBe(true);
    expect(cli.checkAuthenticated.calls.map((call) => call.args)).toEqual([[PROJECT]]);
    expect(cli.checkVersion.command).toHaveBeenCalledTimes(1);
    expect(screen.getByText("Checking your Claude Code sign-in...")).toBeTruthy();
    await cli.checkAuthenticated.answer(SIGNED_IN);
    await cli.checkVersion.answer(versionAnswer("ok", "2.1.200"));
    expect(onReady).toHaveBeenCalledTimes(1);
    expect(recordBreadcrumb).toHaveBeenCalledWith("onboarding", "claude readiness confirmed", {
      step: "claude_readiness",
    });
  });

  it.each<[string, (c: Controlled) => Promise<unknown>, string]>([
    [
      "an installer that fails shows its message",
      (c) => c.fail("npm ERR! EACCES: permission denied"),
      "npm ERR! EACCES: permission denied",
    ],
    [
      "an installer that ends without the CLI says it is still not visible",
      async (c) => c.answer(null),
      "Installer finished but the CLI is still not visible to korvane. Close and reopen korvane, then return here.",
    ],
  ])("%s", async (_name, finishInstall, text) => {
    renderGate(scan(false));
    fireEvent.click(screen.getByRole("button", { name: "Install Claude Code" }));
    await finishInstall(cli.install);
    if (cli.checkInstalled.calls.length > 0) await cli.checkInstalled.answer(false);
    expect(screen.getByRole("alert").textContent).toBe(text);
    expect((screen.getByRole("button", { name: "Install Claude Code" }) as HTMLButtonElement).disabled).toBe(false);
    expect(cli.checkAuthenticated.command).not.toHaveBeenCalled();
    // A new try starts clean.
    fireEvent.click(screen.getByRole("button", { name: "Install Claude Code" }));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("waits for the version even when the sign-in answers first", async () => {
    renderGate(scan(true));
    await cli.checkAuthenticated.answer(SIGNED_IN);
    expect(onReady).not.toHaveBeenCalled();
    await cli.checkVersion.answer(versionAnswer("tooOld", "2.1.50"));
    expect(onReady).not.toHaveBeenCalled();
    expect(blocks()).toEqual(["version_too_old"]);
  });

  it("a failing version check does not block a confirmed sign-in", async () => {
    renderGate(scan(true));
    await cli.checkVersion.fail("Command check_claude_version failed");
    expect(onReady).not.toHaveBeenCalled();
    await cli.checkAuthenticated.answer(SIGNED_IN);
    expect(onReady).toHaveBeenCalledTimes(1);
    expect(blocks()).toEqual([]);
  });

  it("a signed-in CLI below the minimum is blocked until a version re-check, which needs no new sign-in check", async () => {
    renderGate(scan(true));
    await cli.checkAuthenticated.answer(SIGNED_IN);
    await cli.checkVersion.answer(versionAnswer("tooOld", "2.1.50 (Claude Code)"));
    expect(blocks()).toEqual(["version_too_old"]);
    const block = panel().querySelector<HTMLElement>('[data-block="version_too_old"]')!;
    expect(within(block).getByText("Installed, but version needs updating")).toBeTruthy();
    expect(block.querySelector("p:nth-of-type(2)")!.textContent).toBe(
      "Installed: 2.1.50 (Claude Code). korvane needs 2.1.98 or newer. Update Claude Code by running claude update in your terminal, then re-check.",
    );
    expect(block.querySelector("code")!.textContent).toBe("claude update");
    expect(onReady).not.toHaveBeenCalled();
    expect(blockedReports()).toEqual(["version_too_old"]);
    expect(captureAnalyticsEvent).toHaveBeenCalledWith("claude_version_gate_shown", {
      installed: "2.1.50 (Claude Code)",
      minimum: "2.1.98",
      surface: "onboarding",
    });

    fireEvent.click(within(block).getByRole("button", { name: "Re-check version" }));
    expect((within(block).getByRole("button", { name: "Re-checking version..." }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    await cli.checkVersion.answer(versionAnswer("ok", "2.1.196 (Claude Code)"));
    expect(onReady).toHaveBeenCalledTimes(1);
    expect(cli.checkAuthenticated.command).toHaveBeenCalledTimes(1);
    expect(blocks()).toEqual([]);
  });

  it("shows the sign-in and version blocks together, in that order, and reports the higher reason", async () => {
    renderGate(scan(true));
    await cli.checkAuthenticated.answer(SIGNED_OUT);
    await cli.checkVersion.answer(versionAnswer("tooOld", null));
    expect(blocks()).toEqual(["not_signed_in", "version_too_old"]);
    expect(panel().querySelector('[data-block="version_too_old"] p:nth-of-type(2)')!.textContent).toMatch(
      /^Installed: unknown\. korvane needs 2\.1\.98 or newer\./,
    );
    expect(blockedReports().at(-1)).toBe("version_too_old");
  });

  it("signing in opens the terminal in the project, then offers the re-check, which makes it ready", async () => {
    renderGate(scan(true));
    await cli.checkVersion.answer(versionAnswer("ok", "2.1.196"));
    await cli.checkAuthenticated.answer(SIGNED_OUT);
    expect(blocks()).toEqual(["not_signed_in"]);
    expect(screen.getByText("Installed, not signed in")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "I signed in — re-check" })).toBeNull();
    expect(blockedReports()).toEqual(["not_signed_in"]);

    fireEvent.click(screen.getByRole("button", { name: "Sign in to Claude Code" }));
    // A second press while the first terminal is on its way opens no second one.
    fireEvent.click(screen.getByRole("button", { name: "Sign in to Claude Code" }));
    expect(cli.openLogin.calls.map((call) => call.args)).toEqual([[PROJECT]]);
    await cli.openLogin.answer(null);
    expect(screen.getByRole("button", { name: "Re-open sign-in Terminal" })).toBeTruthy();
    expect(
      screen.getByText("Complete sign-in in the Terminal window we opened, then come back and re-check."),
    ).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "I signed in — re-check" }));
    expect(cli.checkAuthenticated.command).toHaveBeenCalledTimes(2);
    expect(screen.getByText("Checking your Claude Code sign-in...")).toBeTruthy();
    await cli.checkAuthenticated.answer(SIGNED_OUT);
    // Still signed out: the same block again, reported again.
    expect(blocks()).toEqual(["not_signed_in"]);
    expect(blockedReports()).toEqual(["not_signed_in", "not_signed_in"]);
    fireEvent.click(screen.getByRole("button", { name: "I signed in — re-check" }));
    await cli.checkAuthenticated.answer(SIGNED_IN);
    expect(onReady).toHaveBeenCalledTimes(1);
    expect(cli.checkVersion.command).toHaveBeenCalledTimes(1);
  });

  it.each<[string, string, string]>([
    [
      "no terminal can be opened: the command to run by hand, the path quoted for the shell",
      "UNSUPPORTED_PLATFORM: no terminal emulator was found (set TERMINAL, or install one that provides x-terminal-emulator).",
      "Open your terminal in this project and run:\n\ncd '/work/it'\\''s a project' && claude /login",
    ],
    [
      "a terminal that would not start: its message",
      "Failed to open a terminal: exec failed",
      "Failed to open a terminal: exec failed",
    ],
  ])("a sign-in terminal that fails to open, %s", async (_name, message, shown) => {
    renderGate(scan(true));
    await cli.checkVersion.answer(versionAnswer("ok", "2.1.196"));
    await cli.checkAuthenticated.answer(SIGNED_OUT);
    fireEvent.click(screen.getByRole("button", { name: "Sign in to Claude Code" }));
    await cli.openLogin.fail(message);
    expect(screen.getByRole("alert").textContent).toBe(shown);
    expect(
      screen.queryByText("Complete sign-in in the Terminal window we opened, then come back and re-check."),
    ).toBeNull();
    // Whoever signed in by hand can still say so.
    fireEvent.click(screen.getByRole("button", { name: "I signed in — re-check" }));
    await cli.checkAuthenticated.answer(SIGNED_IN);
    expect(onReady).toHaveBeenCalledTimes(1);
  });

  it.each<[string, () => Promise<unknown>, string, string, string | null]>([
    [
      "spawn_failed",
      () => cli.checkAuthenticated.answer({ authenticated: false, reason: "spawn_failed", detail: "ENOENT" }),
      "Installed, but korvane could not start Claude Code",
      "korvane found Claude Code but could not launch it. Confirm the CLI runs from your terminal, then re-check.",
      "ENOENT",
    ],
    [
      "timeout",
      () => cli.checkAuthenticated.answer({ authenticated: false, reason: "timeout", detail: null }),
      "Installed, but Claude Code did not respond",
      "The sign-in check timed out. Confirm Claude Code responds from your terminal, then re-check.",
      null,
    ],
    [
      "a failed call",
      () => cli.checkAuthenticated.fail("Command check_claude_authenticated timed out"),
      "Installed, but the sign-in check could not be read",
      "korvane could not read Claude Code's response. Try again, and if it persists, restart the CLI, then re-check.",
      "Command check_claude_authenticated timed out",
    ],
  ])(
    "an environment error (%s) shows its label, hint and detail, and re-checks",
    async (_name, answerSignin, label, hint, detail) => {
      renderGate(scan(true));
      await cli.checkVersion.answer(versionAnswer("ok", "2.1.196"));
      await answerSignin();
      expect(blocks()).toEqual(["environment_error"]);
      const block = panel().querySelector<HTMLElement>('[data-block="environment_error"]')!;
      expect(within(block).getByText(label)).toBeTruthy();
      expect(within(block).getByText(hint)).toBeTruthy();
      if (detail !== null) expect(within(block).getByText(detail)).toBeTruthy();
      else expect(block.querySelectorAll("p")).toHaveLength(2);
      expect(blockedReports()).toEqual(["environment_error"]);
      fireEvent.click(within(block).getByRole("button", { name: "Re-check" }));
      await cli.checkAuthenticated.answer(SIGNED_IN);
      expect(onReady).toHaveBeenCalledTimes(1);
    },
  );

  it("answers that come after the panel is gone call nothing", async () => {
    const { unmount } = renderGate(scan(true));
    unmount();
    await cli.checkAuthenticated.answer(SIGNED_IN);
    await cli.checkVersion.answer(versionAnswer("ok", "2.1.196"));
    expect(onReady).not.toHaveBeenCalled();
    expect(recordBreadcrumb).not.toHaveBeenCalledWith("onboarding", "claude readiness confirmed", expect.anything());
  });

  it("without a project scan asks the back end whether the CLI is there", async () => {
    renderGate(null);
    expect(screen.getByText("Checking your Claude Code sign-in...")).toBeTruthy();
    expect(cli.checkInstalled.command).toHaveBeenCalledTimes(1);
    await cli.checkInstalled.answer(true);
    expect(cli.checkAuthenticated.command).toHaveBeenCalledTimes(1);
    expect(cli.checkVersion.command).toHaveBeenCalledTimes(1);
  });
});

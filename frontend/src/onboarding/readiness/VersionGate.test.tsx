// The too-old agent CLI modal over the main view: when it opens, that nothing but a good re-check
// closes it, and that leaving the project does.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../../bridge/bridge";
import { captureAnalyticsEvent } from "../../reporting/analytics";
import { reportMessage } from "../../reporting/crash";
import { CommandFailure, FakeShell } from "../../test/fakeShell";
import { VersionGate } from "./VersionGate";

vi.mock("../../reporting/analytics", () => ({ captureAnalyticsEvent: vi.fn() }));
vi.mock("../../reporting/crash", () => ({ recordBreadcrumb: vi.fn(), reportMessage: vi.fn() }));

let shell: FakeShell;
let answer: unknown;

const versionAnswer = (verdict: string, installed: string | null) => ({
  verdict,
  installed,
  minimum: "2.1.98",
  recommended: "2.1.196",
  belowRecommended: verdict !== "ok" || installed !== "2.1.196",
});

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  answer = versionAnswer("tooOld", "2.1.50 (Claude Code)");
  shell.on("check_claude_version", () => answer);
});

afterEach(async () => {
  cleanup();
  await shell.drain();
  FakeShell.uninstall();
});

const gate = () => screen.queryByRole("dialog", { name: "Update Claude Code to continue" });

async function renderGate(active: boolean) {
  const view = render(<VersionGate active={active} />);
  await shell.quiet();
  return view;
}

describe("the version gate", () => {
  it("opens over the window for a too-old CLI, says what is needed, and only a good re-check closes it", async () => {
    await renderGate(true);
    const dialog = gate()!;
    expect(dialog).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Update Claude Code to continue" })).toBeTruthy();
    expect(dialog.textContent).toContain(
      "korvane runs every AI step through Claude Code, and the installed version is too old to launch them reliably. Update it to start scoping, building, or reviewing again.",
    );
    const rows = [...dialog.querySelectorAll("dt")].map((term) => [
      term.textContent,
      term.nextElementSibling?.textContent,
    ]);
    expect(rows).toEqual([
      ["Installed", "2.1.50 (Claude Code)"],
      ["Required", "2.1.98 or newer"],
    ]);
    expect(dialog.textContent).toContain("Run claude update in your terminal, then re-check.");
    expect(captureAnalyticsEvent).toHaveBeenCalledWith("claude_version_gate_shown", {
      installed: "2.1.50 (Claude Code)",
      minimum: "2.1.98",
      surface: "startup",
    });
    expect(reportMessage).toHaveBeenCalledWith("onboarding", "claude version gate shown", "warning", {
      step: "claude_version",
      surface: "startup",
    });

    // Neither Escape nor a click on the backdrop dismisses it.
    fireEvent.keyDown(dialog, { key: "Escape" });
    fireEvent(dialog, new Event("cancel", { cancelable: true }));
    fireEvent.mouseDown(dialog);
    fireEvent.mouseUp(dialog);
    expect(gate()).toBeTruthy();

    // Still too old: it stays.
    fireEvent.click(screen.getByRole("button", { name: "Re-check version" }));
    expect((screen.getByRole("button", { name: "Re-checking version..." }) as HTMLButtonElement).disabled).toBe(true);
    // The gate is open already: what shows the answer has come is the button offered again.
    await screen.findByRole("button", { name: "Re-check version" });
    expect(shell.sent("check_claude_version")).toHaveLength(2);
    expect(gate()).toBeTruthy();

    answer = versionAnswer("ok", "2.1.196 (Claude Code)");
    fireEvent.click(screen.getByRole("button", { name: "Re-check version" }));
    await waitFor(() => {
      expect(gate()).toBeNull();
      expect(shell.sent("check_claude_version")).toHaveLength(3);
    });
  });

  it.each<[string, () => unknown]>([
    ["new enough", () => versionAnswer("ok", "2.1.98")],
    ["below the recommended version only", () => versionAnswer("ok", "2.1.100")],
    ["unknown (no version read)", () => versionAnswer("unknown", null)],
    ["a failed check", () => new CommandFailure("Command check_claude_version failed")],
  ])("stays closed for %s", async (_name, reply) => {
    shell.on("check_claude_version", reply);
    await renderGate(true);
    expect(shell.sent("check_claude_version")).toHaveLength(1);
    expect(gate()).toBeNull();
    expect(captureAnalyticsEvent).not.toHaveBeenCalled();
  });

  it("checks only while active: leaving the project closes it, coming back checks again and reports it again", async () => {
    const view = await renderGate(false);
    expect(shell.sent("check_claude_version")).toHaveLength(0);
    view.rerender(<VersionGate active />);
    await waitFor(() => expect(gate()).toBeTruthy());

    view.rerender(<VersionGate active={false} />);
    expect(gate()).toBeNull();
    await act(() => shell.settleBeforeAbsence());

    view.rerender(<VersionGate active />);
    // The old result is forgotten: nothing shows until the new check answers.
    expect(gate()).toBeNull();
    await waitFor(() => {
      expect(gate()).toBeTruthy();
      expect(shell.sent("check_claude_version")).toHaveLength(2);
      expect(vi.mocked(captureAnalyticsEvent).mock.calls).toHaveLength(2);
    });
  });

  it("drops the answer of a check made before it was deactivated and activated again", async () => {
    shell.autoReply = false;
    const view = render(<VersionGate active />);
    await waitFor(() => expect(shell.sent("check_claude_version")).toHaveLength(1));
    view.rerender(<VersionGate active={false} />);
    view.rerender(<VersionGate active />);
    await waitFor(() => expect(shell.sent("check_claude_version")).toHaveLength(2));
    const [stale, fresh] = shell.sent("check_claude_version");
    await act(async () => {
      shell.deliver([{ id: stale!.id, ok: true, value: versionAnswer("tooOld", "2.1.50") }]);
      await shell.settleBeforeAbsence();
    });
    expect(gate()).toBeNull();
    await act(async () => {
      shell.deliver([{ id: fresh!.id, ok: true, value: versionAnswer("ok", "2.1.196") }]);
      await shell.settleBeforeAbsence();
    });
    expect(gate()).toBeNull();
    expect(captureAnalyticsEvent).not.toHaveBeenCalled();
  });
});

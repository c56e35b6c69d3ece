// The status bar's versions segment with the agent CLI update offer: when it turns into a button,
// the popover it opens and closes, and the offer going away after a good update with the new version shown.
import { cleanup, fireEvent, render, screen, within, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge } from "../bridge/bridge";
import { UPDATE_RECHECK_FAILED } from "../onboarding/readiness/useClaudeUpdateOffer";
import { useAppStore } from "../stores/appStore";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { StatusBar } from "./StatusBar";

let shell: FakeShell;
let installed: string;
let updateReply: () => unknown;
let recheckFails: boolean;

const versionOf = (text: string) => {
  const [major, minor, patch] = text.split(" ")[0]!.split(".").map(Number) as [number, number, number];
  const below = (a: number[], b: number[]) =>
    a[0]! < b[0]! || (a[0] === b[0] && (a[1]! < b[1]! || (a[1] === b[1] && a[2]! < b[2]!)));
  return {
    verdict: below([major, minor, patch], [2, 1, 98]) ? "tooOld" : "ok",
    installed: text,
    minimum: "2.1.98",
    recommended: "2.1.196",
    belowRecommended: below([major, minor, patch], [2, 1, 196]),
  };
};

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  installed = "2.1.120 (Claude Code)";
  recheckFails = false;
  updateReply = () => {
    installed = "2.1.196 (Claude Code)";
    return null;
  };
  let checks = 0;
  shell
    .on("get_engine_version", () => ({ claudeCode: installed, korvane: "1.3.0" }))
    .on("get_repo_head_branch", () => null)
    .on("check_claude_version", () =>
      checks++ > 0 && recheckFails ? new CommandFailure("Command check_claude_version failed") : versionOf(installed),
    )
    .on("update_claude_code", () => updateReply());
  useAppStore.setState({ projectPath: "/repo", view: "main", openTabs: [], activeTabId: null });
});

afterEach(async () => {
  cleanup();
  await shell.drain();
  useAppStore.setState({ projectPath: null });
  FakeShell.uninstall();
});

async function renderBar() {
  render(<StatusBar />);
  await shell.quiet();
}

const offerButton = () =>
  screen.queryByRole("button", { description: "Claude Code 2.1.196 is recommended. Update Claude Code." });
const popover = () => screen.queryByRole("dialog", { name: "Update Claude Code" });

describe("the versions segment's update offer", () => {
  it.each<[string, string]>([
    ["at the recommended version", "2.1.196 (Claude Code)"],
    ["too old (the version gate's case)", "2.1.50 (Claude Code)"],
  ])("is plain text for a CLI %s", async (_name, version) => {
    installed = version;
    await renderBar();
    expect(screen.getByText(`claude ${version}`)).toBeTruthy();
    expect(offerButton()).toBeNull();
  });

  it("is a button with a warning badge for a working CLI below the recommended version, toggling the popover", async () => {
    await renderBar();
    const button = offerButton()!;
    expect(button.textContent).toBe("claude 2.1.120 (Claude Code) · korvane 1.3.0");
    expect(button.querySelector('[data-icon="warning"]')).toBeTruthy();
    button.getBoundingClientRect = () => ({
      left: 900,
      top: 768,
      right: 1180,
      bottom: 800,
      width: 280,
      height: 32,
      x: 900,
      y: 768,
      toJSON: () => ({}),
    });

    fireEvent.click(button);
    const dialog = popover()!;
    expect(button.getAttribute("aria-expanded")).toBe("true");
    expect(
      within(dialog).getByText("Update Claude Code to 2.1.196 for the latest reliability improvements."),
    ).toBeTruthy();
    expect(within(dialog).getByText("You are running Claude Code 2.1.120 (Claude Code).")).toBeTruthy();
    // jsdom lays nothing out: a box of no size sits 8 px above the segment's top-left corner.
    expect([dialog.style.left, dialog.style.top]).toEqual(["900px", "760px"]);
    fireEvent.click(button);
    expect(popover()).toBeNull();

    for (const close of [
      () => fireEvent.keyDown(document, { key: "Escape" }),
      () => fireEvent.mouseDown(document.body),
      () => fireEvent.click(within(popover()!).getByRole("button", { name: "Close" })),
    ]) {
      fireEvent.click(button);
      expect(popover()).toBeTruthy();
      // A press inside keeps it open.
      fireEvent.mouseDown(popover()!);
      expect(popover()).toBeTruthy();
      close();
      expect(popover()).toBeNull();
    }
  });

  it("updates in place, and the offer leaves the bar once the recommended version is in, which the segment then names", async () => {
    await renderBar();
    expect(screen.getByText("claude 2.1.120 (Claude Code)")).toBeTruthy();
    fireEvent.click(offerButton()!);
    fireEvent.click(within(popover()!).getByRole("button", { name: "Update Claude Code" }));
    const running = within(popover()!).getByRole("button", { name: "Updating" }) as HTMLButtonElement;
    expect(running.disabled).toBe(true);
    await waitFor(() => {
      expect(shell.sent("update_claude_code")).toHaveLength(1);
      expect(shell.sent("check_claude_version")).toHaveLength(2);
      expect(popover()).toBeNull();
      expect(offerButton()).toBeNull();
    });
    // The versions are read again once the update is done.
    await waitFor(() => {
      expect(shell.sent("get_engine_version")).toHaveLength(2);
      expect(screen.getByText("claude 2.1.196 (Claude Code)").parentElement!.textContent).toBe(
        "claude 2.1.196 (Claude Code) · korvane 1.3.0",
      );
      expect(screen.queryByText("claude 2.1.120 (Claude Code)")).toBeNull();
    });
  });

  it.each<[string, () => void, string]>([
    [
      "the updater's own message",
      () =>
        (updateReply = () =>
          new CommandFailure("Update failed with no output. You can run this in your terminal:\n\nclaude update")),
      "Update failed with no output. You can run this in your terminal:\n\nclaude update",
    ],
    [
      "the could-not-re-check text while the new version is in fact installed",
      () => (recheckFails = true),
      UPDATE_RECHECK_FAILED,
    ],
  ])("a failed update shows %s and can be tried again", async (_name, arrange, text) => {
    arrange();
    await renderBar();
    fireEvent.click(offerButton()!);
    fireEvent.click(within(popover()!).getByRole("button", { name: "Update Claude Code" }));
    await waitFor(() => {
      expect(within(popover()!).getByRole("alert").textContent).toBe(text);
      expect(
        (within(popover()!).getByRole("button", { name: "Update Claude Code" }) as HTMLButtonElement).disabled,
      ).toBe(false);
    });
  });
});

// The main view's shortcuts: matching by platform, inputs, and what each press does.
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import { FakeShell } from "../test/fakeShell";
import { findShortcut, type KeyPress } from "./shortcutMatching";
import { tabTypeShown } from "../workspace/tabTypesShown";
import { SHORTCUT_TABLE, SHORTCUTS } from "./shortcuts";
import { useKeyboardShortcuts } from "./useKeyboardShortcuts";

const press = (key: string, modifiers: Partial<KeyPress> = {}): KeyPress => ({
  key,
  metaKey: false,
  ctrlKey: false,
  shiftKey: false,
  altKey: false,
  ...modifiers,
});

describe("shortcut matching", () => {
  const input = document.createElement("input");
  const editable = document.createElement("div");
  editable.setAttribute("contenteditable", "true");
  const inside = document.createElement("span");
  editable.appendChild(inside);
  const body = document.body;
  // A terminal widget's input is a text area, yet no trap for the window's shortcuts.
  const terminal = document.createElement("div");
  terminal.className = "xterm";
  const terminalInput = terminal.appendChild(document.createElement("textarea"));

  it.each([
    ["Ctrl+P elsewhere", press("p", { ctrlKey: true }), false, body, "quick-open"],
    ["Ctrl+Shift+P", press("P", { ctrlKey: true, shiftKey: true }), false, body, null],
    ["Ctrl+Shift+V, any case", press("V", { ctrlKey: true, shiftKey: true }), false, body, "velocity-panel"],
    ["Ctrl+Shift+? for the help", press("?", { ctrlKey: true, shiftKey: true }), false, body, "show-shortcuts"],
    ["Command held elsewhere than macOS", press("p", { ctrlKey: true, metaKey: true }), false, body, null],
    ["Command+P on macOS", press("p", { metaKey: true }), true, body, "quick-open"],
    ["Control+P on macOS", press("p", { ctrlKey: true }), true, body, null],
    ["Alt added", press("p", { ctrlKey: true, altKey: true }), false, body, null],
    ["Ctrl+9", press("9", { ctrlKey: true }), false, body, "switch-tab-9"],
    ["Ctrl+P in an input", press("p", { ctrlKey: true }), false, input, null],
    ["Ctrl+W in an input", press("w", { ctrlKey: true }), false, input, "close-tab"],
    ["Escape in an input", press("Escape"), false, input, "close-overlay"],
    ["Ctrl+E inside an editable element", press("e", { ctrlKey: true }), false, inside, null],
    ["a plain letter", press("p"), false, body, null],
    ["Ctrl+P in a terminal", press("p", { ctrlKey: true }), false, terminalInput, "quick-open"],
    ["Ctrl+N in a terminal", press("n", { ctrlKey: true }), false, terminalInput, "new-session"],
    [
      "Ctrl+Shift+? in a terminal",
      press("?", { ctrlKey: true, shiftKey: true }),
      false,
      terminalInput,
      "show-shortcuts",
    ],
    ["F6 in an input", press("F6"), false, input, "next-region"],
    ["Shift+F6 in a terminal", press("F6", { shiftKey: true }), false, terminalInput, "previous-region"],
  ])("%s", (_case, key, mac, target, expected) => {
    expect(findShortcut(key, target, SHORTCUT_TABLE, mac)?.id ?? null).toBe(expected);
  });
});

function Shortcuts() {
  useKeyboardShortcuts();
  return null;
}

describe("shortcut actions", () => {
  let shell: FakeShell;
  const keyDown = (key: string, init: KeyboardEventInit = {}, target: EventTarget = document.body) =>
    act(() => {
      target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init }));
    });

  beforeEach(() => {
    shell = new FakeShell().on("telemetry_track", () => null);
    installBridge();
    act(() => {
      useAppStore.getState().resetForProjectSwitch();
      useAppStore.getState().setView("main");
      for (const id of ["a", "b", "c"]) useAppStore.getState().openTab({ id, title: id, type: "task" });
      useAppStore.getState().setActiveTab("a");
    });
    render(<Shortcuts />);
  });

  afterEach(async () => {
    cleanup();
    document.body.innerHTML = "";
    await shell.drain();
    FakeShell.uninstall();
    useAppStore.getState().resetForProjectSwitch();
    useAppStore.setState({ shortcutsModalOpen: false, quickOpenOpen: false });
  });

  it("switches tabs by number, to the last with 9, and wraps with the brackets", async () => {
    keyDown("9", { ctrlKey: true });
    expect(useAppStore.getState().activeTabId).toBe("c");
    keyDown("5", { ctrlKey: true });
    expect(useAppStore.getState().activeTabId).toBe("c");
    keyDown("2", { ctrlKey: true });
    expect(useAppStore.getState().activeTabId).toBe("b");
    keyDown("]", { ctrlKey: true });
    keyDown("]", { ctrlKey: true });
    expect(useAppStore.getState().activeTabId).toBe("a");
    keyDown("[", { ctrlKey: true });
    expect(useAppStore.getState().activeTabId).toBe("c");
    await waitFor(() =>
      expect(
        shell.sent("telemetry_track").map((p) => (p.args.properties as { shortcut_id: string }).shortcut_id),
      ).toEqual(["switch-tab-9", "switch-tab-5", "switch-tab-2", "next-tab", "next-tab", "prev-tab"]),
    );
  });

  it("toggles the shortcut help with Ctrl+Shift+?", () => {
    keyDown("?", { ctrlKey: true, shiftKey: true });
    expect(useAppStore.getState().shortcutsModalOpen).toBe(true);
    keyDown("?", { ctrlKey: true, shiftKey: true });
    expect(useAppStore.getState().shortcutsModalOpen).toBe(false);
  });

  it("asks for the new-task dialog with Ctrl+N, but not while typing in a field", async () => {
    const input = document.body.appendChild(document.createElement("input"));
    keyDown("n", { ctrlKey: true }, input);
    expect(useAppStore.getState().newTaskRequested).toBe(false);
    keyDown("n", { ctrlKey: true });
    expect(useAppStore.getState().newTaskRequested).toBe(true);
    useAppStore.getState().clearNewTaskRequest();
    await waitFor(() =>
      expect(
        shell.sent("telemetry_track").map((p) => (p.args.properties as { shortcut_id: string }).shortcut_id),
      ).toEqual(["new-session"]),
    );
  });

  it("toggles settings with Ctrl+, but not with Command+, elsewhere than macOS", async () => {
    const event = new KeyboardEvent("keydown", { key: ",", ctrlKey: true, bubbles: true, cancelable: true });
    act(() => void document.body.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(true);
    expect(useAppStore.getState().settingsOpen).toBe(true);
    keyDown(",", { metaKey: true });
    expect(useAppStore.getState().settingsOpen).toBe(true);
    keyDown(",", { ctrlKey: true });
    expect(useAppStore.getState().settingsOpen).toBe(false);
    await waitFor(() =>
      expect(
        shell.sent("telemetry_track").map((p) => (p.args.properties as { shortcut_id: string }).shortcut_id),
      ).toEqual(["toggle-settings", "toggle-settings"]),
    );
  });

  it("Ctrl+Shift+V opens the Speed panel in its tab and closes it again", async () => {
    const event = new KeyboardEvent("keydown", {
      key: "V",
      ctrlKey: true,
      shiftKey: true,
      bubbles: true,
      cancelable: true,
    });
    act(() => void document.body.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(true);
    expect(useAppStore.getState()).toMatchObject({ velocityPanelOpen: true, activeTabId: "speed" });
    keyDown("V", { ctrlKey: true, shiftKey: true });
    expect(useAppStore.getState().velocityPanelOpen).toBe(false);
    expect(useAppStore.getState().openTabs.map((tab) => tab.id)).toEqual(["a", "b", "c"]);
    await waitFor(() => expect(shell.sent("telemetry_track")).toHaveLength(2));
  });

  it("opens no tab whose view is not built, whichever bound key is pressed", () => {
    for (const shortcut of SHORTCUTS) keyDown(shortcut.key, { ctrlKey: shortcut.meta, shiftKey: shortcut.shift });
    const opened = useAppStore.getState().openTabs;
    expect(opened.filter((tab) => !tabTypeShown(tab.type))).toEqual([]);
    expect(opened.map((tab) => tab.type).every((type) => type === "task" || type === "speed")).toBe(true);
  });

  it("keeps an input's keys but closes the tab from it", () => {
    const input = document.body.appendChild(document.createElement("input"));
    keyDown("p", { ctrlKey: true }, input);
    expect(useAppStore.getState().quickOpenOpen).toBe(false);
    keyDown("w", { ctrlKey: true }, input);
    expect(useAppStore.getState().openTabs.map((t) => t.id)).toEqual(["b", "c"]);
  });

  it("Escape closes the help first, then settings, and nothing while a modal dialog is open", () => {
    act(() => useAppStore.setState({ settingsOpen: true, shortcutsModalOpen: true }));
    const dialog = document.body.appendChild(document.createElement("dialog"));
    dialog.setAttribute("open", "");
    keyDown("Escape");
    expect(useAppStore.getState()).toMatchObject({ settingsOpen: true, shortcutsModalOpen: true });
    dialog.remove();
    keyDown("Escape");
    expect(useAppStore.getState()).toMatchObject({ settingsOpen: true, shortcutsModalOpen: false });
    keyDown("Escape");
    expect(useAppStore.getState().settingsOpen).toBe(false);
  });
});

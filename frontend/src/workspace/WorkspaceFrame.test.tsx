// The workspace frame: its regions and the sidebar resize handle.
import { act, cleanup, fireEvent, render, screen, within, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge } from "../bridge/bridge";
import { DEFAULT_SIDEBAR_WIDTH, SIDEBAR_WIDTH_KEY, useAppStore } from "../stores/appStore";
import { FakeShell } from "../test/fakeShell";
import { WorkspaceFrame } from "./WorkspaceFrame";

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  shell
    .on("get_engine_version", () => ({ claudeCode: "2.1.196", korvane: "1.3.0" }))
    .on("get_repo_head_branch", () => "main");
  useAppStore.setState({ projectPath: "/repo", view: "main", sidebarWidth: 260, sidebarCollapsed: false });
});
afterEach(async () => {
  cleanup();
  await shell.drain();
  useAppStore.setState({
    projectPath: null,
    repoInfo: null,
    settingsOpen: false,
    settingsInitialTarget: null,
    sidebarWidth: DEFAULT_SIDEBAR_WIDTH,
    sidebarCollapsed: false,
  });
  localStorage.clear();
  FakeShell.uninstall();
});

const frame = () => screen.getByTestId("workspace-frame");
const width = () => frame().style.getPropertyValue("--sidebar-width");

describe("WorkspaceFrame", () => {
  it("holds the sidebar, the tab bar over the main area and the status bar, and hides the handle while collapsed", async () => {
    render(<WorkspaceFrame />);
    await waitFor(() => {
      expect(frame().hasAttribute("data-recording-allow")).toBe(true);
      expect(width()).toBe("260px");
    });
    for (const id of ["sidebar", "tab-bar", "main-area"]) expect(screen.getByTestId(id)).toBeTruthy();
    // The versions come with their own answers, after the frame has its attributes.
    await waitFor(() =>
      expect(screen.getByRole("status", { name: "Project status" }).textContent).toContain(
        "claude 2.1.196 · korvane 1.3.0",
      ),
    );
    const handle = screen.getByRole("separator", { name: "Resize sidebar" });
    expect([
      handle.getAttribute("aria-valuenow"),
      handle.getAttribute("aria-valuemin"),
      handle.getAttribute("aria-valuemax"),
    ]).toEqual(["260", "220", "400"]);
    // The keyboard moves the edge too, within its limits, and the handle stands inside the sidebar's landmark.
    expect(screen.getByRole("navigation", { name: "Sidebar" }).contains(handle)).toBe(true);
    const widths = ["ArrowRight", "ArrowLeft", "ArrowLeft", "End", "Home"].map((key) => {
      fireEvent.keyDown(handle, { key });
      return useAppStore.getState().sidebarWidth;
    });
    expect(widths).toEqual([276, 260, 244, 400, 220]);

    act(() => useAppStore.getState().toggleSidebar());
    expect(frame().hasAttribute("data-sidebar-collapsed")).toBe(true);
    expect(screen.queryByRole("separator", { name: "Resize sidebar" })).toBeNull();
  });

  it("starts the Tab order with a skip link that puts the focus in the main area", async () => {
    render(<WorkspaceFrame />);
    await shell.quiet();
    const main = screen.getByRole("main", { name: "Main area" });
    expect(main.contains(screen.getByTestId("tab-bar"))).toBe(true);
    const focusable = [...document.querySelectorAll<HTMLElement>("a[href], button, input, [tabindex]")].filter(
      (element) => element.tabIndex >= 0,
    );
    const skip = screen.getByRole("link", { name: "Skip to main area" });
    expect(focusable[0]).toBe(skip);
    fireEvent.click(skip);
    expect(document.activeElement).toBe(main);
  });

  it("ignores moves under 3 px, follows the pointer within 220-400 without the store, and stores the width on release", async () => {
    render(<WorkspaceFrame />);
    await shell.quiet();
    const handle = screen.getByRole("separator", { name: "Resize sidebar" });

    fireEvent.mouseDown(handle, { button: 0, clientX: 500 });
    expect(frame().hasAttribute("data-resizing")).toBe(true);
    expect(handle.hasAttribute("data-dragging")).toBe(true);
    expect(document.body.style.cursor).toBe("col-resize");
    fireEvent.mouseMove(document, { clientX: 502 });
    expect(width()).toBe("260px");
    fireEvent.mouseUp(document, { clientX: 502 });
    // A press that never passed the threshold is no drag: nothing is stored.
    expect(localStorage.getItem(SIDEBAR_WIDTH_KEY)).toBeNull();
    expect(frame().hasAttribute("data-resizing")).toBe(false);
    expect(document.body.style.cursor).toBe("");

    fireEvent.mouseDown(handle, { button: 0, clientX: 500 });
    fireEvent.mouseMove(document, { clientX: 503 });
    expect(width()).toBe("263px");
    // Once dragging, small moves count too.
    fireEvent.mouseMove(document, { clientX: 501 });
    expect(width()).toBe("261px");
    fireEvent.mouseMove(document, { clientX: 900 });
    expect(width()).toBe("400px");
    expect(useAppStore.getState().sidebarWidth).toBe(260);
    fireEvent.mouseMove(document, { clientX: 100 });
    expect(width()).toBe("220px");
    fireEvent.mouseMove(document, { clientX: 580 });
    fireEvent.mouseUp(document, { clientX: 580 });
    expect(useAppStore.getState().sidebarWidth).toBe(340);
    expect(localStorage.getItem(SIDEBAR_WIDTH_KEY)).toBe("340");
    expect(handle.hasAttribute("data-dragging")).toBe(false);
    expect(width()).toBe("340px");

    fireEvent.doubleClick(handle);
    expect(useAppStore.getState().sidebarWidth).toBe(220);
    expect(width()).toBe("220px");
  });

  it("shows the settings overlay while settings are open: the project segment opens it at General, Escape closes it", async () => {
    shell.on("read_config", () => ({ version: "1", repo: { runCommand: "make run" } }));
    useAppStore.setState({
      repoInfo: { path: "/repo", hasKorvane: true },
      settingsInitialTarget: { section: "privacy", openSyncLog: false },
    });
    render(<WorkspaceFrame />);
    await act(() => shell.settleBeforeAbsence());
    expect(screen.queryByRole("dialog", { name: "Settings" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Project root: /repo. Click to open project settings." }));
    // The settings' code loads the first time they open.
    const overlay = await screen.findByRole("dialog", { name: "Settings" });
    await waitFor(() => {
      expect(within(overlay).getByRole("tab", { name: "General" }).getAttribute("aria-selected")).toBe("true");
      expect((within(overlay).getByRole("textbox", { name: "Run command" }) as HTMLInputElement).value).toBe(
        "make run",
      );
    });
    fireEvent.keyDown(within(overlay).getByRole("button", { name: "Close settings" }), { key: "Escape" });
    expect(useAppStore.getState().settingsOpen).toBe(false);
    expect(screen.queryByRole("dialog", { name: "Settings" })).toBeNull();
  });
});

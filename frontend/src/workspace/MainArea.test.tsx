// The main area: vanished task tabs and tabs without a built view close, the view by tab type, the welcome state.
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useAppStore, type Tab } from "../stores/appStore";
import { useTaskStore } from "../stores/taskStore";
import type { TaskSummary } from "../tasks/types";
import { MainArea } from "./MainArea";

// The Reviews view sits behind a build-time switch; here it is off, so its tabs have nothing to show.
vi.mock("../surfaces/builtSurfaces", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../surfaces/builtSurfaces")>()),
  reviewsSurfaceEnabled: false,
}));

const summary = (id: string): TaskSummary => ({ id, title: id, stage: "scope", status: "active", type: "task" });
const tabs = (...list: Tab[]) => list;

afterEach(() => {
  cleanup();
  useAppStore.setState({ openTabs: [], activeTabId: null });
  useTaskStore.getState().reset();
});

describe("MainArea", () => {
  it("keeps a tab for an unknown task before the first load and closes it once the list has loaded without it", () => {
    useAppStore.setState({
      openTabs: tabs({ id: "gone", title: "Gone", type: "task" }, { id: "kept", title: "Kept", type: "task" }, { id: "src/a.ts", title: "a.ts", type: "file" }),
      activeTabId: "gone",
    });
    render(<MainArea />);
    expect(useAppStore.getState().openTabs.map((tab) => tab.id)).toEqual(["gone", "kept", "src/a.ts"]);
    expect(screen.getByTestId("task-tab-content").getAttribute("data-task-id")).toBe("gone");

    act(() => useTaskStore.setState({ tasks: { kept: summary("kept") }, hasLoadedOnce: true }));
    expect(useAppStore.getState().openTabs.map((tab) => tab.id)).toEqual(["kept", "src/a.ts"]);
    expect(screen.getByTestId("task-tab-content").getAttribute("data-task-id")).toBe("kept");

    // A task deleted later closes its tab too.
    act(() => useTaskStore.getState().removeTask("kept"));
    expect(useAppStore.getState().openTabs.map((tab) => tab.id)).toEqual(["src/a.ts"]);
    expect(screen.getByTestId("file-viewer").getAttribute("data-path")).toBe("src/a.ts");
  });

  it("shows the welcome state with tabs open but no active tab, hinting only at shortcuts that work, as caps", () => {
    useAppStore.setState({ openTabs: tabs({ id: "src/a.ts", title: "a.ts", type: "file" }), activeTabId: null });
    render(<MainArea />);
    const welcome = screen.getByTestId("welcome-state");
    expect(welcome.textContent).toContain("Select a task to get started");
    expect(welcome.textContent).toContain("or create a new one");
    const hints = [...welcome.querySelectorAll("li")].map((hint) => [hint.firstChild?.textContent, [...hint.querySelectorAll("kbd")].map((cap) => cap.textContent)]);
    expect(hints).toEqual([
      ["New task", ["Ctrl", "N"]],
      ["Quick open", ["Ctrl", "P"]],
      ["Keyboard shortcuts", ["Ctrl", "?"]],
    ]);
    expect(screen.queryByTestId("file-viewer")).toBeNull();
  });

  it("chooses the view by tab type; an active id that names no open tab leaves the area empty", () => {
    useAppStore.setState({ openTabs: tabs({ id: "changelog", title: "Changelog", type: "changelog" }), activeTabId: "changelog" });
    render(<MainArea />);
    expect(screen.getByTestId("changelog-view")).toBeTruthy();
    act(() => useAppStore.setState({ activeTabId: "missing" }));
    expect(screen.getByTestId("main-area").childElementCount).toBe(0);
  });

  it("closes every tab whose view is switched off, whether it was there before or opens later, keeping the rest", () => {
    const unbuilt = tabs({ id: "reviews", title: "Reviews", type: "reviews" });
    useAppStore.setState({ openTabs: [{ id: "src/a.ts", title: "a.ts", type: "file" }, ...unbuilt], activeTabId: "reviews" });
    render(<MainArea />);
    expect(useAppStore.getState().openTabs.map((tab) => tab.id)).toEqual(["src/a.ts"]);
    expect(useAppStore.getState().activeTabId).toBe("src/a.ts");
    expect(screen.getByTestId("file-viewer")).toBeTruthy();

    act(() => useAppStore.getState().openReviews());
    expect(useAppStore.getState().openTabs.map((tab) => tab.id)).toEqual(["src/a.ts"]);
    expect(screen.getByTestId("file-viewer")).toBeTruthy();
  });

  it.each([
    ["backlog", "backlog-view"],
    ["pull-requests", "pull-request-queue"],
    ["memory", "memory-locked-state"],
  ] as const)("shows the %s tab's own view", (type, testId) => {
    useAppStore.setState({ openTabs: tabs({ id: type, title: type, type }), activeTabId: type });
    render(<MainArea />);
    expect(useAppStore.getState().openTabs.map((tab) => tab.id)).toEqual([type]);
    expect(screen.getByTestId(testId)).toBeTruthy();
  });
});

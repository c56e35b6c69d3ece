// The main area: vanished task tabs and tabs without a built view close, the view by tab type, the welcome state,
// and costly views kept mounted, hidden and resting, once left.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useDrawerEscape } from "../reviews/coverage/useDrawerEscape";
import { useAppStore, type Tab } from "../stores/appStore";
import { useBacklogStore, type BacklogItem } from "../stores/backlogStore";
import { useTaskStore } from "../stores/taskStore";
import type { TaskSummary } from "../tasks/types";
import { KeptView } from "./KeptView";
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
  useBacklogStore.getState().reset();
});

describe("MainArea", () => {
  it("keeps a tab for an unknown task before the first load and closes it once the list has loaded without it", async () => {
    useAppStore.setState({
      openTabs: tabs(
        { id: "gone", title: "Gone", type: "task" },
        { id: "kept", title: "Kept", type: "task" },
        { id: "src/a.ts", title: "a.ts", type: "file" },
      ),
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
    expect((await screen.findByTestId("file-viewer")).getAttribute("data-path")).toBe("src/a.ts");
  });

  it("shows the welcome state with tabs open but no active tab, hinting only at shortcuts that work, as caps", () => {
    useAppStore.setState({ openTabs: tabs({ id: "src/a.ts", title: "a.ts", type: "file" }), activeTabId: null });
    render(<MainArea />);
    const welcome = screen.getByTestId("welcome-state");
    expect(welcome.textContent).toContain("Select a task to get started");
    expect(welcome.textContent).toContain("or create a new one");
    const hints = [...welcome.querySelectorAll("li")].map((hint) => [
      hint.firstChild?.textContent,
      [...hint.querySelectorAll("kbd")].map((cap) => cap.textContent),
    ]);
    expect(hints).toEqual([
      ["New task", ["Ctrl", "N"]],
      ["Quick open", ["Ctrl", "P"]],
      ["Keyboard shortcuts", ["Ctrl", "?"]],
    ]);
    expect(screen.queryByTestId("file-viewer")).toBeNull();
  });

  it("chooses the view by tab type; an active id that names no open tab leaves the area empty", async () => {
    useAppStore.setState({
      openTabs: tabs({ id: "changelog", title: "Changelog", type: "changelog" }),
      activeTabId: "changelog",
    });
    render(<MainArea />);
    expect(await screen.findByTestId("changelog-view")).toBeTruthy();
    act(() => useAppStore.setState({ activeTabId: "missing" }));
    expect(screen.getByTestId("main-area").childElementCount).toBe(0);
  });

  it("closes every tab whose view is switched off, whether it was there before or opens later, keeping the rest", async () => {
    const unbuilt = tabs({ id: "reviews", title: "Reviews", type: "reviews" });
    useAppStore.setState({
      openTabs: [{ id: "src/a.ts", title: "a.ts", type: "file" }, ...unbuilt],
      activeTabId: "reviews",
    });
    render(<MainArea />);
    expect(useAppStore.getState().openTabs.map((tab) => tab.id)).toEqual(["src/a.ts"]);
    expect(useAppStore.getState().activeTabId).toBe("src/a.ts");
    expect(await screen.findByTestId("file-viewer")).toBeTruthy();

    act(() => useAppStore.getState().openReviews());
    expect(useAppStore.getState().openTabs.map((tab) => tab.id)).toEqual(["src/a.ts"]);
    expect(screen.getByTestId("file-viewer")).toBeTruthy();
  });

  it.each([
    ["backlog", "backlog-view"],
    ["pull-requests", "pull-request-queue"],
    ["memory", "memory-locked-state"],
  ] as const)("shows the %s tab's own view", async (type, testId) => {
    useAppStore.setState({ openTabs: tabs({ id: type, title: type, type }), activeTabId: type });
    render(<MainArea />);
    expect(useAppStore.getState().openTabs.map((tab) => tab.id)).toEqual([type]);
    expect(await screen.findByTestId(testId)).toBeTruthy();
  });
});

describe("kept views", () => {
  const idea = (id: string): BacklogItem => ({
    id,
    title: `Idea ${id}`,
    rawText: id,
    type: "task",
    labels: [],
    dependsOn: [],
    groomingStatus: "completed",
    createdAt: "2026-05-01T12:00:00Z",
  });
  const backlogTab: Tab = { id: "backlog", title: "Backlog", type: "backlog" };
  const fileTab: Tab = { id: "src/a.ts", title: "a.ts", type: "file" };
  const frameOf = (element: HTMLElement) => element.parentElement!;
  const show = (id: string) => act(() => useAppStore.setState({ activeTabId: id }));

  it("keeps a left backlog mounted, inert and hidden, with its selection; a closed tab takes it away", async () => {
    useBacklogStore.setState({ items: { a: idea("a"), b: idea("b") }, selectedItemId: null });
    useAppStore.setState({ openTabs: tabs(backlogTab, fileTab), activeTabId: "backlog" });
    render(<MainArea />);
    // Each view's code loads the first time it shows.
    const view = await screen.findByTestId("backlog-view");
    fireEvent.click(screen.getByRole("checkbox", { name: "Select Idea a" }));
    expect(frameOf(view).getAttribute("data-shown")).toBe("true");

    show("src/a.ts");
    expect(await screen.findByTestId("file-viewer")).toBeTruthy();
    expect(view.isConnected).toBe(true);
    expect(frameOf(view).getAttribute("data-shown")).toBe("false");
    expect(frameOf(view).hasAttribute("inert")).toBe(true);
    expect(frameOf(view).getAttribute("aria-hidden")).toBe("true");

    show("backlog");
    expect(screen.getByTestId("backlog-view")).toBe(view);
    expect(frameOf(view).hasAttribute("inert")).toBe(false);
    expect((screen.getByRole("checkbox", { name: "Select Idea a" }) as HTMLInputElement).checked).toBe(true);
    expect(screen.queryByTestId("file-viewer")).toBeNull();

    act(() => useAppStore.getState().closeTab("backlog"));
    expect(view.isConnected).toBe(false);
    expect(screen.queryByTestId("backlog-view")).toBeNull();
  });

  it("gives Escape to a side drawer only while its view is shown", () => {
    const onClose = vi.fn();
    function Drawer() {
      const drawer = useRef<HTMLElement>(null);
      useDrawerEscape(drawer, onClose);
      return <aside ref={drawer} />;
    }
    const { rerender } = render(
      <KeptView shown={false}>
        <Drawer />
      </KeptView>,
    );
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
    rerender(
      <KeptView shown>
        <Drawer />
      </KeptView>,
    );
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("puts back the scroll offsets a view had when the engine dropped them while it was hidden", () => {
    const { rerender } = render(
      <KeptView shown>
        <div data-testid="area" />
      </KeptView>,
    );
    const area = screen.getByTestId("area");
    area.scrollTop = 120;
    area.scrollLeft = 30;
    fireEvent.scroll(area);
    rerender(
      <KeptView shown={false}>
        <div data-testid="area" />
      </KeptView>,
    );
    area.scrollTop = 0;
    area.scrollLeft = 0;
    // A scroll while hidden (the engine clamping the offsets) is not where the builder left it.
    fireEvent.scroll(area);
    rerender(
      <KeptView shown>
        <div data-testid="area" />
      </KeptView>,
    );
    expect([area.scrollTop, area.scrollLeft]).toEqual([120, 30]);
  });
});

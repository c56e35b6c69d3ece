// The tab bar as the builder uses it: what a tab shows, keys, closing, dragging and the task tab's menu.
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAppStore, type Tab } from "../stores/appStore";
import { useStageRunStore } from "../stores/stageRunStore";
import { useTaskStore } from "../stores/taskStore";
import { TabBar } from "./TabBar";
import { taskSummary } from "./testTasks";

const task = taskSummary;

const tabs = (...list: Tab[]) => useAppStore.setState({ openTabs: list, activeTabId: list[0]?.id ?? null });
const names = () => screen.getAllByRole("tab").map((tab) => tab.getAttribute("data-tab-id"));

beforeEach(() => useAppStore.setState({ openTabs: [], activeTabId: null }));
afterEach(() => {
  cleanup();
  useTaskStore.getState().reset();
  useStageRunStore.getState().reset();
});

describe("tabs", () => {
  it("holds only tabs in the tab list, with each close button beside its tab, not inside it", () => {
    tabs({ id: "a", title: "A", type: "file" }, { id: "b b", title: "B", type: "file" });
    render(<TabBar />);
    const list = screen.getByRole("tablist", { name: "Open sessions" });
    const owned = list
      .getAttribute("aria-owns")!
      .split(" ")
      .map((id) => document.getElementById(id));
    expect(owned).toEqual(screen.getAllByRole("tab"));
    for (const tab of screen.getAllByRole("tab")) expect(tab.querySelector("button")).toBeNull();
    expect(screen.getByRole("button", { name: "Close B" }).previousElementSibling).toBe(screen.getAllByRole("tab")[1]);
  });

  it("says so when no tab is open", () => {
    render(<TabBar />);
    expect(screen.getByText("No open tabs")).toBeTruthy();
    expect(screen.getByRole("tablist", { name: "Open sessions" })).toBeTruthy();
  });

  it("shows a task's current title, its activity and whether it went back to the backlog", () => {
    useTaskStore.setState({
      tasks: {
        "kv-1": task("kv-1", { title: "Renamed task", currentStageStatus: "awaiting_approval" }),
        "kv-2": task("kv-2", { revertedToBacklog: true }),
        "kv-3": task("kv-3", { status: "completed", currentStageStatus: "awaiting_approval" }),
      },
    });
    useStageRunStore.getState().setStageExecution("kv-2", {
      taskId: "kv-2",
      stage: "implementation",
      status: "running",
      progress: 0,
      startedAt: "",
    });
    tabs(
      { id: "kv-1", title: "Old title", type: "task" },
      { id: "kv-2", title: "Task kv-2", type: "task" },
      { id: "kv-3", title: "Task kv-3", type: "task" },
      { id: "notes.md", title: "notes.md", type: "file" },
    );
    render(<TabBar />);
    const [first, second, third] = screen.getAllByRole("tab");
    expect(within(first).getByText("Renamed task")).toBeTruthy();
    expect(within(first).getByRole("img", { name: "awaiting review" })).toBeTruthy();
    expect(within(second).getByText("Reverted to backlog")).toBeTruthy();
    expect(within(second).getByRole("img", { name: "agent running" })).toBeTruthy();
    expect(within(third).queryByRole("img", { name: "awaiting review" })).toBeNull();
    expect(screen.getByRole("button", { name: "Close notes.md" })).toBeTruthy();
  });

  it("moves with the keys, wrapping, and keeps only the active tab in the focus order", () => {
    tabs(
      { id: "a", title: "A", type: "file" },
      { id: "b", title: "B", type: "file" },
      { id: "c", title: "C", type: "file" },
    );
    render(<TabBar />);
    const tab = (id: string) => screen.getAllByRole("tab").find((t) => t.getAttribute("data-tab-id") === id)!;
    expect(screen.getAllByRole("tab").map((t) => t.tabIndex)).toEqual([0, -1, -1]);
    fireEvent.keyDown(tab("a"), { key: "ArrowLeft" });
    expect(useAppStore.getState().activeTabId).toBe("c");
    expect(document.activeElement).toBe(tab("c"));
    fireEvent.keyDown(tab("c"), { key: "ArrowRight" });
    expect(useAppStore.getState().activeTabId).toBe("a");
    fireEvent.keyDown(tab("a"), { key: "End" });
    expect(useAppStore.getState().activeTabId).toBe("c");
    fireEvent.keyDown(tab("b"), { key: "Enter" });
    expect(useAppStore.getState().activeTabId).toBe("b");
  });

  it("closes with the close button without activating, and with the middle button", () => {
    tabs(
      { id: "a", title: "A", type: "file" },
      { id: "b", title: "B", type: "file" },
      { id: "c", title: "C", type: "file" },
    );
    render(<TabBar />);
    fireEvent.click(screen.getByRole("button", { name: "Close B" }));
    expect(names()).toEqual(["a", "c"]);
    expect(useAppStore.getState().activeTabId).toBe("a");
    fireEvent(screen.getAllByRole("tab")[1], new MouseEvent("auxclick", { bubbles: true, button: 1 }));
    expect(names()).toEqual(["a"]);
  });

  it("switches tabs with a vertical wheel and scrolls the strip with a horizontal one", () => {
    tabs({ id: "a", title: "A", type: "file" }, { id: "b", title: "B", type: "file" });
    render(<TabBar />);
    const strip = screen.getByTestId("tab-strip");
    fireEvent.wheel(strip, { deltaY: -30, deltaX: 2 });
    expect(useAppStore.getState().activeTabId).toBe("b");
    fireEvent.wheel(strip, { deltaY: 1, deltaX: 40 });
    expect(useAppStore.getState().activeTabId).toBe("b");
    expect(strip.scrollLeft).toBe(40);
  });
});

describe("dragging a tab", () => {
  // jsdom lays nothing out: each tab, with its close button, is given a 100 px box in order.
  const layOut = () =>
    screen.getAllByRole("tab").forEach((label, index) => {
      const tab = label.parentElement!;
      tab.getBoundingClientRect = () => ({
        left: index * 100,
        width: 100,
        right: index * 100 + 100,
        top: 0,
        bottom: 30,
        height: 30,
        x: index * 100,
        y: 0,
        toJSON: () => null,
      });
    });
  const pointer = (type: string, target: Element | Window, clientX: number) =>
    fireEvent(target, Object.assign(new MouseEvent(type, { bubbles: true, clientX, button: 0 }), { pointerId: 1 }));

  it("reorders once the pointer passed the other tab's centre, and not for a small move", () => {
    tabs(
      { id: "a", title: "A", type: "file" },
      { id: "b", title: "B", type: "file" },
      { id: "c", title: "C", type: "file" },
    );
    render(<TabBar />);
    layOut();
    pointer("pointerdown", screen.getAllByRole("tab")[0], 50);
    pointer("pointermove", window, 54);
    pointer("pointerup", window, 54);
    expect(names()).toEqual(["a", "b", "c"]);

    layOut();
    pointer("pointerdown", screen.getAllByRole("tab")[0], 50);
    pointer("pointermove", window, 260);
    expect(screen.getAllByRole("tab")[2].parentElement!.getAttribute("data-marker")).toBe("right");
    pointer("pointerup", window, 260);
    expect(names()).toEqual(["b", "c", "a"]);
  });
});

describe("task tab menu", () => {
  it("offers the task's actions on a task tab only", () => {
    useTaskStore.setState({ tasks: { "kv-1": task("kv-1") } });
    tabs({ id: "kv-1", title: "Task kv-1", type: "task" }, { id: "memory", title: "Memory", type: "memory" });
    render(<TabBar />);
    fireEvent.contextMenu(screen.getAllByRole("tab")[1]);
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.contextMenu(screen.getAllByRole("tab")[0]);
    expect(screen.getAllByRole("menuitem").map((item) => item.textContent)).toEqual([
      "Reveal in files",
      "Revert to backlog",
      "Cancel task",
      "Delete task",
    ]);
    fireEvent.click(screen.getByRole("menuitem", { name: "Reveal in files" }));
    expect(useAppStore.getState().revealPath).toBe(".korvane/tasks/kv-1");
  });
});

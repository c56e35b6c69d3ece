// The file explorer over the real bridge: lazy folders, file tabs and revealing a path.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { FileExplorer } from "./FileExplorer";

const dir = (path: string) => ({ name: path.split("/").pop()!, path, isDir: true });
const file = (path: string) => ({ name: path.split("/").pop()!, path, isDir: false });

const TREE: Record<string, unknown> = {
  "": [dir(".korvane"), dir("src"), file("README.md")],
  ".korvane": [dir(".korvane/tasks"), file(".korvane/config.yaml")],
  ".korvane/tasks": [dir(".korvane/tasks/t1")],
  ".korvane/tasks/t1": [file(".korvane/tasks/t1/task.md")],
  src: new CommandFailure("Invalid path: directory traversal not allowed"),
};

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  shell.on("list_directory", (args) => TREE[String(args.path)] ?? []);
});
afterEach(async () => {
  cleanup();
  await shell.drain();
  useAppStore.setState({ openTabs: [], activeTabId: null, revealPath: null });
  FakeShell.uninstall();
});

const listed = () => shell.sent("list_directory").map((p) => p.args.path);

describe("FileExplorer", () => {
  it("loads a folder once on first expansion and opens files in tabs", async () => {
    render(<FileExplorer />);
    const korvane = await screen.findByRole("treeitem", { name: ".korvane" });
    fireEvent.click(korvane);
    await screen.findByRole("treeitem", { name: "config.yaml" });
    expect(korvane.getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(korvane);
    expect(screen.queryByRole("treeitem", { name: "config.yaml" })).toBeNull();
    fireEvent.click(korvane);
    await screen.findByRole("treeitem", { name: "config.yaml" });
    expect(listed()).toEqual(["", ".korvane"]);
    fireEvent.click(screen.getByRole("treeitem", { name: "README.md" }));
    expect(useAppStore.getState().openTabs).toEqual([{ id: "README.md", title: "README.md", type: "file" }]);
  });

  it("shows a folder whose listing fails as empty", async () => {
    render(<FileExplorer />);
    fireEvent.click(await screen.findByRole("treeitem", { name: "src" }));
    await waitFor(() => {
      expect(screen.getByRole("treeitem", { name: "src" }).getAttribute("aria-expanded")).toBe("true");
      expect(screen.getAllByRole("treeitem")).toHaveLength(3);
    });
  });

  it("reveals a task folder by expanding each leading part, then focuses it", async () => {
    render(<FileExplorer />);
    await screen.findByRole("treeitem", { name: ".korvane" });
    act(() => useAppStore.setState({ revealPath: ".korvane/tasks/t1" }));
    await waitFor(() => expect(document.activeElement?.getAttribute("data-path")).toBe(".korvane/tasks/t1"));
    expect(listed()).toEqual(["", ".korvane", ".korvane/tasks", ".korvane/tasks/t1"]);
    expect(screen.getByRole("treeitem", { name: "task.md" })).toBeTruthy();
    expect(useAppStore.getState().revealPath).toBeNull();
  });

  it("renders only the rows near the visible part of a long folder, and reveals one far below", async () => {
    const ROW_PX = 24;
    const VIEW_PX = 240;
    // jsdom has no layout: rows get a height, the sidebar's area a visible height, and the tree moves with its scroll.
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.getAttribute("role") === "treeitem" ? ROW_PX : 0;
    });
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.dataset.testid === "area" ? VIEW_PX : 0;
    });
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      const area = this.closest<HTMLElement>('[data-testid="area"]');
      const top = area && this !== area ? -area.scrollTop : 0;
      return { top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
    });
    const many = Array.from({ length: 2_000 }, (_, i) => file(`f${String(i).padStart(4, "0")}`));
    shell.on("list_directory", (args) => (args.path === "" ? many : []));
    try {
      render(
        <div data-testid="area" style={{ overflowY: "auto" }}>
          <FileExplorer />
        </div>,
      );
      await screen.findByRole("treeitem", { name: "f0000" });
      const items = () => screen.getAllByRole("treeitem");
      expect(items().length).toBeLessThan(50);
      expect(items()[0]!.getAttribute("aria-setsize")).toBe("2000");

      act(() => useAppStore.setState({ revealPath: "f1500" }));
      await waitFor(() => expect(document.activeElement?.getAttribute("data-path")).toBe("f1500"));
      const area = screen.getByTestId("area");
      // Scrolled so that the row sits in the middle of the visible part, its neighbours rendered around it.
      expect(area.scrollTop).toBe(1500 * ROW_PX + ROW_PX / 2 - VIEW_PX / 2);
      const paths = items().map((row) => row.dataset.path);
      expect(paths).toContain("f1499");
      expect(paths).toContain("f1501");
      expect(paths).not.toContain("f0000");
      expect(document.activeElement?.getAttribute("aria-posinset")).toBe("1501");
    } finally {
      vi.restoreAllMocks();
    }
  });
});

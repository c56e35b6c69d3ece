// The file explorer over the real bridge: lazy folders, file tabs and revealing a path.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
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
  await shell.settle();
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
    await act(() => shell.settle());
    expect(screen.getByRole("treeitem", { name: "src" }).getAttribute("aria-expanded")).toBe("true");
    expect(screen.getAllByRole("treeitem")).toHaveLength(3);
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
});

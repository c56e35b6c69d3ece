// The sidebar's Backlog section: its newest ten ideas, the way into the tab and the capture button.
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import { useBacklogStore, type BacklogItem } from "../stores/backlogStore";
import { FakeShell } from "../test/fakeShell";
import { SidebarBacklogSection } from "./SidebarBacklogSection";

const item = (id: string, minute: number, fields: Partial<BacklogItem> = {}): BacklogItem => ({
  id,
  title: `Idea ${id}`,
  rawText: `raw ${id}`,
  type: "task",
  groomingStatus: "completed",
  createdAt: `2026-05-01T00:${String(minute).padStart(2, "0")}:00Z`,
  ...fields,
});
const seed = (items: BacklogItem[]) =>
  useBacklogStore.setState({ items: Object.fromEntries(items.map((entry) => [entry.id, entry])) });
const section = () => screen.getByRole("region", { name: "Backlog" });
const rows = () => within(section()).queryAllByRole("button", { name: /^Open backlog item: / });

beforeEach(() => {
  new FakeShell();
  installBridge();
});

afterEach(() => {
  cleanup();
  useBacklogStore.getState().reset();
  useAppStore.setState({ openTabs: [], activeTabId: null });
  window.localStorage.clear();
  FakeShell.uninstall();
});

describe("the sidebar's backlog section", () => {
  it("lists the newest ten unpromoted ideas and links to the rest", () => {
    seed([
      ...Array.from({ length: 11 }, (_, index) => item(`bli-${index}`, index)),
      item("bli-promoted", 59, { promotedTaskId: "kv-1" }),
    ]);
    render(<SidebarBacklogSection onCapture={() => undefined} />);
    expect(rows()).toHaveLength(10);
    expect(rows()[0].getAttribute("aria-label")).toBe("Open backlog item: Idea bli-10");
    expect(within(section()).getByText("11")).toBeTruthy();
    fireEvent.click(within(section()).getByRole("button", { name: "View all in backlog →" }));
    expect(useAppStore.getState().activeTabId).toBe("backlog");
  });

  it("shows the grooming state of a row and opens the item in the backlog tab", () => {
    seed([
      item("bli-g", 1, { groomingStatus: "running", title: "", rawText: "a rough thought" }),
      item("bli-f", 2, { groomingStatus: "failed", groomingError: "agent exited", duplicateOf: "bli-g" }),
    ]);
    render(<SidebarBacklogSection onCapture={() => undefined} />);
    const [failed, grooming] = rows();
    expect(failed.title).toBe("Grooming failed: agent exited");
    expect(within(failed).getByText("Dup").title).toBe("Possible duplicate of bli-g");
    expect(within(grooming).getByText("a rough thought").getAttribute("data-shimmer")).toBe("true");
    fireEvent.click(grooming);
    expect([useBacklogStore.getState().selectedItemId, useAppStore.getState().activeTabId]).toEqual([
      "bli-g",
      "backlog",
    ]);
    fireEvent.click(within(section()).getByRole("button", { name: "Open Backlog" }));
    expect(useBacklogStore.getState().selectedItemId).toBeNull();
  });

  it("names a row with a Dup mark by the words it shows, in the order it shows them", () => {
    seed([
      item("bli-a", 1, { title: "Greet the builder" }),
      item("bli-b", 2, { title: "Say hello", duplicateOf: "bli-a" }),
    ]);
    render(<SidebarBacklogSection onCapture={() => undefined} />);
    const marked = rows().find((row) => within(row).queryByText("Dup") !== null)!;
    // As a screen reader's voice control (and axe's label-content-name-mismatch) reads the row: its
    // text as shown, which its name must hold.
    const shown = marked.textContent!.replace(/\s+/g, " ").trim().toLowerCase();
    expect(shown).toBe("say hello dup");
    expect(marked.getAttribute("aria-label")!.toLowerCase()).toContain(shown);
  });

  it("says there are no ideas, captures one and keeps its open state", () => {
    const onCapture = vi.fn();
    seed([]);
    render(<SidebarBacklogSection onCapture={onCapture} />);
    expect(within(section()).getByText("No ideas yet")).toBeTruthy();
    fireEvent.click(within(section()).getByRole("button", { name: "Capture an idea" }));
    expect(onCapture).toHaveBeenCalledOnce();
    fireEvent.click(within(section()).getByRole("button", { name: "Collapse Backlog" }));
    expect(window.localStorage.getItem("korvane:backlogSectionOpen")).toBe("false");
    expect(within(section()).queryByText("No ideas yet")).toBeNull();
  });
});

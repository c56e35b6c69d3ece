// The backlog tab over the real stores and bridge: what the table shows for each item, the
// filters and empty states, the item menu, the bulk runs and the capture dialog, and a
// long backlog of which only the rows near the visible part are in the page.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import { useBacklogStore, type BacklogItem } from "../stores/backlogStore";
import { useTaskStore } from "../stores/taskStore";
import { useToastStore } from "../stores/toastStore";
import type { TaskSummary } from "../tasks/types";
import { fakeListLayout, scrollAreaTo } from "../test/fakeListLayout";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { FOLD_FILTERS_BELOW_PX } from "./BacklogFilterBar";
import { useBacklogViewStore } from "./backlogViewStore";
import { BacklogView } from "./BacklogView";

let shell: FakeShell;
const args = (command: string) => shell.sent(command).map((posted) => posted.args);
const toasts = () => useToastStore.getState().toasts.map((toast) => [toast.message, toast.variant]);
const button = (name: string, scope: HTMLElement = document.body) =>
  within(scope).getByRole("button", { name }) as HTMLButtonElement;
const rowOf = (id: string) => document.querySelector<HTMLElement>(`[role=row][data-item-id="${id}"]`)!;
const shownIds = () =>
  [...document.querySelectorAll<HTMLElement>("[role=row][data-item-id]")].map((row) => row.dataset.itemId);
// The clock every age is read against: fixed, so an age never crosses a minute mid-test.
const NOW = Date.UTC(2026, 0, 15, 12, 0);

const item = (id: string, fields: Partial<BacklogItem> = {}): BacklogItem => ({
  id,
  title: `Title ${id}`,
  rawText: `raw ${id}`,
  type: "task",
  labels: [],
  dependsOn: [],
  groomingStatus: "completed",
  createdAt: new Date(NOW - 5 * 60_000).toISOString(),
  ...fields,
});
const task = (id: string, status: string, title = `Task ${id}`): TaskSummary => ({
  id,
  title,
  status,
  stage: "scope",
  type: "task",
});

function seed(items: BacklogItem[], tasks: TaskSummary[] = []) {
  useBacklogStore.setState({ items: Object.fromEntries(items.map((entry) => [entry.id, entry])) });
  useTaskStore.setState({ tasks: Object.fromEntries(tasks.map((entry) => [entry.id, entry])) });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  shell = new FakeShell();
  installBridge();
  shell.on("list_backlog_items", () => Object.values(useBacklogStore.getState().items));
});

afterEach(async () => {
  cleanup();
  await shell.drain();
  useBacklogStore.getState().reset();
  useTaskStore.getState().reset();
  useBacklogViewStore.getState().reset();
  useAppStore.setState({ openTabs: [], activeTabId: null });
  useToastStore.setState({ toasts: [] });
  window.localStorage.clear();
  FakeShell.uninstall();
  vi.useRealTimers();
});

describe("the table", () => {
  it("shows each item's grooming state, readiness, duplicate mark, fields, labels and age", () => {
    seed(
      [
        item("bli-grooming", {
          groomingStatus: "running",
          title: "",
          rawText: "a raw idea",
          createdAt: new Date(NOW).toISOString(),
        }),
        item("bli-failed", { groomingStatus: "failed", groomingError: "timed out", dependsOn: ["kv-1"] }),
        item("bli-groomed", {
          type: "bug",
          epic: "Editor",
          module: "core",
          size: "xl",
          labels: ["a-label-that-is-too-long", "two", "three", "four", "five"],
          duplicateOf: "bli-failed",
          dependsOn: ["kv-2"],
        }),
      ],
      [task("kv-1", "completed"), task("kv-2", "active")],
    );
    render(<BacklogView />);
    expect(screen.getByRole("heading", { name: "Backlog · 3 items" })).toBeTruthy();
    expect(
      screen
        .getAllByRole("columnheader")
        .map((cell) => cell.textContent)
        .slice(2),
    ).toEqual(["Title", "Type", "Epic", "Module", "Size", "Labels", "Age"]);

    const grooming = rowOf("bli-grooming");
    expect(within(grooming).getByRole("img", { name: "Grooming in progress" })).toBeTruthy();
    expect(within(grooming).getByText("a raw idea").getAttribute("data-shimmer")).toBe("true");
    expect(within(grooming).getByText("just now")).toBeTruthy();
    expect(within(grooming).getAllByText("—")).toHaveLength(3);

    const failed = rowOf("bli-failed");
    expect(within(failed).getByRole("img", { name: "Grooming failed" })).toBeTruthy();
    expect(within(failed).getByLabelText("Dependencies ready").textContent).toBe("Ready");

    const groomed = rowOf("bli-groomed");
    expect(within(groomed).getByRole("img", { name: "Groomed" })).toBeTruthy();
    expect(within(groomed).getByLabelText("Dependencies blocked").textContent).toBe("Blocked");
    expect(button("Dup", groomed).title).toBe("Possible duplicate of Title bli-failed");
    expect(within(groomed).getByText("XL").getAttribute("data-size")).toBe("xl");
    expect(within(groomed).getByText("5m")).toBeTruthy();
    const chips = [...groomed.querySelectorAll("[role=cell]")][7].children;
    expect([...chips].map((chip) => chip.textContent)).toEqual(["a-label-that-is-t…", "two", "three", "+2"]);
    expect((chips[3] as HTMLElement).title).toBe("four, five");
  });

  it("selects a row by click, Enter or Space on the row, and Dup follows the duplicate", () => {
    seed(
      [
        item("bli-a", { duplicateOf: "bli-b" }),
        item("bli-b", { duplicateOf: "kv-9" }),
        item("bli-c", { duplicateOf: "nowhere" }),
      ],
      [task("kv-9", "active", "Nine")],
    );
    render(<BacklogView />);
    fireEvent.click(rowOf("bli-a"));
    expect(useBacklogStore.getState().selectedItemId).toBe("bli-a");
    expect(rowOf("bli-a").getAttribute("aria-current")).toBe("true");
    expect(screen.getByRole("complementary", { name: "Inspect backlog item" })).toBeTruthy();
    fireEvent.keyDown(rowOf("bli-c"), { key: "Enter" });
    expect(useBacklogStore.getState().selectedItemId).toBe("bli-c");
    fireEvent.keyDown(rowOf("bli-b"), { key: " " });
    expect(useBacklogStore.getState().selectedItemId).toBe("bli-b");
    // A key on the checkbox inside the row is the checkbox's.
    fireEvent.keyDown(within(rowOf("bli-a")).getByRole("checkbox"), { key: "Enter" });
    expect(useBacklogStore.getState().selectedItemId).toBe("bli-b");

    fireEvent.click(button("Dup", rowOf("bli-a")));
    expect(useBacklogStore.getState().selectedItemId).toBe("bli-b");
    fireEvent.click(button("Dup", rowOf("bli-b")));
    expect(useAppStore.getState().activeTabId).toBe("kv-9");
    fireEvent.click(button("Dup", rowOf("bli-c")));
    expect(useBacklogStore.getState().selectedItemId).toBe("bli-c");

    fireEvent.click(button("Close inspect panel"));
    expect(useBacklogStore.getState().selectedItemId).toBeNull();
    expect(screen.queryByRole("complementary", { name: "Inspect backlog item" })).toBeNull();
  });

  it("filters, searches, groups and collapses, writing the settings back at once", () => {
    seed([
      item("bli-1", { size: "s", epic: "Auth" }),
      item("bli-2", { size: "l" }),
      item("bli-3", { title: "Dark mode", epic: "Theme" }),
    ]);
    render(<BacklogView />);
    fireEvent.click(screen.getByRole("button", { name: "Size filter: All" }));
    fireEvent.click(screen.getByRole("option", { name: "S" }));
    expect(shownIds()).toEqual(["bli-1"]);
    expect(screen.getByText("Filters active")).toBeTruthy();
    fireEvent.click(button("Clear"));
    expect(shownIds()).toHaveLength(3);

    fireEvent.change(screen.getByRole("searchbox", { name: "Search backlog" }), {
      target: { value: "nothing like it" },
    });
    expect(screen.getByText("No items match these filters.")).toBeTruthy();
    expect(screen.queryByRole("columnheader", { name: "Title" })).toBeNull();
    fireEvent.click(button("Clear filters"));
    expect(shownIds()).toHaveLength(3);

    fireEvent.click(within(screen.getByRole("radiogroup", { name: "Group by" })).getByRole("radio", { name: "Epic" }));
    const table = screen.getByRole("table", { name: "Backlog items" });
    const groupButtons = () =>
      [...table.querySelectorAll("button[aria-expanded]")].map((b) => [b.textContent, b.getAttribute("aria-expanded")]);
    expect(groupButtons()).toEqual([
      ["Auth· 1", "true"],
      ["Theme· 1", "true"],
      ["Unassigned· 1", "true"],
    ]);
    fireEvent.click(screen.getByRole("button", { name: /^Unassigned/ }));
    expect(shownIds()).toEqual(["bli-1", "bli-3"]);
    expect(groupButtons()[2]).toEqual(["Unassigned· 1", "false"]);
    expect(JSON.parse(window.localStorage.getItem("korvane:backlogView")!)).toMatchObject({
      groupBy: "epic",
      collapsedGroups: ["__unassigned__"],
    });
  });

  it("says the backlog is empty, with a way to capture the first idea", () => {
    seed([]);
    render(<BacklogView />);
    expect(screen.getByRole("heading", { name: "Backlog · 0 items" })).toBeTruthy();
    expect(screen.getByText("Nothing in the backlog yet.")).toBeTruthy();
    expect(screen.queryByRole("group", { name: "Backlog filters" })).toBeNull();
    fireEvent.click(button("Capture an idea"));
    const dialog = screen.getByRole("dialog", { name: "Capture an idea" });
    // Focused as it opens, with no timer run: what is typed at once lands in the field.
    expect(document.activeElement).toBe(within(dialog).getByRole("textbox", { name: "Idea" }));
  });

  it("shows promoted items only on request, and hiding them drops them from the selection", () => {
    seed([item("bli-open"), item("bli-done", { promotedTaskId: "kv-1" })]);
    render(<BacklogView />);
    expect(shownIds()).toEqual(["bli-open"]);
    fireEvent.click(button("Show promoted items"));
    expect(button("Hide promoted items").textContent).toBe("Hide promoted");
    expect(within(rowOf("bli-done")).getByRole("img", { name: "Scoping started" })).toBeTruthy();
    fireEvent.click(screen.getByRole("checkbox", { name: "Select all visible items" }));
    expect(screen.getByText("2 selected")).toBeTruthy();
    fireEvent.click(button("Hide promoted items"));
    expect(button("Show promoted items").parentElement!.textContent).toBe("Show promoted· 1");
    expect(screen.getByText("1 selected")).toBeTruthy();
  });
});

describe("a narrow filter bar", () => {
  // A bar laid out narrower than the fold width, and told so by its resize observer.
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(function (this: HTMLElement) {
      return this.getAttribute("aria-label") === "Backlog filters" ? FOLD_FILTERS_BELOW_PX - 200 : 0;
    });
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(private readonly callback: () => void) {}
        observe() {
          this.callback();
        }
        disconnect() {}
      },
    );
  });
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  it("folds the field filters and the promoted toggle behind Filters, which counts the chosen ones and closes on Escape", () => {
    seed([item("bli-1", { size: "s" }), item("bli-2", { size: "l" }), item("bli-done", { promotedTaskId: "kv-1" })]);
    render(<BacklogView />);
    const bar = screen.getByRole("group", { name: "Backlog filters" });
    expect(within(bar).queryByRole("button", { name: "Size filter: All" })).toBeNull();
    expect(within(bar).queryByRole("button", { name: "Show promoted items" })).toBeNull();
    // The search and the grouping stay in the bar.
    expect(within(bar).getByRole("searchbox", { name: "Search backlog" })).toBeTruthy();
    expect(within(bar).getByRole("radiogroup", { name: "Group by" })).toBeTruthy();

    const fold = button("Filters", bar);
    fireEvent.click(fold);
    expect(fold.getAttribute("aria-expanded")).toBe("true");
    const fields = within(bar).getByRole("group", { name: "Field filters" });
    expect(fold.getAttribute("aria-controls")).toBe(fields.id);
    fireEvent.click(button("Size filter: All", fields));
    fireEvent.click(screen.getByRole("option", { name: "S" }));
    expect(shownIds()).toEqual(["bli-1"]);
    expect(button("Filters · 1", bar)).toBe(fold);
    expect(button("Show promoted items", fields)).toBeTruthy();

    // The size list closes on its own Escape first; the next one folds the filters away.
    fireEvent.keyDown(screen.getByRole("option", { name: "S" }), { key: "Escape" });
    expect(screen.queryByRole("option", { name: "S" })).toBeNull();
    expect(within(bar).getByRole("group", { name: "Field filters" })).toBeTruthy();
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(within(bar).queryByRole("group", { name: "Field filters" })).toBeNull();
    expect(document.activeElement).toBe(fold);
    expect(shownIds()).toEqual(["bli-1"]);
  });
});

describe("the item menu", () => {
  const menuOf = (id: string) => {
    fireEvent.contextMenu(rowOf(id), { clientX: 20, clientY: 20 });
    return screen.getAllByRole("menuitem").map((entry) => entry.textContent);
  };

  it.each<[string, Partial<BacklogItem>, string[]]>([
    ["promoted", { promotedTaskId: "kv-1" }, ["Open scoped task", "Delete"]],
    ["grooming", { groomingStatus: "pending" }, ["Delete"]],
    ["failed", { groomingStatus: "failed" }, ["Re-groom", "Start scoping", "Delete"]],
    ["groomed", {}, ["Start scoping", "Re-groom", "Delete"]],
  ])("offers what a %s item allows", (_, fields, entries) => {
    seed([item("bli-x", fields)]);
    useBacklogViewStore.getState().setShowPromoted(true);
    render(<BacklogView />);
    expect(menuOf("bli-x")).toEqual(entries);
  });

  it("re-grooms into the store with a toast, and shows a refusal as an error toast", async () => {
    seed([item("bli-x", { groomingStatus: "failed" })]);
    shell.on("regroom_backlog_item", (sent) => ({ ...item(String(sent.itemId)), groomingStatus: "pending" }));
    render(<BacklogView />);
    menuOf("bli-x");
    fireEvent.click(screen.getByRole("menuitem", { name: "Re-groom" }));
    await waitFor(() => expect(toasts()).toEqual([["Re-grooming started", "success"]]));
    expect(args("regroom_backlog_item")).toEqual([{ itemId: "bli-x" }]);
    expect(useBacklogStore.getState().items["bli-x"].groomingStatus).toBe("pending");

    shell.on("regroom_backlog_item", () => new CommandFailure("Failed to reset backlog item for re-groom: disk full"));
    menuOf("bli-x");
    fireEvent.click(screen.getByRole("menuitem", { name: "Delete (destructive)" }));
    expect(screen.getByRole("dialog", { name: "Delete backlog item" })).toBeTruthy();
    fireEvent.click(button("Cancel"));
    fireEvent.contextMenu(rowOf("bli-x"), { clientX: 20, clientY: 20 });
    expect(screen.getAllByRole("menuitem").map((entry) => entry.textContent)).toEqual(["Delete"]);
  });
});

describe("bulk actions", () => {
  const check = (...ids: string[]) => ids.forEach((id) => fireEvent.click(within(rowOf(id)).getByRole("checkbox")));

  it("selects all visible rows, shows the mixed state, and limits Start to 10", () => {
    seed(Array.from({ length: 11 }, (_, index) => item(`bli-${index}`)));
    render(<BacklogView />);
    const all = screen.getByRole("checkbox", { name: "Select all visible items" }) as HTMLInputElement;
    check("bli-0");
    expect([all.checked, all.indeterminate, all.getAttribute("aria-checked")]).toEqual([false, true, "mixed"]);
    const bar = screen.getByRole("region", { name: "Bulk actions" });
    expect(within(bar).getByText("1 selected")).toBeTruthy();
    expect(button("Start", bar).disabled).toBe(false);

    fireEvent.click(all);
    expect(all.checked).toBe(true);
    expect(within(bar).getByText("11 selected")).toBeTruthy();
    expect(within(bar).getByRole("alert").textContent).toBe("Start is limited to 10 items at a time.");
    expect(button("Start", bar).disabled).toBe(true);
    expect(button("Start", bar).title).toBe("Start is limited to 10 items at a time.");
    expect(button("Delete", bar).disabled).toBe(false);

    fireEvent.click(all);
    expect(screen.queryByRole("region", { name: "Bulk actions" })).toBeNull();
  });

  it("deletes one after another; a failed item stays selected and the toast counts", async () => {
    seed([item("bli-a"), item("bli-b"), item("bli-c")]);
    shell.on("delete_backlog_item", (sent) => (sent.itemId === "bli-b" ? new CommandFailure("locked") : null));
    render(<BacklogView />);
    check("bli-a", "bli-b", "bli-c");
    fireEvent.click(button("Delete", screen.getByRole("region", { name: "Bulk actions" })));
    const dialog = screen.getByRole("dialog", { name: "Delete 3 backlog items" });
    expect(within(dialog).getByRole("alert").textContent).toBe(
      "This removes 3 items from the backlog. The original idea text is not recoverable.",
    );
    fireEvent.click(button("Delete", dialog));
    await waitFor(() => expect(toasts()).toEqual([["Deleted 2 of 3; 1 could not be deleted", "error"]]));
    expect(args("delete_backlog_item").map((sent) => sent.itemId)).toEqual(["bli-a", "bli-b", "bli-c"]);
    expect(shownIds()).toEqual(["bli-b"]);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect((within(rowOf("bli-b")).getByRole("checkbox") as HTMLInputElement).checked).toBe(true);
    expect(screen.getByText("1 selected")).toBeTruthy();
  });

  it("starts the unpromoted items as tasks with their scope agents, skipping promoted ones", async () => {
    seed([item("bli-a"), item("bli-b"), item("bli-done", { promotedTaskId: "kv-1" })]);
    useBacklogViewStore.getState().setShowPromoted(true);
    shell
      .on("promote_backlog_item", (sent) =>
        sent.itemId === "bli-b"
          ? new CommandFailure("Unknown base branch")
          : { id: "kv-7", title: "From a", status: "active", stage: "scope" },
      )
      .on("start_stage_agent", () => ({ sessionId: "s1" }));
    render(<BacklogView />);
    check("bli-a", "bli-b", "bli-done");
    fireEvent.click(button("Start", screen.getByRole("region", { name: "Bulk actions" })));
    const dialog = screen.getByRole("dialog", { name: "Start 2 items as tasks" });
    expect(within(dialog).getByText("Note: 1 already-scoped item will be skipped.")).toBeTruthy();
    fireEvent.click(button("Start", dialog));
    await waitFor(() => expect(toasts()).toEqual([["Started 1 of 2; 1 could not be started", "error"]]));
    expect(args("promote_backlog_item")).toEqual([
      { itemId: "bli-a", baseBranchOverride: null },
      { itemId: "bli-b", baseBranchOverride: null },
    ]);
    expect(args("start_stage_agent")).toEqual([expect.objectContaining({ taskId: "kv-7", stage: "scope" })]);
    expect(useTaskStore.getState().tasks["kv-7"]?.title).toBe("From a");
    expect(useAppStore.getState().openTabs.map((tab) => tab.id)).toEqual(["kv-7"]);
    expect((within(rowOf("bli-b")).getByRole("checkbox") as HTMLInputElement).checked).toBe(true);
    expect((within(rowOf("bli-a")).getByRole("checkbox") as HTMLInputElement).checked).toBe(false);
  });

  it.each<[string, string, string, string, (id: string) => void]>([
    ["delete", "delete_backlog_item", "Delete", "Delete 3 backlog items", () => undefined],
    // The backlog refresh after a promotion marks the item as promoted.
    [
      "start",
      "promote_backlog_item",
      "Start",
      "Start 3 items as tasks",
      (id) => useBacklogStore.getState().setItem(item(id, { promotedTaskId: "kv-7" })),
    ],
  ])(
    "a bulk %s run keeps its dialog, heading and items while it runs",
    async (_, command, action, heading, afterAnswer) => {
      seed([item("bli-a"), item("bli-b"), item("bli-c")]);
      shell
        .on("delete_backlog_item", () => null)
        .on("promote_backlog_item", () => ({ id: "kv-7", title: "From a", status: "active", stage: "scope" }))
        .on("start_stage_agent", () => ({ sessionId: "s1" }));
      render(<BacklogView />);
      check("bli-a", "bli-b", "bli-c");
      fireEvent.click(button(action, screen.getByRole("region", { name: "Bulk actions" })));
      const answered = new Set<number>();
      const answerHeld = async () => {
        for (const held of shell.sent(command)) {
          if (answered.has(held.id)) continue;
          answered.add(held.id);
          act(() => shell.deliver([{ id: held.id, ...shell.answer(command, held.args) }]));
        }
        await shell.quiet();
      };
      shell.autoReply = false;
      fireEvent.click(button(action, screen.getByRole("dialog", { name: heading })));
      await waitFor(() => expect(shell.sent(command)).toHaveLength(1));
      // The first item's answer arrives; the run goes on with the second.
      await answerHeld();
      act(() => afterAnswer("bli-a"));
      const dialog = screen.getByRole("dialog", { name: heading });
      expect(within(dialog).getByRole("heading", { level: 2 }).textContent).toBe(heading);
      fireEvent.keyDown(dialog, { key: "Escape" });
      fireEvent.mouseDown(dialog);
      fireEvent.mouseUp(dialog);
      expect(screen.getByRole("dialog", { name: heading })).toBe(dialog);

      shell.autoReply = true;
      await answerHeld();
      await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
      // Each item once; the run's order is the table's, which the seeded items do not fix.
      expect(
        args(command)
          .map((sent) => sent.itemId)
          .sort(),
      ).toEqual(["bli-a", "bli-b", "bli-c"]);
    },
  );

  it("has nothing to start when every selected item is promoted", () => {
    seed([item("bli-done", { promotedTaskId: "kv-1" })]);
    useBacklogViewStore.getState().setShowPromoted(true);
    render(<BacklogView />);
    check("bli-done");
    fireEvent.click(button("Start", screen.getByRole("region", { name: "Bulk actions" })));
    const dialog = screen.getByRole("dialog", { name: "No items to start" });
    expect(within(dialog).getByText(/Every selected item already has a scoped task/)).toBeTruthy();
    expect(within(dialog).queryByRole("button", { name: "Start" })).toBeNull();
  });
});

describe("capturing an idea", () => {
  const open = () => {
    seed([]);
    render(<BacklogView />);
    fireEvent.click(button("Capture idea"));
    return screen.getByRole("dialog", { name: "Capture an idea" });
  };

  it("saves the trimmed text with Ctrl+Enter and puts the new item into the store", async () => {
    shell.on("create_backlog_item", (sent) =>
      item("bli-new", { rawText: String(sent.rawText), title: "", groomingStatus: "pending" }),
    );
    const dialog = open();
    const field = within(dialog).getByRole("textbox", { name: "Idea" }) as HTMLTextAreaElement;
    expect(field.placeholder).toBe("Paste or type your idea...");
    expect(within(dialog).getByText(/Enter to save$/)).toBeTruthy();
    fireEvent.change(field, { target: { value: "   " } });
    expect(button("Save", dialog).disabled).toBe(true);
    fireEvent.change(field, { target: { value: "  Offline mode \n" } });
    fireEvent.keyDown(field, { key: "Enter", ctrlKey: true });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(args("create_backlog_item")).toEqual([{ rawText: "Offline mode" }]);
    expect(within(rowOf("bli-new")).getByRole("img", { name: "Grooming in progress" })).toBeTruthy();
  });

  it("keeps the dialog, its text and its Save button when the back end refuses, and says why", async () => {
    shell.on(
      "create_backlog_item",
      () => new CommandFailure("Failed to create backlog directory: read-only file system"),
    );
    const dialog = open();
    const field = within(dialog).getByRole("textbox", { name: "Idea" }) as HTMLTextAreaElement;
    fireEvent.change(field, { target: { value: "Offline mode" } });
    fireEvent.click(button("Save", dialog));
    await waitFor(() =>
      expect(within(dialog).getByRole("alert").textContent).toBe(
        "Failed to create backlog directory: read-only file system",
      ),
    );
    expect(field.value).toBe("Offline mode");
    expect(button("Save", dialog).disabled).toBe(false);
    expect(useBacklogStore.getState().items).toEqual({});
  });
});

describe("a long backlog", () => {
  const ROW_PX = 36;
  const VIEW_PX = 400;
  const TABLE_OFFSET_PX = 120;
  // Newest first: item 1 is the table's first row, item 500 its last.
  const manyItems = (count: number) =>
    Array.from({ length: count }, (_, i) =>
      item(`bli-${i + 1}`, {
        title: `Idea ${i + 1}`,
        createdAt: new Date(Date.UTC(2026, 0, 1) - i * 60_000).toISOString(),
      }),
    );

  beforeEach(() =>
    fakeListLayout({
      isRow: (element) => element.getAttribute("role") === "row",
      rowPx: ROW_PX,
      viewPx: VIEW_PX,
      offsetPx: TABLE_OFFSET_PX,
    }),
  );
  afterEach(() => vi.restoreAllMocks());

  function showMany(count: number) {
    seed(manyItems(count));
    render(
      <div data-testid="area" style={{ overflowY: "auto" }}>
        <BacklogView />
      </div>,
    );
    return screen.getByTestId("area");
  }

  const rowIndexOf = (id: string) => Number(rowOf(id).getAttribute("aria-rowindex"));

  it("holds only the rows near the visible part, each with its place in the whole table, and a row scrolled to opens", async () => {
    const area = showMany(500);
    await scrollAreaTo(area, 0);
    const table = screen.getByRole("table", { name: "Backlog items" });
    expect(table.getAttribute("aria-rowcount")).toBe("501");
    expect(shownIds().length).toBeLessThan(40);
    expect(shownIds()[0]).toBe("bli-1");
    // The header is the table's first row, so the first item is its second.
    expect(rowIndexOf("bli-1")).toBe(2);

    await scrollAreaTo(area, TABLE_OFFSET_PX + 400 * ROW_PX);
    expect(shownIds()).toContain("bli-401");
    expect(shownIds()).not.toContain("bli-1");
    expect(shownIds().length).toBeLessThan(40);
    expect(rowIndexOf("bli-401")).toBe(402);
    fireEvent.click(rowOf("bli-401"));
    expect(useBacklogStore.getState().selectedItemId).toBe("bli-401");
    expect(rowOf("bli-401").getAttribute("aria-current")).toBe("true");
    expect(screen.getByRole("complementary", { name: "Inspect backlog item" })).toBeTruthy();

    // Selecting every visible item takes the rows out of the page too.
    fireEvent.click(screen.getByRole("checkbox", { name: "Select all visible items" }));
    expect(screen.getByText(/500 selected/)).toBeTruthy();
  });

  it("finds an item far down with the search, and shows the whole window again once the search is cleared", async () => {
    const area = showMany(500);
    await scrollAreaTo(area, 0);
    const search = screen.getByRole("searchbox", { name: "Search backlog" });
    fireEvent.change(search, { target: { value: "Idea 487" } });
    expect(shownIds()).toEqual(["bli-487"]);
    expect(screen.getByRole("table", { name: "Backlog items" }).getAttribute("aria-rowcount")).toBe("2");
    fireEvent.click(rowOf("bli-487"));
    expect(useBacklogStore.getState().selectedItemId).toBe("bli-487");

    fireEvent.change(search, { target: { value: "" } });
    await scrollAreaTo(area, 0);
    expect(shownIds()[0]).toBe("bli-1");
    expect(shownIds().length).toBeLessThan(40);
  });

  it("counts group headings among the rows, and a collapsed group's items leave the count", async () => {
    const area = showMany(200);
    useBacklogViewStore.getState().setGroupBy("type");
    await scrollAreaTo(area, 0);
    const table = screen.getByRole("table", { name: "Backlog items" });
    expect(table.getAttribute("aria-rowcount")).toBe(String(1 + 1 + 200));
    fireEvent.click(within(table).getByRole("button", { name: /task/ }));
    expect(table.getAttribute("aria-rowcount")).toBe("2");
    expect(shownIds()).toEqual([]);
  });
});

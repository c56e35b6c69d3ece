// The inspect panel over the real stores and bridge: what each field sends when the builder
// leaves it, what it refuses to send, and what a refused save leaves on screen.
import { act, cleanup, fireEvent, render, screen, within, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import { useBacklogStore, type BacklogItem } from "../stores/backlogStore";
import { useTaskStore } from "../stores/taskStore";
import { useToastStore } from "../stores/toastStore";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { BacklogInspectPanel } from "./BacklogInspectPanel";

let shell: FakeShell;
let refusal: string | null;
const updates = () => shell.sent("update_backlog_item").map((posted) => posted.args);
const toasts = () => useToastStore.getState().toasts.map((toast) => [toast.message, toast.variant]);
const panel = () => screen.getByRole("complementary", { name: "Inspect backlog item" });
const field = (name: string) => within(panel()).getByRole("textbox", { name }) as HTMLInputElement;
const combo = (name: string) => within(panel()).getByRole("combobox", { name }) as HTMLInputElement;
const button = (name: string) => within(panel()).getByRole("button", { name }) as HTMLButtonElement;

const base: BacklogItem = {
  id: "bli-a",
  title: "Dark mode",
  rawText: "make it dark",
  type: "task",
  epic: "Theme",
  module: null,
  size: "m",
  labels: ["ui"],
  dependsOn: [],
  groomingStatus: "completed",
  createdAt: "2026-05-01T00:00:00Z",
};

/** The item as the store holds it now; the panel shown for it follows the store like the view's does. */
function Shown({ id }: { id: string }) {
  const item = useBacklogStore((s) => s.items[id]);
  return item ? (
    <BacklogInspectPanel
      item={item}
      epicSuggestions={["Theme", "Sync"]}
      moduleSuggestions={["core"]}
      labelSuggestions={["ui", "perf"]}
      onClose={() => undefined}
    />
  ) : null;
}

function show(fields: Partial<BacklogItem> = {}, others: BacklogItem[] = []) {
  const item = { ...base, ...fields };
  useBacklogStore.setState({ items: Object.fromEntries([item, ...others].map((entry) => [entry.id, entry])) });
  render(<Shown id={item.id} />);
}

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  refusal = null;
  // The back end's answer: the item with the sent keys applied, an empty text clearing a field.
  shell.on("update_backlog_item", (sent) => {
    if (refusal) return new CommandFailure(refusal);
    const { itemId, itemType, ...changes } = sent;
    const current = useBacklogStore.getState().items[String(itemId)];
    const next: Record<string, unknown> = { ...current, ...changes, ...(itemType ? { type: itemType } : {}) };
    for (const key of ["epic", "module", "size", "duplicateOf"]) if (next[key] === "") next[key] = null;
    return next;
  });
});

afterEach(async () => {
  cleanup();
  await shell.drain();
  useBacklogStore.getState().reset();
  useTaskStore.getState().reset();
  useAppStore.setState({ openTabs: [], activeTabId: null });
  useToastStore.setState({ toasts: [] });
  FakeShell.uninstall();
});

function leave(input: HTMLElement, value: string) {
  fireEvent.change(input, { target: { value } });
  fireEvent.blur(input);
}

describe("text fields", () => {
  it("saves a trimmed title and puts back a blank or unchanged one without a call", async () => {
    show();
    leave(field("Title"), "   ");
    await act(() => shell.settleBeforeAbsence());
    expect([updates(), field("Title").value]).toEqual([[], "Dark mode"]);
    leave(field("Title"), " Dark mode ");
    await act(() => shell.settleBeforeAbsence());
    expect([updates(), field("Title").value]).toEqual([[], "Dark mode"]);
    leave(field("Title"), "  Dark theme ");
    await waitFor(() => expect(updates()).toEqual([{ itemId: "bli-a", title: "Dark theme" }]));
    // The store takes the title from the answer.
    await shell.quiet();
    expect(useBacklogStore.getState().items["bli-a"].title).toBe("Dark theme");
  });

  it.each<[string, () => HTMLInputElement, string, Record<string, unknown>, string]>([
    ["title", () => field("Title"), "Light mode", { title: "Light mode" }, "Dark mode"],
    ["epic", () => combo("Epic"), "Sync", { epic: "Sync" }, "Theme"],
    ["module", () => combo("Module"), " core ", { module: "core" }, ""],
    ["raw text", () => field("Captured idea"), "make it darker", { rawText: "make it darker" }, "make it dark"],
  ])("a refused %s save puts the stored value back and says why", async (_, input, typed, sent, restored) => {
    show();
    refusal = "Failed to write backlog item: disk full";
    leave(input(), typed);
    await waitFor(() => {
      expect(updates()).toEqual([{ itemId: "bli-a", ...sent }]);
      expect(input().value).toBe(restored);
      expect(toasts()).toEqual([["Failed to write backlog item: disk full", "error"]]);
    });
  });

  it("clears the epic with an empty value, and puts back an all-blank raw text without a call", async () => {
    show();
    leave(combo("Epic"), "  ");
    await waitFor(() => expect(updates()).toEqual([{ itemId: "bli-a", epic: "" }]));
    await shell.quiet();
    expect(combo("Epic").value).toBe("");
    leave(field("Captured idea"), " \n ");
    await act(() => shell.settleBeforeAbsence());
    expect(updates()).toHaveLength(1);
    expect(field("Captured idea").value).toBe("make it dark");
  });

  it("takes the stored values again when the item changes in the store", () => {
    show();
    fireEvent.change(field("Title"), { target: { value: "half typed" } });
    act(() => useBacklogStore.getState().setItem({ ...base, title: "Groomed title", epic: "Sync" }));
    expect([field("Title").value, combo("Epic").value]).toEqual(["Groomed title", "Sync"]);
  });

  it.each<[string, () => HTMLInputElement, Partial<BacklogItem>, () => HTMLInputElement, string]>([
    [
      "the groomer's title, epic and module",
      () => field("Captured idea"),
      { title: "Groomed", epic: "Sync", module: "core" },
      () => field("Title"),
      "Groomed",
    ],
    ["an epic save answering", () => combo("Module"), { epic: "Sync" }, () => combo("Epic"), "Sync"],
    [
      "a new raw text",
      () => field("Title"),
      { rawText: "make it darker" },
      () => field("Captured idea"),
      "make it darker",
    ],
  ])("text half typed in one field survives %s", (_, typedInto, change, changed, shown) => {
    show();
    fireEvent.change(typedInto(), { target: { value: "half typed" } });
    act(() => useBacklogStore.getState().setItem({ ...base, ...change }));
    expect([typedInto().value, changed().value]).toEqual(["half typed", shown]);
  });
});

describe("quick list edits", () => {
  const enter = (input: HTMLInputElement, value: string) => {
    fireEvent.change(input, { target: { value } });
    fireEvent.keyDown(input, { key: "Enter" });
  };

  it.each<[string, Partial<BacklogItem>, () => void, keyof BacklogItem, string[]]>([
    [
      "two labels added",
      {},
      () => (enter(combo("Add label"), "perf"), enter(combo("Add label"), "docs")),
      "labels",
      ["ui", "perf", "docs"],
    ],
    [
      "a label added and one removed",
      {},
      () => (enter(combo("Add label"), "perf"), fireEvent.click(button("Remove label ui"))),
      "labels",
      ["perf"],
    ],
    [
      "the same label added twice",
      {},
      () => (enter(combo("Add label"), "perf"), enter(combo("Add label"), "perf")),
      "labels",
      ["ui", "perf"],
    ],
    [
      "two dependencies added",
      {},
      () => (enter(combo("Add dependency"), "bli-b"), enter(combo("Add dependency"), "bli-c")),
      "dependsOn",
      ["bli-b", "bli-c"],
    ],
    [
      "a dependency removed and one added",
      { dependsOn: ["bli-b"] },
      () => (fireEvent.click(button("Remove dependency Title b")), enter(combo("Add dependency"), "bli-c")),
      "dependsOn",
      ["bli-c"],
    ],
  ])("%s before the first answer keep both edits", async (_, fields, edit, key, expected) => {
    show(fields, [
      { ...base, id: "bli-b", title: "Title b" },
      { ...base, id: "bli-c", title: "Title c" },
    ]);
    edit();
    // Every answer and the save each one lets out have landed: the end state, not a step on the way.
    await shell.quiet();
    expect(useBacklogStore.getState().items["bli-a"][key]).toEqual(expected);
    expect(updates().at(-1)?.[key]).toEqual(expected);
  });
});

describe("choices and chips", () => {
  it("saves type and size only when they change, with no size sent as empty", async () => {
    show();
    const type = within(panel()).getByRole("radiogroup", { name: "Item type" });
    const size = within(panel()).getByRole("radiogroup", { name: "Item size" });
    fireEvent.click(within(type).getByRole("radio", { name: "Task" }));
    fireEvent.click(within(size).getByRole("radio", { name: "M" }));
    await act(() => shell.settleBeforeAbsence());
    expect(updates()).toEqual([]);
    fireEvent.click(within(type).getByRole("radio", { name: "Bug" }));
    await waitFor(() => expect(updates()).toEqual([{ itemId: "bli-a", itemType: "bug" }]));
    fireEvent.click(within(size).getByRole("radio", { name: "—" }));
    await waitFor(() => {
      expect(updates()).toEqual([
        { itemId: "bli-a", itemType: "bug" },
        { itemId: "bli-a", size: "" },
      ]);
      expect(within(size).getByRole("radio", { checked: true }).textContent).toBe("—");
    });
  });

  it("adds a label once, removes one by its button or by Backspace in the empty field", async () => {
    show();
    const add = () => combo("Add label");
    expect(add().placeholder).toBe("+ add");
    fireEvent.change(add(), { target: { value: " ui " } });
    fireEvent.keyDown(add(), { key: "Enter" });
    await act(() => shell.settleBeforeAbsence());
    expect([updates(), add().value]).toEqual([[], ""]);
    fireEvent.change(add(), { target: { value: " perf " } });
    fireEvent.keyDown(add(), { key: "Enter" });
    await waitFor(() => expect(updates()).toEqual([{ itemId: "bli-a", labels: ["ui", "perf"] }]));
    fireEvent.click(button("Remove label ui"));
    await waitFor(() => expect(updates().slice(1)).toEqual([{ itemId: "bli-a", labels: ["perf"] }]));
    fireEvent.keyDown(add(), { key: "Backspace" });
    await waitFor(() => {
      expect(updates().slice(1)).toEqual([
        { itemId: "bli-a", labels: ["perf"] },
        { itemId: "bli-a", labels: [] },
      ]);
      expect(add().placeholder).toBe("add label…");
    });
  });

  it("adds dependencies by choice or free text, never the item itself, and shows how each resolves", async () => {
    useTaskStore.setState({
      tasks: { "kv-3": { id: "kv-3", title: "Theme task", status: "active", stage: "scope", type: "task" } },
    });
    show({ dependsOn: ["kv-3"] }, [
      { ...base, id: "bli-b", title: "Palette" },
      { ...base, id: "bli-c", title: "" },
    ]);
    const add = () => combo("Add dependency");
    fireEvent.focus(add());
    expect(
      within(panel())
        .getAllByRole("option")
        .map((option) => option.textContent),
    ).toEqual(["Palette · bli-b", "bli-c"]);
    fireEvent.mouseDown(within(panel()).getByRole("option", { name: "Palette · bli-b" }));
    await waitFor(() => expect(updates()).toEqual([{ itemId: "bli-a", dependsOn: ["kv-3", "bli-b"] }]));
    for (const typed of ["bli-a", " kv-3 ", "  "]) {
      fireEvent.change(add(), { target: { value: typed } });
      fireEvent.keyDown(add(), { key: "Enter" });
      await act(() => shell.settleBeforeAbsence());
      expect(add().value).toBe("");
    }
    fireEvent.change(add(), { target: { value: " NOT-AN-ID " } });
    fireEvent.keyDown(add(), { key: "Enter" });
    await waitFor(() => {
      expect(updates()).toEqual([
        { itemId: "bli-a", dependsOn: ["kv-3", "bli-b"] },
        { itemId: "bli-a", dependsOn: ["kv-3", "bli-b", "NOT-AN-ID"] },
      ]);
      expect(within(panel()).getByText("NOT-AN-ID (unknown)")).toBeTruthy();
    });
    fireEvent.click(button("Palette"));
    expect(useBacklogStore.getState().selectedItemId).toBe("bli-b");
    fireEvent.click(button("Theme task"));
    expect(useAppStore.getState().activeTabId).toBe("kv-3");
    fireEvent.click(button("Remove dependency NOT-AN-ID"));
    await waitFor(() => expect(updates()[2]).toEqual({ itemId: "bli-a", dependsOn: ["kv-3", "bli-b"] }));
  });

  it("follows and clears a possible duplicate", async () => {
    show({ duplicateOf: "bli-b" }, [{ ...base, id: "bli-b", title: "Night mode" }]);
    fireEvent.click(button("Night mode"));
    expect(useBacklogStore.getState().selectedItemId).toBe("bli-b");
    fireEvent.click(button("Clear"));
    await waitFor(() => {
      expect(updates()).toEqual([{ itemId: "bli-a", duplicateOf: "" }]);
      expect(within(panel()).getByText("— none —")).toBeTruthy();
    });
  });
});

describe("grooming states and actions", () => {
  const actions = () =>
    [...panel().querySelectorAll("footer button")].map((b) => [b.textContent, (b as HTMLButtonElement).disabled]);

  it.each<[string, Partial<BacklogItem>, (string | boolean)[][]]>([
    [
      "groomed",
      {},
      [
        ["Start scoping", false],
        ["Re-groom", false],
        ["Delete", false],
      ],
    ],
    [
      "grooming",
      { groomingStatus: "running" },
      [
        ["Start scoping", true],
        ["Delete", false],
      ],
    ],
    [
      "failed",
      { groomingStatus: "failed", groomingError: "agent exited" },
      [
        ["Re-groom", false],
        ["Start scoping", false],
        ["Delete", false],
      ],
    ],
    [
      "promoted",
      { promotedTaskId: "kv-8" },
      [
        ["Open scoped task", false],
        ["Delete", false],
      ],
    ],
  ])("a %s item offers its actions", (_, fields, expected) => {
    show(fields);
    expect(actions()).toEqual(expected);
  });

  it("hides the fields while grooming runs and shows a failed grooming's reason", () => {
    show({ groomingStatus: "pending" });
    expect(within(panel()).getByText("Grooming this idea…")).toBeTruthy();
    expect(within(panel()).getByText("Title, type, labels are being suggested.")).toBeTruthy();
    expect(within(panel()).queryByRole("textbox", { name: "Title" })).toBeNull();
    expect(field("Captured idea").value).toBe("make it dark");
    cleanup();
    show({ groomingStatus: "failed", groomingError: "Grooming agent exited without completing." });
    expect(within(panel()).getByRole("alert").textContent).toBe(
      "Grooming failed. Grooming agent exited without completing.",
    );
  });

  it("tells what promotion means and opens the task", () => {
    show({ promotedTaskId: "kv-8" });
    expect(within(panel()).getByText(/^Promoted to/).textContent).toBe(
      "Promoted to kv-8 · edits here do not affect the task",
    );
    fireEvent.click(button("kv-8"));
    expect(useAppStore.getState().activeTabId).toBe("kv-8");
  });

  it("re-grooms with a toast, and a refusal is an error toast with the back end's message", async () => {
    shell.on("regroom_backlog_item", () => ({ ...base, groomingStatus: "pending" }));
    show({ groomingStatus: "failed" });
    fireEvent.click(button("Re-groom"));
    await waitFor(() => {
      expect(toasts()).toEqual([["Re-grooming started", "success"]]);
      expect(within(panel()).getByText("Grooming this idea…")).toBeTruthy();
    });

    cleanup();
    useToastStore.setState({ toasts: [] });
    shell.on("regroom_backlog_item", () => new CommandFailure("Failed to reset backlog item for re-groom: locked"));
    show({ groomingStatus: "failed" });
    fireEvent.click(button("Re-groom"));
    await waitFor(() => expect(toasts()).toEqual([["Failed to reset backlog item for re-groom: locked", "error"]]));
  });

  it("deletes through its dialog, which names a scoped task that stays", async () => {
    shell.on("delete_backlog_item", () => null);
    show({ promotedTaskId: "kv-8" });
    useBacklogStore.getState().setSelectedItem("bli-a");
    fireEvent.click(button("Delete"));
    const dialog = screen.getByRole("dialog", { name: "Delete backlog item" });
    expect(within(dialog).getByRole("alert").textContent).toBe(
      "This will remove the item from the backlog. The original idea text is not recoverable. The scoped task kv-8 is not affected.",
    );
    fireEvent.click(within(dialog).getByRole("button", { name: "Delete" }));
    await waitFor(() => {
      expect(shell.sent("delete_backlog_item").map((posted) => posted.args)).toEqual([{ itemId: "bli-a" }]);
      expect(useBacklogStore.getState().items).toEqual({});
      expect(useBacklogStore.getState().selectedItemId).toBeNull();
      expect(toasts()).toEqual([["Backlog item deleted", "success"]]);
      expect(screen.queryByRole("complementary")).toBeNull();
    });
  });
});

/** The panel beside its item's table row, closed the way the view closes it. */
function BesideRow({ id }: { id: string }) {
  const [open, setOpen] = useState(true);
  const item = useBacklogStore((s) => s.items[id]);
  return (
    <>
      <div role="row" tabIndex={0} data-item-id={id}>
        row {id} <input type="checkbox" aria-label="Select row" />
      </div>
      <button type="button">elsewhere</button>
      {open && item ? (
        <BacklogInspectPanel
          item={item}
          epicSuggestions={[]}
          moduleSuggestions={[]}
          labelSuggestions={["ui", "perf"]}
          onClose={() => setOpen(false)}
        />
      ) : null}
    </>
  );
}

describe("escape", () => {
  const row = () => screen.getByRole("row");
  function showBesideRow() {
    useBacklogStore.setState({ items: { [base.id]: base } });
    render(<BesideRow id={base.id} />);
  }

  it("closes the panel from a field or from its row, saves the field left, and puts the focus on the row", async () => {
    showBesideRow();
    const title = field("Title");
    title.focus();
    fireEvent.change(title, { target: { value: "Dark theme" } });
    fireEvent.keyDown(title, { key: "Escape" });
    await waitFor(() => {
      expect(screen.queryByRole("complementary")).toBeNull();
      expect(document.activeElement).toBe(row());
      expect(updates()).toEqual([{ itemId: "bli-a", title: "Dark theme" }]);
    });

    // The row itself, its tick box, a button of the panel, and no focus at all (a click on the
    // panel's text): each is the panel's Escape.
    const focusOn: (() => HTMLElement | null)[] = [
      () => row(),
      () => screen.getByRole("checkbox", { name: "Select row" }),
      () => button("Delete"),
      () => null,
    ];
    for (const target of focusOn) {
      cleanup();
      showBesideRow();
      const element = target();
      if (element) element.focus();
      else (document.activeElement as HTMLElement | null)?.blur();
      fireEvent.keyDown(element ?? document.body, { key: "Escape" });
      expect(screen.queryByRole("complementary")).toBeNull();
      expect(document.activeElement).toBe(row());
    }
  });

  it("closes the panel when a click on its header left the focus on the main area around it", () => {
    useBacklogStore.setState({ items: { [base.id]: base } });
    render(
      <main tabIndex={-1} aria-label="Main area">
        <BesideRow id={base.id} />
      </main>,
    );
    const main = screen.getByRole("main", { name: "Main area" });
    main.focus();
    fireEvent.keyDown(main, { key: "Escape" });
    expect(screen.queryByRole("complementary")).toBeNull();
    expect(document.activeElement).toBe(row());
  });

  it("leaves the panel open while Escape closes a suggestion list or a dialog inside it, or comes from elsewhere", async () => {
    showBesideRow();
    const label = combo("Add label");
    label.focus();
    fireEvent.change(label, { target: { value: "p" } });
    expect(label.getAttribute("aria-expanded")).toBe("true");
    fireEvent.keyDown(label, { key: "Escape" });
    expect([label.getAttribute("aria-expanded"), screen.queryByRole("complementary") !== null]).toEqual([
      "false",
      true,
    ]);

    fireEvent.click(button("Delete"));
    const dialog = screen.getByRole("dialog", { name: "Delete backlog item" });
    fireEvent.keyDown(within(dialog).getByRole("button", { name: "Delete" }), { key: "Escape" });
    await waitFor(() => {
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(screen.queryByRole("complementary")).not.toBeNull();
    });

    // A key goes to the focused element: with the focus on something outside the panel and its row,
    // Escape is that thing's.
    const elsewhere = screen.getByRole("button", { name: "elsewhere" });
    elsewhere.focus();
    fireEvent.keyDown(elsewhere, { key: "Escape" });
    expect(screen.queryByRole("complementary")).not.toBeNull();
  });
});

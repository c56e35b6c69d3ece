// Behaviour of the shared interface elements, rendered as the builder meets them.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { keyCaps } from "../shortcuts/shortcuts";
import { useAppStore } from "../stores/appStore";
import { Avatar, initials } from "./Avatar";
import { Button } from "./Button";
import { Combobox, shownSuggestions } from "./Combobox";
import { ContextMenu } from "./ContextMenu";
import { Dialog } from "./Dialog";
import { CollapsibleRegion, useDisclosure } from "./disclosure";
import { Input } from "./Input";
import { MultiSelectFilter, triggerText } from "./MultiSelectFilter";
import { placeAtPoint } from "./popoverPlacement";
import { SectionHeader } from "./SectionHeader";
import { SegmentedControl } from "./SegmentedControl";
import { ShortcutHelpDialog } from "../shortcuts/ShortcutHelpDialog";

afterEach(() => {
  cleanup();
  window.localStorage.clear();
  useAppStore.setState({ shortcutsModalOpen: false });
});

describe("Button", () => {
  it("is disabled, busy and deaf to clicks while loading", () => {
    const onClick = vi.fn();
    render(
      <Button loading onClick={onClick}>
        Save
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Save" });
    expect(button).toHaveProperty("disabled", true);
    expect(button.getAttribute("aria-busy")).toBe("true");
    fireEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();
  });

  it("stops its attention pulse once disabled", () => {
    const { rerender } = render(<Button attention>Advance</Button>);
    expect(screen.getByRole("button").getAttribute("data-attention")).toBe("true");
    rerender(
      <Button attention disabled>
        Advance
      </Button>,
    );
    expect(screen.getByRole("button").hasAttribute("data-attention")).toBe(false);
  });
});

describe("SegmentedControl", () => {
  it("marks the chosen option and reports every click, the chosen one too", () => {
    const onChange = vi.fn();
    const options = [
      { value: "a", label: "Alpha" },
      { value: "b", label: "Beta" },
    ];
    const { rerender } = render(<SegmentedControl options={options} value="a" onChange={onChange} label="Mode" />);
    expect(screen.getByRole("radio", { name: "Alpha" }).getAttribute("aria-checked")).toBe("true");
    fireEvent.click(screen.getByRole("radio", { name: "Alpha" }));
    fireEvent.click(screen.getByRole("radio", { name: "Beta" }));
    expect(onChange.mock.calls).toEqual([["a"], ["b"]]);
    rerender(<SegmentedControl options={options} value="b" onChange={onChange} role="tablist" />);
    expect(screen.getByRole("tab", { name: "Beta" }).getAttribute("aria-selected")).toBe("true");
  });
});

function PersistedSection({ defaultOpen }: { defaultOpen: boolean }) {
  const { open, toggle } = useDisclosure({ defaultOpen, persistKey: "korvane:nav:idle" });
  return (
    <>
      <button onClick={toggle}>toggle</button>
      <CollapsibleRegion open={open} id="region">
        <button>inside</button>
      </CollapsibleRegion>
    </>
  );
}

describe("useDisclosure", () => {
  it.each([
    ["false", true, false],
    ["true", false, true],
    ["yes", true, false],
    [null, true, true],
    [null, false, false],
  ])("stored %s with default %s starts %s", (stored, defaultOpen, open) => {
    if (stored !== null) window.localStorage.setItem("korvane:nav:idle", stored);
    render(<PersistedSection defaultOpen={defaultOpen} />);
    expect(document.getElementById("region")!.hidden).toBe(!open);
  });

  it("writes each change back and makes a closed region inert", () => {
    render(<PersistedSection defaultOpen />);
    fireEvent.click(screen.getByText("toggle"));
    expect(window.localStorage.getItem("korvane:nav:idle")).toBe("false");
    expect(document.getElementById("region")!.hasAttribute("inert")).toBe(true);
    fireEvent.click(screen.getByText("toggle"));
    expect(window.localStorage.getItem("korvane:nav:idle")).toBe("true");
  });

  it("falls back to the default when storage cannot be read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    render(<PersistedSection defaultOpen />);
    expect(document.getElementById("region")!.hidden).toBe(false);
  });
});

describe("Input", () => {
  it("derives its id from the label and describes itself by its error", () => {
    render(<Input label="Base  branch name" error="Required" />);
    const field = screen.getByLabelText("Base branch name");
    expect(field.id).toBe("base-branch-name");
    expect(field.getAttribute("aria-invalid")).toBe("true");
    expect(field.getAttribute("aria-describedby")).toBe("base-branch-name-error");
    expect(screen.getByRole("alert").textContent).toBe("Required");
  });
});

describe("Dialog", () => {
  function Harness({ dismissible = true }: { dismissible?: boolean }) {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button onClick={() => setOpen(true)}>open</button>
        <Dialog open={open} onClose={() => setOpen(false)} label="Rename" dismissible={dismissible}>
          <input aria-label="name" />
        </Dialog>
      </>
    );
  }

  it("renders nothing while closed and gives the focus back on close", () => {
    render(<Harness />);
    expect(document.querySelector("dialog")).toBeNull();
    const opener = screen.getByText("open");
    opener.focus();
    fireEvent.click(opener);
    const dialog = document.querySelector("dialog")!;
    expect(dialog.getAttribute("aria-label")).toBe("Rename");
    fireEvent.keyDown(screen.getByLabelText("name"), { key: "Escape" });
    expect(document.querySelector("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("closes on the backdrop only when both press and release are on it", () => {
    render(<Harness />);
    fireEvent.click(screen.getByText("open"));
    const dialog = document.querySelector("dialog")!;
    fireEvent.mouseDown(screen.getByLabelText("name"));
    fireEvent.mouseUp(dialog);
    expect(document.querySelector("dialog")).not.toBeNull();
    fireEvent.mouseDown(dialog);
    fireEvent.mouseUp(dialog);
    expect(document.querySelector("dialog")).toBeNull();
  });

  it("stays open on Escape, cancel and backdrop when not dismissible", () => {
    render(<Harness dismissible={false} />);
    fireEvent.click(screen.getByText("open"));
    const dialog = document.querySelector("dialog")!;
    fireEvent.keyDown(dialog, { key: "Escape" });
    const cancel = new Event("cancel", { cancelable: true });
    dialog.dispatchEvent(cancel);
    fireEvent.mouseDown(dialog);
    fireEvent.mouseUp(dialog);
    expect(cancel.defaultPrevented).toBe(true);
    expect(document.querySelector("dialog")).not.toBeNull();
  });
});

describe("Dialog's focus trap", () => {
  /** Tab as the keyboard sends it to what has the focus; true when the page would move the focus itself. */
  const tab = (shift = false) =>
    fireEvent.keyDown(document.activeElement ?? document.body, {
      key: "Tab",
      code: "Tab",
      keyCode: 9,
      shiftKey: shift,
    });
  const focusedName = () => {
    const element = document.activeElement as HTMLElement | null;
    return element === document.body ? "the page body" : (element?.getAttribute("aria-label") ?? element?.textContent);
  };

  it("goes round the dialog's own controls both ways and never to the page behind it", () => {
    render(
      <>
        <button>behind</button>
        <Dialog open onClose={() => {}} label="Rename" footer={<Button>Save</Button>}>
          <input aria-label="name" />
          <button disabled>off</button>
          <button tabIndex={-1}>skipped</button>
          <span hidden>
            <button>hidden</button>
          </span>
          <label>
            <input type="radio" name="kind" aria-label="one" />
          </label>
          <input type="radio" name="kind" aria-label="two" defaultChecked />
        </Dialog>
      </>,
    );
    screen.getByLabelText("name").focus();
    const walked: unknown[] = [];
    for (let step = 0; step < 4; step += 1) {
      expect(tab()).toBe(false);
      walked.push(focusedName());
    }
    expect(walked).toEqual(["two", "Save", "name", "two"]);
    walked.length = 0;
    for (let step = 0; step < 3; step += 1) {
      tab(true);
      walked.push(focusedName());
    }
    expect(walked).toEqual(["name", "Save", "two"]);
  });

  it("keeps the shortcuts dialog's one control focused by Tab and Shift+Tab", () => {
    render(<ShortcutHelpDialog />);
    act(() => useAppStore.getState().setShortcutsModalOpen(true));
    const close = screen.getByRole("button", { name: "Close" });
    close.focus();
    expect([tab(), focusedName(), tab(true), focusedName()]).toEqual([false, "Close", false, "Close"]);
  });

  it("leaves a Tab another control took, and one from a dialog inside it, to them", () => {
    render(
      <Dialog open onClose={() => {}} label="Outer">
        <input aria-label="own tab" onKeyDown={(event) => event.key === "Tab" && event.preventDefault()} />
        <Dialog open onClose={() => {}} label="Inner">
          <button>inner first</button>
          <button>inner last</button>
        </Dialog>
        <button>outer last</button>
      </Dialog>,
    );
    screen.getByLabelText("own tab").focus();
    tab();
    expect(focusedName()).toBe("own tab");
    screen.getByText("inner last").focus();
    tab();
    expect(focusedName()).toBe("inner first");
  });
});

describe("Combobox", () => {
  it.each([
    ["", ["main", "Main-2", "dev"], ["main", "Main-2", "dev"]],
    ["  main ", ["main", "Main-2", "dev"], ["Main-2"]],
    ["MAIN", ["main", "domain"], ["domain"]],
    ["zzz", ["main"], []],
  ])("text %j over %j offers %j", (text, suggestions, shown) => {
    expect(shownSuggestions(suggestions, text)).toEqual(shown);
  });

  it("offers at most 50 suggestions", () => {
    expect(
      shownSuggestions(
        Array.from({ length: 80 }, (_, i) => `b${i}`),
        "",
      ),
    ).toHaveLength(50);
  });

  it("opens on focus, picks with a press that keeps focus, and closes on Escape", () => {
    const onChange = vi.fn();
    const onSelect = vi.fn();
    render(
      <Combobox
        value=""
        suggestions={["main", "dev"]}
        onChange={onChange}
        onSelect={onSelect}
        label="Branch"
        maxLength={20}
      />,
    );
    const field = screen.getByRole("combobox", { name: "Branch" });
    expect(field.getAttribute("autocomplete")).toBe("off");
    expect(field.getAttribute("maxlength")).toBe("20");
    fireEvent.focus(field);
    const press = fireEvent.mouseDown(screen.getByRole("option", { name: "dev" }));
    expect(press).toBe(false);
    expect(onSelect).toHaveBeenCalledWith("dev");
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.queryByRole("listbox")).toBeNull();
    fireEvent.change(field, { target: { value: "m" } });
    expect(screen.getByRole("listbox")).toBeTruthy();
    fireEvent.keyDown(field, { key: "Escape" });
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("in a dialog, Escape with the list showing closes the list only; the next Escape reaches the dialog", () => {
    const onClose = vi.fn();
    const onKeyDown = vi.fn();
    render(
      <Dialog open onClose={onClose} label="Branches">
        <Combobox value="" suggestions={["main", "dev"]} onChange={() => {}} onKeyDown={onKeyDown} label="Branch" />
      </Dialog>,
    );
    const field = screen.getByRole("combobox", { name: "Branch" });
    fireEvent.focus(field);
    expect(screen.getByRole("listbox")).toBeTruthy();
    // Not prevented, the key would also make the platform cancel the dialog.
    expect(fireEvent.keyDown(field, { key: "Escape" })).toBe(false);
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    expect(onKeyDown).not.toHaveBeenCalled();
    fireEvent.keyDown(field, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onKeyDown).toHaveBeenCalledTimes(1);
  });
});

describe("ContextMenu", () => {
  it.each([
    ["opens below and right with room", { x: 100, y: 100 }, { left: 100, top: 100 }],
    ["opens upwards 10 px from the bottom edge", { x: 100, y: 590 }, { left: 100, top: 470 }],
    ["opens to the left near the right edge", { x: 750, y: 100 }, { left: 550, top: 100 }],
    ["keeps 8 px from the top and left", { x: 150, y: 110 }, { left: 150, top: 110 }],
    ["flips upwards from the bottom-left corner", { x: 10, y: 595 }, { left: 10, top: 475 }],
  ])("%s", (_, point, expected) => {
    expect(placeAtPoint(point, { width: 200, height: 120 }, { width: 800, height: 600 })).toEqual(expected);
  });

  it("clamps to the margin when the menu is taller than the room above", () => {
    expect(placeAtPoint({ x: 2, y: 50 }, { width: 100, height: 580 }, { width: 800, height: 600 })).toEqual({
      left: 8,
      top: 8,
    });
  });

  function renderMenu(onClose = vi.fn(), onDelete = vi.fn()) {
    render(
      <ContextMenu
        position={{ x: 20, y: 20 }}
        onClose={onClose}
        items={[
          { label: "Rename", icon: "rename", onClick: vi.fn() },
          { label: "Reveal", onClick: vi.fn() },
          { label: "Delete", icon: "trash", variant: "danger", separatorBefore: true, onClick: onDelete },
        ]}
      />,
    );
    return { onClose, onDelete };
  }

  it("focuses the first item and wraps with the arrow keys", () => {
    renderMenu();
    const [first, , last] = screen.getAllByRole("menuitem");
    expect(document.activeElement).toBe(first);
    fireEvent.keyDown(first, { key: "ArrowUp" });
    expect(document.activeElement).toBe(last);
    fireEvent.keyDown(last, { key: "ArrowDown" });
    expect(document.activeElement).toBe(first);
    expect(screen.getAllByRole("separator")).toHaveLength(1);
    expect(last.getAttribute("aria-label")).toBe("Delete (destructive)");
  });

  it.each([
    ["choosing an item", () => fireEvent.click(screen.getByRole("menuitem", { name: "Delete (destructive)" }))],
    ["Escape", () => fireEvent.keyDown(document, { key: "Escape" })],
    ["a press outside", () => fireEvent.mouseDown(document.body)],
    ["a scroll of the page", () => fireEvent.scroll(document)],
    [
      "a scroll of a box under the menu's point",
      () => fireEvent.scroll(scrollBox({ left: 0, top: 0, right: 100, bottom: 100 })),
    ],
    ["a window resize", () => fireEvent(window, new Event("resize"))],
  ])("closes on %s", async (what, act) => {
    const { onClose, onDelete } = renderMenu();
    await nextFrame();
    act();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onDelete).toHaveBeenCalledTimes(what === "choosing an item" ? 1 : 0);
  });

  it("stays open while a box away from its point scrolls, as a terminal does with its output", async () => {
    const { onClose } = renderMenu();
    await nextFrame();
    fireEvent.scroll(scrollBox({ left: 300, top: 0, right: 800, bottom: 600 }));
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole("menu")).toBeTruthy();
  });

  // The browser delivers a scroll's event in the frame after it: the sidebar scrolling a row into
  // view just before the right click on it must not close the menu that click opens.
  it("stays open through the event of a scroll made before it opened, and closes on a later one", async () => {
    const box = scrollBox({ left: 0, top: 0, right: 100, bottom: 100 });
    const { onClose } = renderMenu();
    fireEvent.scroll(box);
    expect(onClose).not.toHaveBeenCalled();
    await nextFrame();
    fireEvent.scroll(box);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

const nextFrame = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));

/** A scrollable box on the page at the given place (the menus above open at 20,20). */
function scrollBox(place: { left: number; top: number; right: number; bottom: number }): HTMLElement {
  const box = document.createElement("div");
  box.getBoundingClientRect = () => ({
    ...place,
    x: place.left,
    y: place.top,
    width: place.right - place.left,
    height: place.bottom - place.top,
    toJSON: () => place,
  });
  document.body.appendChild(box);
  return box;
}

describe("MultiSelectFilter", () => {
  const options = (n: number) => Array.from({ length: n }, (_, i) => ({ value: `v${i}`, label: `Label ${i}` }));

  it.each([
    [[], "All"],
    [["v1"], "Label 1"],
    [["gone"], "gone"],
    [["v1", "v2"], "2 selected"],
  ])("the trigger for %j reads %s", (values, text) => {
    expect(triggerText(values, options(3))).toBe(text);
  });

  it.each([
    [6, true],
    [5, false],
    [4, false],
  ])("with %i options shows a search field: %s", (n, searchable) => {
    render(<MultiSelectFilter values={[]} options={options(n)} onChange={vi.fn()} label="Stage" />);
    fireEvent.click(screen.getByRole("button"));
    expect(screen.queryByRole("textbox", { name: "Filter Stage" }) !== null).toBe(searchable);
  });

  it("toggles values, clears with All, filters, and closes on Escape back to the trigger", () => {
    function Harness() {
      const [values, setValues] = useState<string[]>([]);
      return <MultiSelectFilter values={values} options={options(6)} onChange={setValues} label="Stage" />;
    }
    render(<Harness />);
    const trigger = screen.getByRole("button");
    fireEvent.click(trigger);
    const search = screen.getByRole("textbox", { name: "Filter Stage" });
    expect(document.activeElement).toBe(search);
    fireEvent.click(screen.getByRole("option", { name: "Label 2" }));
    fireEvent.click(screen.getByRole("option", { name: "Label 4" }));
    expect(trigger.textContent).toBe("2 selected");
    expect(trigger.getAttribute("data-active")).toBe("true");
    fireEvent.click(screen.getByRole("option", { name: "Label 4" }));
    expect(trigger.textContent).toBe("Label 2");
    fireEvent.change(search, { target: { value: "nothing" } });
    expect(screen.getByText("No matches")).toBeTruthy();
    fireEvent.keyDown(search, { key: "Escape" });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(document.activeElement).toBe(trigger);
    fireEvent.click(trigger);
    expect((screen.getByRole("textbox", { name: "Filter Stage" }) as HTMLInputElement).value).toBe("");
    fireEvent.click(screen.getByRole("option", { name: "All" }));
    expect(trigger.textContent).toBe("All");
  });
});

describe("SectionHeader", () => {
  it("names its buttons after the label and shows the count unless hidden", () => {
    const onAdd = vi.fn();
    const onLabelClick = vi.fn();
    const { rerender } = render(
      <SectionHeader label="Chats" count={3} open onToggle={vi.fn()} onAdd={onAdd} showPulse />,
    );
    expect(screen.getByRole("button", { name: "Collapse Chats" }).getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByRole("button", { name: "Toggle Chats" })).toBeTruthy();
    // The label that only toggles is no second Tab stop beside the arrow.
    expect(screen.getByRole("button", { name: "Toggle Chats" }).tabIndex).toBe(-1);
    fireEvent.click(screen.getByRole("button", { name: "Add chats" }));
    expect(onAdd).toHaveBeenCalled();
    expect(screen.getByRole("img", { name: "agent running" })).toBeTruthy();
    expect(screen.getByText("3")).toBeTruthy();
    rerender(
      <SectionHeader label="Backlog" count={3} open={false} onToggle={vi.fn()} onLabelClick={onLabelClick} hideCount />,
    );
    expect(screen.getByRole("button", { name: "Expand Backlog" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Open Backlog" }).tabIndex).toBe(0);
    fireEvent.click(screen.getByRole("button", { name: "Open Backlog" }));
    expect(onLabelClick).toHaveBeenCalled();
    expect(screen.queryByText("3")).toBeNull();
  });
});

describe("Avatar", () => {
  it.each([
    ["Ada", "AD"],
    ["ada lovelace byron", "AL"],
    ["", "?"],
    ["   ", "?"],
    ["Grace Hopper", "GH"],
  ])("initials of %j are %s", (name, expected) => {
    expect(initials(name)).toBe(expected);
  });

  it("shows the picture when there is one, named after the builder", () => {
    render(<Avatar displayName="Ada" avatarUrl="https://example.invalid/a.png" />);
    const image = screen.getByLabelText("Ada");
    expect(image.tagName).toBe("IMG");
    expect(image.getAttribute("alt")).toBe("");
    expect(image.getAttribute("loading")).toBe("lazy");
  });
});

describe("keyboard-shortcut help", () => {
  it.each([
    ["⇧⌘V", false, ["Shift", "Ctrl", "V"]],
    ["⇧⌘V", true, ["⇧", "⌘", "V"]],
    ["⌘1–8", false, ["Ctrl", "1–8"]],
    ["Esc", false, ["Esc"]],
  ])("%s (mac %s) shows caps %j", (display, mac, caps) => {
    expect(keyCaps(display, mac)).toEqual(caps);
  });

  it("lists the visible shortcuts in their groups while the store asks for it, and clears the flag on close", () => {
    render(<ShortcutHelpDialog />);
    expect(document.querySelector("dialog")).toBeNull();
    act(() => useAppStore.getState().setShortcutsModalOpen(true));
    const groups = screen.getAllByRole("region").map((g) => g.getAttribute("aria-label"));
    expect(groups).toEqual(["Global", "Tabs", "Navigation"]);
    const rows = screen.getAllByRole("listitem").map((row) => row.firstChild?.textContent);
    expect(rows).toEqual([
      "Keyboard shortcuts",
      "Settings",
      "New task",
      "Close overlay",
      "Close tab",
      "Switch to tab by number",
      "Switch to last tab",
      "Quick open",
      "Velocity panel",
      "Toggle file explorer",
      "Focus the agent's terminal",
      "Next region (sidebar, main area, status bar)",
      "Previous region",
      "Previous tab",
      "Next tab",
    ]);
    fireEvent.keyDown(document.querySelector("dialog")!, { key: "Escape" });
    expect(useAppStore.getState().shortcutsModalOpen).toBe(false);
  });
});

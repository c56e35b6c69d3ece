// Terminal widgets of one look share one style sheet: real widgets opened through the pool.
import type { Terminal } from "@xterm/xterm";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { loadTerminalKit } from "./terminalKit";
import { TerminalPool } from "./terminalPool";
import { LOOK_CLASS_PREFIX, terminalLooks, UNUSED_LOOKS_KEPT } from "./terminalLooks";

const box = () => {
  const element = document.createElement("div");
  document.body.appendChild(element);
  return element;
};
/** The sheets the page reads as CSS: the head's and any left in a widget. */
const cssSheets = () =>
  [...document.querySelectorAll("style")].filter((style) => style.type === "" || style.type === "text/css");
const lookSheets = () => [...document.head.querySelectorAll("style[data-korvane-terminal-look]")];
const widgetOf = (terminal: Terminal) => terminal.element!;
/** The rules of the page's sheets whose selector picks `element`. */
const rulesFor = (element: Element) =>
  cssSheets()
    .flatMap((style) => [...(style.sheet?.cssRules ?? [])])
    .filter((rule): rule is CSSStyleRule => rule instanceof CSSStyleRule && element.matches(rule.selectorText));
const colourRule = (terminal: Terminal, property: string) =>
  rulesFor(widgetOf(terminal).querySelector(".xterm-rows")!)
    .map((rule) => rule.style.getPropertyValue(property))
    .filter(Boolean);

let pool: TerminalPool;
beforeAll(() => loadTerminalKit());
afterEach(() => {
  pool.clear();
  document.body.innerHTML = "";
});

describe("terminal looks", () => {
  it("gives widgets of one look one sheet, which picks each of them, and none of their own", () => {
    pool = new TerminalPool();
    const sheetsBefore = cssSheets().length;
    const first = pool.acquire("a", box()).terminal;
    // The widget's sheets: its rows' sizes, its colours and face, its scroll bar.
    const looks = lookSheets().length;
    expect(looks).toBeGreaterThanOrEqual(2);
    const second = pool.acquire("b", box()).terminal;
    expect(lookSheets()).toHaveLength(looks);
    expect(cssSheets().length - sheetsBefore).toBe(looks);
    for (const terminal of [first, second]) {
      expect(widgetOf(terminal).querySelectorAll("style")).toHaveLength(0);
      expect([...widgetOf(terminal).classList].filter((name) => name.startsWith(LOOK_CLASS_PREFIX))).toHaveLength(
        looks,
      );
      // The face and the foreground the widget's rows are drawn in reach them through the look.
      expect(colourRule(terminal, "font-family")[0]).toContain("JetBrains Mono");
      expect(colourRule(terminal, "color")).toHaveLength(1);
    }
    // A colour class of the palette reaches a cell of either widget.
    const cell = document.createElement("span");
    cell.className = "xterm-fg-1";
    widgetOf(second).querySelector(".xterm-rows")!.appendChild(cell);
    expect(rulesFor(cell).map((rule) => rule.style.getPropertyValue("color").toLowerCase())).toContain("#c9a09a");
  });

  it("moves a widget whose look changes to that look's sheet, and leaves the other widgets theirs", () => {
    pool = new TerminalPool();
    const plain = pool.acquire("plain", box()).terminal;
    const changed = pool.acquire("changed", box()).terminal;
    const cursorOf = (terminal: Terminal) => {
      const cursor = document.createElement("span");
      cursor.className = "xterm-cursor xterm-cursor-block";
      widgetOf(terminal).querySelector(".xterm-rows")!.appendChild(cursor);
      const colours = rulesFor(cursor).map((rule) => rule.style.getPropertyValue("background-color").toLowerCase());
      return [...new Set(colours.filter(Boolean))];
    };
    const looks = lookSheets().length;
    changed.options.theme = { ...changed.options.theme, cursor: "#ff0000" };
    expect(cursorOf(changed)).toEqual(["#ff0000"]);
    expect(cursorOf(plain)).toEqual(["#fafaf9"]);
    // Only the colours' sheet is another: the rows' sizes are still one sheet for both.
    expect(lookSheets()).toHaveLength(looks + 1);
  });

  it("keeps a disposed widget's look for the next widget, and only so many looks no widget uses", () => {
    pool = new TerminalPool();
    pool.acquire("first", box());
    pool.destroy("first");
    const kept = lookSheets();
    expect(kept.length).toBeGreaterThanOrEqual(2);
    pool.acquire("next", box());
    expect(lookSheets()).toEqual(kept);
    pool.destroy("next");
    // Widgets each given a cursor colour of its own, all disposed: the unused looks used longest ago go.
    const cursorSheet = (n: number) => lookSheets().find((sheet) => sheet.textContent!.includes(`#a1b2c${n}`));
    const firstCursors: Element[] = [];
    for (let n = 0; n < UNUSED_LOOKS_KEPT + 2; n++) {
      const { terminal } = pool.acquire(`look${n}`, box());
      terminal.options.theme = { ...terminal.options.theme, cursor: `#a1b2c${n}` };
      if (n < 2) firstCursors.push(cursorSheet(n)!);
      pool.destroy(`look${n}`);
    }
    expect(terminalLooks().size).toBe(UNUSED_LOOKS_KEPT);
    expect(lookSheets()).toHaveLength(UNUSED_LOOKS_KEPT);
    expect(firstCursors.map((sheet) => sheet.isConnected)).toEqual([false, false]);
    expect(cursorSheet(UNUSED_LOOKS_KEPT + 1)?.isConnected).toBe(true);
  });

  it("gives the document its own element maker back once a widget has opened, or failed to", () => {
    pool = new TerminalPool();
    pool.acquire("a", box());
    expect(Object.getOwnPropertyDescriptor(document, "createElement")).toBeUndefined();
    expect(() =>
      terminalLooks().opening(() => {
        throw new Error("the widget did not open");
      }),
    ).toThrow("the widget did not open");
    expect(Object.getOwnPropertyDescriptor(document, "createElement")).toBeUndefined();
    expect(document.createElement("style").type).toBe("");
  });
});

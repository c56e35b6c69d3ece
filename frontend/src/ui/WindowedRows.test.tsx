// The windowed list: which rows are in the page at a scroll position, keyboard moves and
// reveals that bring rows outside the window in, lists that render whole, a list whose view is
// hidden, and a table body windowed with rows for its gaps.
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { scrollAreaTo } from "../test/fakeListLayout";
import { ESTIMATED_ROW_PX, OVERSCAN_ROWS, rowRuns, visibleRange, WINDOW_FROM_ROWS } from "./rowWindow";
import { WindowedRows } from "./WindowedRows";

describe("visibleRange and rowRuns", () => {
  it.each([
    ["the top of the list", { viewTop: 0 }, { start: 0, end: 10 + OVERSCAN_ROWS }],
    ["half a row scrolled", { viewTop: 20 }, { start: 0, end: 11 + OVERSCAN_ROWS }],
    ["the middle", { viewTop: 2000 }, { start: 50 - OVERSCAN_ROWS, end: 60 + OVERSCAN_ROWS }],
    ["past the end", { viewTop: 9000 }, { start: 200, end: 200 }],
    ["a list further down the area", { viewTop: 0, listTop: 200 }, { start: 0, end: 5 + OVERSCAN_ROWS }],
    ["a list whose top is scrolled past", { viewTop: 300, listTop: 200 }, { start: 0, end: 13 + OVERSCAN_ROWS }],
  ])("at %s", (_case, at, expected) => {
    expect(visibleRange({ count: 200, rowHeight: 40, listTop: 0, viewHeight: 400, ...at })).toEqual(expected);
  });

  it("lays out kept rows outside the range between gaps that add up to the whole list", () => {
    const runs = rowRuns(100, { start: 40, end: 50 }, [5, 45, 99, 200, -1]);
    expect(runs).toEqual([
      { kind: "gap", rows: 5 },
      { kind: "rows", from: 5, to: 6 },
      { kind: "gap", rows: 34 },
      { kind: "rows", from: 40, to: 50 },
      { kind: "gap", rows: 49 },
      { kind: "rows", from: 99, to: 100 },
    ]);
    const covered = runs.reduce((sum, run) => sum + (run.kind === "gap" ? run.rows : run.to - run.from), 0);
    expect(covered).toBe(100);
  });
});

const ROW_PX = 40;
const VIEW_PX = 400;
const LIST_OFFSET_PX = 100;

// jsdom has no layout: rows get a height, the scroll area a visible height, and the list
// sits LIST_OFFSET_PX into the area's content and moves with its scroll offset.
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.tagName === "BUTTON" ? ROW_PX : 0;
  });
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.dataset.testid === "area" ? VIEW_PX : 0;
  });
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    const area = this.closest<HTMLElement>('[data-testid="area"]');
    const top = this.dataset.testid === "list" && area ? LIST_OFFSET_PX - area.scrollTop : 0;
    return { top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
  });
});
afterEach(cleanup);

const names = (count: number) => Array.from({ length: count }, (_, i) => `row ${i}`);

function List({ items, revealIndex }: { items: string[]; revealIndex?: number }) {
  return (
    <div data-testid="area" style={{ overflowY: "auto" }}>
      <div data-testid="list-holder">
        <WindowedRows
          className="rows"
          items={items}
          rowKey={(item) => item}
          revealIndex={revealIndex}
          renderRow={(item) => (
            <button type="button" data-row={item}>
              {item}
            </button>
          )}
        />
      </div>
    </div>
  );
}

function show(items: string[], revealIndex?: number) {
  const view = render(<List items={items} revealIndex={revealIndex} />);
  const area = view.getByTestId("area");
  area.querySelector(".rows")!.setAttribute("data-testid", "list");
  // The list's place is known from the next measure on.
  act(() => void area.dispatchEvent(new Event("scroll")));
  return { view, area };
}

const rendered = (area: HTMLElement) =>
  [...area.querySelectorAll<HTMLElement>("[data-row]")].map((row) => Number(row.dataset.row!.slice(4)));
const gapRows = (area: HTMLElement) =>
  [...area.querySelectorAll<HTMLElement>("[data-row-gap]")].reduce((sum, gap) => sum + Number(gap.dataset.rowGap), 0);

describe("WindowedRows", () => {
  it("renders a short list whole", () => {
    const { area } = show(names(WINDOW_FROM_ROWS));
    expect(rendered(area)).toHaveLength(WINDOW_FROM_ROWS);
    expect(gapRows(area)).toBe(0);
  });

  it("renders only the rows near the visible part, with gaps standing for the rest, as the area scrolls", async () => {
    const { area } = show(names(1000));
    await scrollAreaTo(area, 0);
    // The first 300 px show rows 0..7 below the list's 100 px offset, plus the overscan.
    const top = rendered(area);
    expect([top[0], top.at(-1)]).toEqual([0, 8 + OVERSCAN_ROWS - 1]);
    expect(top.length + gapRows(area)).toBe(1000);

    await scrollAreaTo(area, LIST_OFFSET_PX + 500 * ROW_PX);
    const middle = rendered(area);
    expect([middle[0], middle.at(-1)]).toEqual([500 - OVERSCAN_ROWS, 510 + OVERSCAN_ROWS - 1]);
    expect(middle.length + gapRows(area)).toBe(1000);
    // The gap before the window is as tall as the rows it stands for.
    expect(area.querySelector<HTMLElement>("[data-row-gap]")!.style.height).toBe(`${(500 - OVERSCAN_ROWS) * ROW_PX}px`);
  });

  it("scrolls a row reached with the keyboard into view, so the rows after it come into the page", async () => {
    const { area } = show(names(1000));
    await scrollAreaTo(area, 0);
    const last = Math.max(...rendered(area));
    const edge = area.querySelector<HTMLElement>(`[data-row="row ${last}"]`)!;
    await act(async () => {
      edge.focus();
      await new Promise((resolve) => requestAnimationFrame(resolve));
    });
    // The row now ends at the bottom of the visible part.
    expect(area.scrollTop).toBe(LIST_OFFSET_PX + (last + 1) * ROW_PX - VIEW_PX);
    expect(Math.max(...rendered(area))).toBeGreaterThan(last + OVERSCAN_ROWS - 1);
    expect(document.activeElement).toBe(edge);
  });

  it("keeps the focused row in the page when the area scrolls away from it", async () => {
    const { area } = show(names(1000));
    await scrollAreaTo(area, 0);
    const first = area.querySelector<HTMLElement>('[data-row="row 2"]')!;
    act(() => first.focus());
    await scrollAreaTo(area, 600 * ROW_PX);
    expect(rendered(area)).toContain(2);
    expect(document.activeElement).toBe(first);
    expect(rendered(area).length + gapRows(area)).toBe(1000);
  });

  it("scrolls a row asked to be revealed to the middle and renders it", async () => {
    const { area, view } = show(names(1000));
    await scrollAreaTo(area, 0);
    view.rerender(<List items={names(1000)} revealIndex={700} />);
    expect(area.scrollTop).toBe(LIST_OFFSET_PX + 700 * ROW_PX + ROW_PX / 2 - VIEW_PX / 2);
    expect(rendered(area)).toContain(700);
  });

  it.each([
    ["as tall as the estimate", ESTIMATED_ROW_PX],
    ["shorter than the estimate", 20],
    ["taller than the estimate", 64],
  ])("mounts no row beyond the visible part on its first paint, with rows %s", (_case, rowPx) => {
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.tagName === "BUTTON" ? rowPx : 0;
    });
    const mounted = new Set<number>();
    const view = render(
      <div data-testid="area" style={{ overflowY: "auto" }}>
        <WindowedRows
          items={names(1000)}
          rowKey={(item) => item}
          renderRow={(item, index) => {
            mounted.add(index);
            return (
              <button type="button" data-row={item}>
                {item}
              </button>
            );
          }}
        />
      </div>,
    );
    const area = view.getByTestId("area");
    // The list starts at the area's top: the rows that fit, plus the overscan.
    const fit = (px: number) => Math.ceil(VIEW_PX / px) + OVERSCAN_ROWS;
    expect(rendered(area)).toEqual([...Array(fit(rowPx)).keys()]);
    expect(Math.max(...mounted)).toBeLessThan(Math.max(fit(rowPx), fit(ESTIMATED_ROW_PX)));
  });

  it("keeps its window while its view is hidden, where a list without layout would render every row", async () => {
    const { area } = show(names(1000));
    await scrollAreaTo(area, LIST_OFFSET_PX + 300 * ROW_PX);
    const before = rendered(area);
    // Hidden, no row has a height any more.
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(0);
    await scrollAreaTo(area, LIST_OFFSET_PX + 300 * ROW_PX);
    expect(rendered(area)).toEqual(before);
    expect(before.length).toBeLessThan(40);
  });

  it("windows a table body with rows standing for the gaps, each row keeping its place", async () => {
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.tagName === "TR" && !this.hasAttribute("data-row-gap") ? ROW_PX : 0;
    });
    const view = render(
      <div data-testid="area" style={{ overflowY: "auto" }}>
        <table>
          <WindowedRows
            as="tbody"
            className="rows"
            items={names(500)}
            rowKey={(item) => item}
            renderGap={(gap) => (
              <tr {...gap}>
                <td />
              </tr>
            )}
            renderRow={(item, index) => (
              <tr data-row={item} aria-rowindex={index + 1}>
                <td>{item}</td>
              </tr>
            )}
          />
        </table>
      </div>,
    );
    const area = view.getByTestId("area");
    area.querySelector(".rows")!.setAttribute("data-testid", "list");
    await scrollAreaTo(area, LIST_OFFSET_PX + 200 * ROW_PX);
    const body = area.querySelector("tbody")!;
    // A table body holds rows only: the rendered ones and those standing for the gaps.
    expect([...body.children].every((child) => child.tagName === "TR")).toBe(true);
    expect(rendered(area)).toContain(200);
    expect(rendered(area).length + gapRows(area)).toBe(500);
    expect(area.querySelector('[data-row="row 200"]')!.getAttribute("aria-rowindex")).toBe("201");
  });
});

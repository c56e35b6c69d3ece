// A layout for windowed lists under jsdom, which has none: rows get a height, the element marked
// data-testid="area" a visible height, and everything in the area sits `offsetPx` into its content,
// moving with its scroll offset. Undone by vi.restoreAllMocks().
import { act } from "@testing-library/react";
import { vi } from "vitest";

export interface FakeListLayout {
  isRow: (element: HTMLElement) => boolean;
  rowPx: number;
  viewPx: number;
  offsetPx: number;
}

export function fakeListLayout({ isRow, rowPx, viewPx, offsetPx }: FakeListLayout): void {
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
    return isRow(this) ? rowPx : 0;
  });
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.dataset.testid === "area" ? viewPx : 0;
  });
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    const area = this.dataset.testid === "area" ? null : this.closest<HTMLElement>('[data-testid="area"]');
    const top = area ? offsetPx - area.scrollTop : 0;
    return { top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
  });
}

/** Scrolls the area and waits for the frame in which the list measures the new position. */
export async function scrollAreaTo(area: HTMLElement, top: number): Promise<void> {
  area.scrollTop = top;
  await act(async () => {
    area.dispatchEvent(new Event("scroll"));
    await new Promise((resolve) => requestAnimationFrame(resolve));
  });
}

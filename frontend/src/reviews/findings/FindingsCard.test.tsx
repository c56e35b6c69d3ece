// The findings list at size: only the findings near the visible part are in the page, each
// stating its place in the whole list, and one scrolled to keeps its actions.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Finding } from "../reviewModel";
import { FindingsCard } from "./FindingsCard";

const ITEM_PX = 120;
const VIEW_PX = 600;
const LIST_OFFSET_PX = 80;

// Worst first, then most recently seen: finding 1 is the list's first, finding 500 its last.
const findings = (count: number): Finding[] =>
  Array.from({ length: count }, (_, i): Finding => ({
    id: `f-${i + 1}`,
    reviewId: "run-1",
    lens: "security",
    severity: "high",
    confidence: "medium",
    locator: { file: `src/file_${i + 1}.ts`, line: 3, excerpt: "const token = read();" },
    assertion: `Claim number ${i + 1}`,
    rationale: "Tokens leak into logs.",
    status: "open",
    lastSeenAt: new Date(Date.UTC(2026, 0, 1) - i * 60_000).toISOString(),
    history: [],
  }));

// jsdom has no layout: list items get a height, the scroll area a visible height, and the list
// sits LIST_OFFSET_PX into the area's content, moving with its scroll offset.
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.tagName === "LI" && !this.hasAttribute("data-row-gap") ? ITEM_PX : 0;
  });
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.dataset.testid === "area" ? VIEW_PX : 0;
  });
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    const area = this.dataset.testid === "area" ? null : this.closest<HTMLElement>('[data-testid="area"]');
    const top = area ? LIST_OFFSET_PX - area.scrollTop : 0;
    return { top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
  });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const shownIds = () => [...document.querySelectorAll<HTMLElement>("[data-finding]")].map((row) => row.dataset.finding);

async function scrollTo(area: HTMLElement, top: number) {
  area.scrollTop = top;
  await act(async () => {
    area.dispatchEvent(new Event("scroll"));
    await new Promise((resolve) => requestAnimationFrame(resolve));
  });
}

describe("five hundred findings", () => {
  it("holds only those near the visible part, and one scrolled to far down states its place and keeps its actions", async () => {
    const onTriage = vi.fn();
    render(
      <div data-testid="area" style={{ overflowY: "auto" }}>
        <FindingsCard findings={findings(500)} onViewCode={() => {}} onTriage={onTriage} />
      </div>,
    );
    const area = screen.getByTestId("area");
    await scrollTo(area, 0);
    expect(shownIds()[0]).toBe("f-1");
    expect(shownIds().length).toBeLessThan(30);
    expect(screen.getByText("500 open · worst severity first, then most recently seen.")).toBeTruthy();

    await scrollTo(area, LIST_OFFSET_PX + 450 * ITEM_PX);
    expect(shownIds()).toContain("f-451");
    expect(shownIds()).not.toContain("f-1");
    const item = document.querySelector<HTMLElement>('[data-finding="f-451"]')!.closest("li")!;
    expect([item.getAttribute("aria-posinset"), item.getAttribute("aria-setsize")]).toEqual(["451", "500"]);
    fireEvent.click(within(item).getByRole("button", { name: "Dismiss" }));
    expect(onTriage).toHaveBeenCalledWith(expect.objectContaining({ id: "f-451" }), "dismiss");
  });
});

// The findings list at size: only the findings near the visible part are in the page, each
// stating its place in the whole list, and one scrolled to keeps its actions.
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeListLayout, scrollAreaTo } from "../../test/fakeListLayout";
import type { Finding } from "../../models/reviewModel";
import { FindingsCard } from "./FindingsCard";

const ITEM_PX = 120;
const VIEW_PX = 600;
const LIST_OFFSET_PX = 80;

// Worst first, then most recently seen: finding 1 is the list's first, finding 500 its last.
const findings = (count: number): Finding[] =>
  Array.from(
    { length: count },
    (_, i): Finding => ({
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
    }),
  );

beforeEach(() =>
  fakeListLayout({
    isRow: (element) => element.tagName === "LI" && !element.hasAttribute("data-row-gap"),
    rowPx: ITEM_PX,
    viewPx: VIEW_PX,
    offsetPx: LIST_OFFSET_PX,
  }),
);
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const shownIds = () => [...document.querySelectorAll<HTMLElement>("[data-finding]")].map((row) => row.dataset.finding);

describe("five hundred findings", () => {
  it("holds only those near the visible part, and one scrolled to far down states its place and keeps its actions", async () => {
    const onTriage = vi.fn();
    render(
      <div data-testid="area" style={{ overflowY: "auto" }}>
        <FindingsCard findings={findings(500)} onViewCode={() => {}} onTriage={onTriage} />
      </div>,
    );
    const area = screen.getByTestId("area");
    await scrollAreaTo(area, 0);
    expect(shownIds()[0]).toBe("f-1");
    expect(shownIds().length).toBeLessThan(30);
    expect(screen.getByText("500 open · worst severity first, then most recently seen.")).toBeTruthy();

    await scrollAreaTo(area, LIST_OFFSET_PX + 450 * ITEM_PX);
    expect(shownIds()).toContain("f-451");
    expect(shownIds()).not.toContain("f-1");
    const item = document.querySelector<HTMLElement>('[data-finding="f-451"]')!.closest("li")!;
    expect([item.getAttribute("aria-posinset"), item.getAttribute("aria-setsize")]).toEqual(["451", "500"]);
    fireEvent.click(within(item).getByRole("button", { name: "Dismiss" }));
    expect(onTriage).toHaveBeenCalledWith(expect.objectContaining({ id: "f-451" }), "dismiss");
  });
});

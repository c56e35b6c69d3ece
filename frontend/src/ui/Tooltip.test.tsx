// The in-page tooltip: shown after its delay on hover or focus, named as the element's description,
// put away at once by a context menu, a scroll, a press or Escape, and kept away until the pointer
// leaves.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TOOLTIP_DELAY_MS, useTooltip } from "./Tooltip";

function Row({ text }: { text: string }) {
  const { trigger, tooltip } = useTooltip(text);
  return (
    <main>
      <div data-testid="list">
        <button type="button" {...trigger}>
          Row
        </button>
      </div>
      <div data-testid="elsewhere" />
      {tooltip}
    </main>
  );
}

const row = () => screen.getByRole("button", { name: "Row" });
const wait = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

beforeEach(() => void vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("tooltip", () => {
  it.each([
    ["hover", () => fireEvent.pointerEnter(row())],
    ["focus", () => fireEvent.focus(row())],
  ])("shows on %s after its delay, as the element's description", (_, arrive) => {
    render(<Row text="A long task title" />);
    arrive();
    wait(TOOLTIP_DELAY_MS - 1);
    expect(screen.queryByRole("tooltip")).toBeNull();
    expect(row().getAttribute("aria-describedby")).toBeNull();
    wait(1);
    const tooltip = screen.getByRole("tooltip");
    expect(tooltip.textContent).toBe("A long task title");
    expect(row().getAttribute("aria-describedby")).toBe(tooltip.id);
  });

  it.each([
    ["a context menu opens", () => fireEvent.contextMenu(row())],
    ["the page scrolls", () => fireEvent.scroll(window)],
    ["the list it is in scrolls", () => fireEvent.scroll(screen.getByTestId("list"))],
    ["Escape is pressed", () => fireEvent.keyDown(document.body, { key: "Escape" })],
    ["a press lands", () => fireEvent.pointerDown(row())],
  ])("goes at once when %s, and stays away until the pointer leaves", (_, putAway) => {
    render(<Row text="Title" />);
    fireEvent.pointerEnter(row());
    wait(TOOLTIP_DELAY_MS);
    expect(screen.getByRole("tooltip")).toBeTruthy();
    putAway();
    expect(screen.queryByRole("tooltip")).toBeNull();
    expect(row().getAttribute("aria-describedby")).toBeNull();
    // The pointer resting on the element, or the focus reaching it, does not bring it back.
    fireEvent.pointerEnter(row());
    wait(TOOLTIP_DELAY_MS * 4);
    expect(screen.queryByRole("tooltip")).toBeNull();
    fireEvent.pointerLeave(row());
    fireEvent.pointerEnter(row());
    wait(TOOLTIP_DELAY_MS);
    expect(screen.getByRole("tooltip")).toBeTruthy();
  });

  it("never shows when a context menu opens while it waits out its delay", () => {
    render(<Row text="Title" />);
    fireEvent.pointerEnter(row());
    wait(TOOLTIP_DELAY_MS / 2);
    fireEvent.contextMenu(row());
    wait(TOOLTIP_DELAY_MS * 4);
    expect(screen.queryByRole("tooltip")).toBeNull();
  });

  it("stays while something elsewhere scrolls", () => {
    render(<Row text="Title" />);
    fireEvent.pointerEnter(row());
    wait(TOOLTIP_DELAY_MS);
    fireEvent.scroll(screen.getByTestId("elsewhere"));
    expect(screen.getByRole("tooltip")).toBeTruthy();
  });

  it("goes when the pointer leaves or the focus goes", () => {
    render(<Row text="Title" />);
    fireEvent.pointerEnter(row());
    wait(TOOLTIP_DELAY_MS);
    fireEvent.pointerLeave(row());
    expect(screen.queryByRole("tooltip")).toBeNull();
    fireEvent.focus(row());
    wait(TOOLTIP_DELAY_MS);
    fireEvent.blur(row());
    expect(screen.queryByRole("tooltip")).toBeNull();
  });
});

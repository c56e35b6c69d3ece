import { afterEach, describe, expect, it } from "vitest";
import { createTerminalKeyFilter, setTerminalPageKeys } from "./focusKeys";

const press = (key: string, init: KeyboardEventInit = {}, type = "keydown") =>
  new KeyboardEvent(type, { key, ...init });

describe("the keys a terminal leaves to the page", () => {
  afterEach(() => setTerminalPageKeys(() => false));

  it("leaves Tab to the page only right after Escape, which still reaches the agent", () => {
    const takes = createTerminalKeyFilter();
    expect(takes(press("Tab"))).toBe(true);
    expect(takes(press("Escape"))).toBe(true);
    expect(takes(press("Tab"))).toBe(false);
    // Once out, a later Tab in the terminal is the agent's again.
    expect(takes(press("Tab"))).toBe(true);
    // Any other key between Escape and Tab keeps the Tab for the agent.
    expect(takes(press("Escape"))).toBe(true);
    expect(takes(press("a"))).toBe(true);
    expect(takes(press("Tab"))).toBe(true);
    expect(takes(press("Escape"))).toBe(true);
    expect(takes(press("Tab", { shiftKey: true }))).toBe(false);
    // The Shift pressed for Shift+Tab sends its own keydown first; it keeps the way out open.
    expect(takes(press("Escape"))).toBe(true);
    expect(takes(press("Shift", { shiftKey: true }))).toBe(true);
    expect(takes(press("Tab", { shiftKey: true }))).toBe(false);
  });

  it("leaves F6 and the window's shortcuts to the page, and keeps every other key", () => {
    setTerminalPageKeys((event) => event.ctrlKey && event.key === "p");
    const takes = createTerminalKeyFilter();
    expect(takes(press("F6"))).toBe(false);
    expect(takes(press("F6", { shiftKey: true }))).toBe(false);
    expect(takes(press("p", { ctrlKey: true }))).toBe(false);
    expect(takes(press("p", { ctrlKey: true }, "keypress"))).toBe(false);
    expect(takes(press("c", { ctrlKey: true }))).toBe(true);
    expect(takes(press("Enter"))).toBe(true);
    expect(takes(press("p"))).toBe(true);
  });
});

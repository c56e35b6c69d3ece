// Keyboard handling of a menu: arrow-key focus movement through its items, wrapping
// around at either end, and where the menu belongs and gives the focus back.
import type { KeyboardEvent } from "react";

function moveMenuFocus(menu: HTMLElement | null, step: number): void {
  const items = [...(menu?.querySelectorAll<HTMLElement>("[role=menuitem]") ?? [])];
  if (items.length === 0) return;
  const at = items.indexOf(document.activeElement as HTMLElement);
  items[(at + step + items.length) % items.length].focus();
}

/** A menu's key handler: ArrowDown and ArrowUp move the focus to the next and previous item. */
export function handleMenuArrowKeys(event: KeyboardEvent<HTMLElement>): void {
  if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
  event.preventDefault();
  moveMenuFocus(event.currentTarget, event.key === "ArrowDown" ? 1 : -1);
}

/**
 * The page's top-level landmarks. A menu is placed in the one its opener stands in, so
 * that its items are read as part of that region and not as stray content.
 */
const TOP_LANDMARKS =
  "main, nav, aside, header, footer, [role=main], [role=navigation], [role=complementary], [role=banner], [role=contentinfo]";

/** The element a floating menu opened from the focused `opener` is placed in. */
export function menuLayer(opener: Element | null): HTMLElement {
  return opener?.closest<HTMLElement>(TOP_LANDMARKS) ?? document.body;
}

/** The element that has the focus as a menu opens, to give it back when the keyboard closes the menu. */
export function focusedOpener(): HTMLElement | null {
  const focused = document.activeElement;
  return focused instanceof HTMLElement && focused !== document.body ? focused : null;
}

/** Gives the focus back to where it was before the menu, when that element is still on the page. */
export function returnFocus(opener: HTMLElement | null): void {
  if (opener?.isConnected) opener.focus();
}

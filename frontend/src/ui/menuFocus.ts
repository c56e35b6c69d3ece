// Arrow-key focus movement through a menu's items, wrapping around at either end.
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

// Moving the keyboard between the window's regions from wherever focus is, a terminal
// included: F6 and Shift+F6 step through the sidebar, the main area and the status bar,
// and the terminal of the task on show takes focus only when the builder asks for it.

/** The regions F6 steps through, in the order they stand in the window. */
const REGION_SELECTOR = '[data-testid="sidebar"], main, footer';

const TABBABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/**
 * The window's regions on show. A footer within a view (a report's, in the main area) is no region
 * of the window: counted as one, F6 from inside the main area went to it and never on.
 */
function regions(): HTMLElement[] {
  const found = [...document.querySelectorAll<HTMLElement>(REGION_SELECTOR)];
  return found.filter(
    (region) =>
      region.getClientRects().length > 0 && !found.some((outer) => outer !== region && outer.contains(region)),
  );
}

/** Focuses the region itself when it takes focus (the main area does), else its first control. */
function focusRegion(region: HTMLElement): void {
  if (region.tabIndex >= -1 && region.hasAttribute("tabindex")) {
    region.focus();
    return;
  }
  const first = [...region.querySelectorAll<HTMLElement>(TABBABLE)].find((el) => el.getClientRects().length > 0);
  (first ?? region).focus();
}

/** Moves focus to the next region (or the previous one); true when there was one to move to. */
export function moveToRegion(step: 1 | -1, from: Element | null = document.activeElement): boolean {
  const all = regions();
  if (all.length === 0) return false;
  const current = all.findIndex((region) => from !== null && region.contains(from));
  const next = current < 0 ? (step > 0 ? 0 : all.length - 1) : (current + step + all.length) % all.length;
  focusRegion(all[next]!);
  return true;
}

/** Focuses the input of the terminal shown in the active tab; false when none shows. */
export function focusShownTerminal(): boolean {
  const input = [...document.querySelectorAll<HTMLTextAreaElement>("main .xterm textarea")].find(
    (field) => field.closest(".xterm")!.getClientRects().length > 0,
  );
  input?.focus();
  return input !== undefined;
}

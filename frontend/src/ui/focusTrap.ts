// Tab and Shift+Tab stay inside a dialog: past its last control the focus comes round to its first,
// and before its first to its last, so the keyboard never lands on the page behind it (a modal
// dialog's page is inert, and a popover hung at the end of the page has only the page's body after it).

/** What may take the focus from the keyboard, before its own state (disabled, hidden, tabindex) is looked at. */
export const FOCUS_CANDIDATES =
  'a[href], area[href], button, input, select, textarea, summary, iframe, [tabindex], [contenteditable]:not([contenteditable="false"])';
const DIALOGS = 'dialog, [role="dialog"], [role="alertdialog"]';

/** Whether the element is drawn: not under a hidden or inert box, nor made invisible by its style. */
export function shown(element: Element): boolean {
  if (element.closest("[hidden], [inert]")) return false;
  const check = (element as Element & { checkVisibility?: (options?: object) => boolean }).checkVisibility;
  return typeof check === "function" ? check.call(element, { visibilityProperty: true }) : true;
}

/**
 * The controls Tab stops at in a dialog, in page order: neither disabled, hidden, taken out of the
 * order (a negative tabindex) nor inside a dialog of their own within it; of a named group of radio
 * buttons only the checked one (the first when none is), as the browser stops at one.
 */
export function tabStops(container: HTMLElement): HTMLElement[] {
  const stops: HTMLElement[] = [];
  const radioGroups = new Map<string, number>();
  for (const element of container.querySelectorAll<HTMLElement>(FOCUS_CANDIDATES)) {
    if (element.tabIndex < 0 || element.matches(":disabled")) continue;
    const owner = element.closest(DIALOGS);
    if (owner !== null && owner !== container && container.contains(owner)) continue;
    if (!shown(element)) continue;
    if (element instanceof HTMLInputElement && element.type === "radio" && element.name !== "") {
      const at = radioGroups.get(element.name);
      if (at === undefined) {
        radioGroups.set(element.name, stops.length);
        stops.push(element);
      } else if (element.checked) stops[at] = element;
      continue;
    }
    stops.push(element);
  }
  return stops;
}

interface TabKey {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  defaultPrevented: boolean;
  target: EventTarget | null;
  preventDefault(): void;
}

/**
 * A dialog's keydown: moves a plain Tab or Shift+Tab to the dialog's next or previous control,
 * round from its last to its first. A key another handler took (a field's own Tab), or one from
 * outside the dialog (a menu portalled elsewhere but inside it in React's tree), is left alone.
 */
export function keepTabWithin(event: TabKey, container: HTMLElement | null): void {
  if (event.key !== "Tab" || event.defaultPrevented || event.ctrlKey || event.altKey || event.metaKey) return;
  if (!container || !(event.target instanceof Node) || !container.contains(event.target)) return;
  const stops = tabStops(container);
  event.preventDefault();
  if (stops.length === 0) return;
  const active = document.activeElement;
  const back = event.shiftKey;
  const at = active instanceof HTMLElement ? stops.indexOf(active) : -1;
  let next: HTMLElement | undefined;
  if (at >= 0) next = stops[(at + (back ? stops.length - 1 : 1)) % stops.length];
  else if (active && active !== document.body && container.contains(active)) {
    // From something out of the order (the dialog itself, a box focused by script): the nearest stop that way.
    next = back
      ? [...stops].reverse().find((stop) => active.compareDocumentPosition(stop) & Node.DOCUMENT_POSITION_PRECEDING)
      : stops.find((stop) => active.compareDocumentPosition(stop) & Node.DOCUMENT_POSITION_FOLLOWING);
  }
  next ??= back ? stops[stops.length - 1] : stops[0];
  next?.focus();
}

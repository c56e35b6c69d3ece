// The focus never falls to the page's body while the builder works: when the control that had it
// goes (a sent form's button, an approval the next stage replaces, a dialog that closed over a
// control now gone), the focus lands where the builder was, on what comes next there: the next
// action of the nearest part still shown (marked data-next-actions), else that part's heading, made
// focusable for it. A control only busy for a moment (disabled while its action runs) gets the focus
// back if it comes back; one that stays away hands it on as if it went.

import { FOCUS_CANDIDATES, shown as rendered } from "./focusTrap";

export const NEXT_ACTIONS_ATTRIBUTE = "data-next-actions";
/** How long a control disabled while it had the focus may keep it waiting before the focus moves on. */
export const BUSY_WAIT_MS = 3_000;

const HEADINGS = "h1, h2, h3";

function focusable(element: HTMLElement): boolean {
  return element.isConnected && !element.matches(":disabled") && element.tabIndex >= 0 && rendered(element);
}

function targetIn(box: Element): HTMLElement | null {
  for (const actions of box.querySelectorAll(`[${NEXT_ACTIONS_ATTRIBUTE}]`)) {
    const action = Array.from(actions.querySelectorAll<HTMLElement>(FOCUS_CANDIDATES)).find(focusable);
    if (action) return action;
  }
  return Array.from(box.querySelectorAll<HTMLElement>(HEADINGS)).find(rendered) ?? null;
}

/**
 * Where the focus goes from a trail of the lost control's boxes, innermost first; null when nothing
 * there is shown. From a box around the whole window (a dialog opened over it went), the main
 * area's view comes first: that is where the work goes on.
 */
export function rescueTarget(trail: readonly Element[]): HTMLElement | null {
  for (const box of trail) {
    if (!box.isConnected || !rendered(box)) continue;
    const main = Array.from(box.querySelectorAll("main")).find(rendered);
    const target = (main ? targetIn(main) : null) ?? targetIn(box);
    if (target) return target;
  }
  return null;
}

function land(target: HTMLElement): void {
  // A heading is focused by script only, and stays out of the Tab order.
  if (target.tabIndex < 0 && !target.hasAttribute("tabindex")) target.setAttribute("tabindex", "-1");
  target.focus();
}

/** Watches the document's focus and lands it on what comes next when its control goes; returns the remover. */
export function installFocusRescue(doc: Document): () => void {
  let focused: HTMLElement | null = null;
  let trail: Element[] = [];
  // The control was disabled while it had the focus: it gets it back if it is enabled again soon.
  let wasBusy = false;
  let check: ReturnType<typeof setTimeout> | null = null;
  let busyTimer: ReturnType<typeof setTimeout> | null = null;

  const lost = () => {
    const active = doc.activeElement;
    return active === null || active === doc.body || active === doc.documentElement;
  };
  const forget = () => {
    focused = null;
    trail = [];
    wasBusy = false;
    if (busyTimer !== null) clearTimeout(busyTimer);
    busyTimer = null;
  };
  const rescue = () => {
    const from = trail;
    forget();
    const target = rescueTarget(from);
    if (target) land(target);
  };
  const decide = () => {
    check = null;
    if (focused === null || !lost()) return;
    if (!focused.isConnected || !rendered(focused)) return rescue();
    if (focused.matches(":disabled")) {
      wasBusy = true;
      busyTimer ??= setTimeout(() => {
        busyTimer = null;
        if (focused !== null && lost()) rescue();
      }, BUSY_WAIT_MS);
      return;
    }
    // Enabled and shown: the focus left it by a press elsewhere, unless it was only busy.
    if (wasBusy) {
      const back = focused;
      forget();
      back.focus();
    }
  };
  const schedule = () => {
    if (focused === null || check !== null) return;
    check = setTimeout(decide, 0);
  };

  const onFocusIn = (event: FocusEvent) => {
    const target = event.target;
    if (!(target instanceof HTMLElement)) return;
    forget();
    focused = target;
    for (let box = target.parentElement; box && box !== doc.body; box = box.parentElement) trail.push(box);
    trail.push(doc.body);
  };
  const onFocusOut = (event: FocusEvent) => {
    if (event.relatedTarget === null) schedule();
  };
  // A press chooses where the focus goes: what had it before is the builder's no more.
  const onPress = () => forget();
  // Some engines take a removed control's focus without a word (no focusout): the page's changes tell.
  const observer = new MutationObserver(() => {
    if (focused !== null && lost()) schedule();
  });
  observer.observe(doc.body, {
    childList: true,
    subtree: true,
    attributes: true,
    attributeFilter: ["disabled", "hidden", "inert"],
  });
  doc.addEventListener("focusin", onFocusIn, true);
  doc.addEventListener("focusout", onFocusOut, true);
  doc.addEventListener("pointerdown", onPress, true);
  return () => {
    observer.disconnect();
    doc.removeEventListener("focusin", onFocusIn, true);
    doc.removeEventListener("focusout", onFocusOut, true);
    doc.removeEventListener("pointerdown", onPress, true);
    if (check !== null) clearTimeout(check);
    forget();
  };
}

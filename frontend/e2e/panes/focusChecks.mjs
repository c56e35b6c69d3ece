// Where the page's focus is, for the keyboard scenarios: whether a control has it, and, for a
// failed check, what has it.

/** Whether the located control has the focus; false once it is gone. */
export const hasFocus = (locator) =>
  locator.evaluate((element) => element === document.activeElement).catch(() => false);

/** What has the focus, for a failed check: its role or tag and its name. */
export const whereFocusIs = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    if (!element || element === document.body) return "the page body";
    const name = element.getAttribute("aria-label") ?? element.textContent?.trim().slice(0, 60) ?? "";
    return `${element.getAttribute("role") ?? element.tagName.toLowerCase()} "${name}"`;
  });

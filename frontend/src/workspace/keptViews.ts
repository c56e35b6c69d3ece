// Which tabs' views the tab host keeps mounted: the costly ones (long windowed lists, their
// filters and loads) are kept, hidden, after the builder leaves them, so coming back is a
// matter of showing them again instead of building them anew.
import type { Tab, TabType } from "../stores/appStore";

/** Views that cost enough to build that a visited one is kept; each is one tab at most. */
export const KEPT_VIEW_TYPES: ReadonlySet<TabType> = new Set<TabType>([
  "backlog",
  "memory",
  "reviews",
  "pull-requests",
  "speed",
]);

/** How many left views stay mounted besides the one shown; the least recently shown gives way first. */
export const KEPT_HIDDEN_VIEWS = 3;

/**
 * The ids of the kept views, the most recently shown first: the shown tab (when of a kept
 * type) moves to the front, closed tabs drop out, and the left ones are cut to the bound.
 */
export function nextKeptViews(previous: readonly string[], activeTab: Tab | null, openTabs: readonly Tab[]): string[] {
  const keptOpen = new Set(openTabs.filter((tab) => KEPT_VIEW_TYPES.has(tab.type)).map((tab) => tab.id));
  const shown = activeTab !== null && keptOpen.has(activeTab.id) ? activeTab.id : null;
  const left = previous.filter((id) => id !== shown && keptOpen.has(id)).slice(0, KEPT_HIDDEN_VIEWS);
  return shown === null ? left : [shown, ...left];
}

/** Same ids in the same order: the host keeps the previous list, so nothing downstream sees a change. */
export const sameKeptViews = (a: readonly string[], b: readonly string[]) =>
  a.length === b.length && a.every((id, index) => id === b[index]);

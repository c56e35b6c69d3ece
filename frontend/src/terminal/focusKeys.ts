// The keys an agent's terminal leaves to the page, so the keyboard is never trapped in it:
// F6 (the page's move between regions), Tab or Shift+Tab right after Escape (out of the
// terminal, as the builder's way to leave it; the Escape itself still reaches the agent), and
// the window's shortcuts, which the layer that owns them names here.

export type PageKeys = (event: KeyboardEvent) => boolean;

let pageKeys: PageKeys = () => false;

/** Names the key presses the window's shortcuts take, which a terminal then leaves to the page. */
export function setTerminalPageKeys(keys: PageKeys): void {
  pageKeys = keys;
}

const MODIFIER_KEYS = new Set(["Shift", "Control", "Alt", "Meta", "AltGraph", "CapsLock", "OS"]);

const plainTab = (event: KeyboardEvent) => event.key === "Tab" && !event.ctrlKey && !event.altKey && !event.metaKey;

/**
 * A terminal's key filter: true lets the terminal take the key, false leaves it to the page
 * (the terminal then neither sends it nor stops it, so the browser and the page act on it).
 */
export function createTerminalKeyFilter(): (event: KeyboardEvent) => boolean {
  let afterEscape = false;
  return (event) => {
    if (event.type !== "keydown") return !(plainTab(event) || event.key === "F6" || pageKeys(event));
    if (event.key === "F6") return false;
    if (plainTab(event) && afterEscape) {
      afterEscape = false;
      return false;
    }
    // A modifier's own keydown (the Shift of Shift+Tab) is no key of its own: it keeps what Escape began.
    if (!MODIFIER_KEYS.has(event.key)) afterEscape = event.key === "Escape";
    return !pageKeys(event);
  };
}

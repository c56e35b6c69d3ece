// The main view's keyboard shortcuts as data: what matches, and how the help shows it.
// The actions belong to the application root.
import { NEW_TASK_DIALOG_BUILT, SETTINGS_OVERLAY_BUILT, SPEED_PANEL_BUILT } from "../surfaces/builtSurfaces";

export type ShortcutGroup = "Global" | "Tabs" | "Navigation";

export interface ShortcutDefinition {
  id: string;
  key: string;
  meta: boolean;
  shift: boolean;
  label: string;
  group: ShortcutGroup;
  /** As written on macOS; other systems translate the modifier signs. */
  display: string;
  hiddenFromHelp?: boolean;
  worksInInputs?: boolean;
}

const tabSwitches: ShortcutDefinition[] = Array.from({ length: 9 }, (_, index) => {
  const n = index + 1;
  const label = n === 1 ? "Switch to tab by number" : n === 9 ? "Switch to last tab" : `Switch to tab ${n}`;
  return {
    id: `switch-tab-${n}`,
    key: String(n),
    meta: true,
    shift: false,
    label,
    group: "Tabs",
    display: n === 1 ? "⌘1–8" : `⌘${n}`,
    hiddenFromHelp: n !== 1 && n !== 9,
  };
});

/** Every shortcut the main view knows, bound or not yet. */
export const SHORTCUT_TABLE: readonly ShortcutDefinition[] = [
  {
    id: "show-shortcuts",
    key: "?",
    meta: true,
    shift: true,
    label: "Keyboard shortcuts",
    group: "Global",
    display: "⌘?",
  },
  { id: "toggle-settings", key: ",", meta: true, shift: false, label: "Settings", group: "Global", display: "⌘," },
  { id: "new-session", key: "n", meta: true, shift: false, label: "New task", group: "Global", display: "⌘N" },
  {
    id: "close-overlay",
    key: "Escape",
    meta: false,
    shift: false,
    label: "Close overlay",
    group: "Global",
    display: "Esc",
    worksInInputs: true,
  },
  {
    id: "close-tab",
    key: "w",
    meta: true,
    shift: false,
    label: "Close tab",
    group: "Tabs",
    display: "⌘W",
    worksInInputs: true,
  },
  ...tabSwitches,
  { id: "quick-open", key: "p", meta: true, shift: false, label: "Quick open", group: "Navigation", display: "⌘P" },
  {
    id: "velocity-panel",
    key: "v",
    meta: true,
    shift: true,
    label: "Velocity panel",
    group: "Navigation",
    display: "⇧⌘V",
  },
  {
    id: "toggle-files",
    key: "e",
    meta: true,
    shift: false,
    label: "Toggle file explorer",
    group: "Navigation",
    display: "⌘E",
  },
  {
    id: "focus-terminal",
    key: "`",
    meta: true,
    shift: false,
    label: "Focus the agent's terminal",
    group: "Navigation",
    display: "⌘`",
  },
  {
    id: "next-region",
    key: "F6",
    meta: false,
    shift: false,
    label: "Next region (sidebar, main area, status bar)",
    group: "Navigation",
    display: "F6",
    worksInInputs: true,
  },
  {
    id: "previous-region",
    key: "F6",
    meta: false,
    shift: true,
    label: "Previous region",
    group: "Navigation",
    display: "⇧F6",
    worksInInputs: true,
  },
  { id: "prev-tab", key: "[", meta: true, shift: false, label: "Previous tab", group: "Navigation", display: "⌘[" },
  { id: "next-tab", key: "]", meta: true, shift: false, label: "Next tab", group: "Navigation", display: "⌘]" },
];

/** Shortcuts whose surface is not built yet: not bound, not listed, not hinted. */
const UNBUILT_SHORTCUTS = new Set([
  ...(NEW_TASK_DIALOG_BUILT ? [] : ["new-session"]),
  ...(SETTINGS_OVERLAY_BUILT ? [] : ["toggle-settings"]),
  ...(SPEED_PANEL_BUILT ? [] : ["velocity-panel"]),
]);

/** The shortcuts the main view binds, in the order they are tried. */
export const SHORTCUTS: readonly ShortcutDefinition[] = SHORTCUT_TABLE.filter(
  (shortcut) => !UNBUILT_SHORTCUTS.has(shortcut.id),
);

const MODIFIER_NAMES: Record<string, string> = { "⌘": "Ctrl", "⇧": "Shift", "⌥": "Alt" };

/** Splits a display key into caps: each modifier sign alone, the rest as one cap. */
export function keyCaps(display: string, mac: boolean): string[] {
  const caps: string[] = [];
  let rest = "";
  for (const char of display) {
    if (char in MODIFIER_NAMES) {
      if (rest) caps.push(rest);
      rest = "";
      caps.push(mac ? char : MODIFIER_NAMES[char]);
    } else {
      rest += char;
    }
  }
  if (rest) caps.push(rest);
  return caps;
}

export function isMacPlatform(): boolean {
  const nav = typeof navigator === "undefined" ? null : navigator;
  return /mac/i.test(nav?.platform ?? "") || /Mac OS X/.test(nav?.userAgent ?? "");
}

// Which shortcut of the table a key press means, by the platform's modifier rules.
import type { ShortcutDefinition } from "./shortcuts";

export interface KeyPress {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

/** On macOS "meta" is Command; elsewhere it is Control, and Command must not be held. */
export function matchesShortcut(press: KeyPress, shortcut: ShortcutDefinition, mac: boolean): boolean {
  if (press.key.toLowerCase() !== shortcut.key.toLowerCase()) return false;
  if (press.shiftKey !== shortcut.shift || press.altKey) return false;
  if (mac) return press.metaKey === shortcut.meta && !press.ctrlKey;
  return press.ctrlKey === shortcut.meta && !press.metaKey;
}

/** Inputs, text areas and editable elements keep their keys, except for shortcuts marked otherwise. */
export function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return (
    tag === "INPUT" ||
    tag === "TEXTAREA" ||
    tag === "SELECT" ||
    target.isContentEditable ||
    target.closest("[contenteditable]:not([contenteditable='false'])") !== null
  );
}

/** Whether the key press landed in a terminal widget's input. */
export function isTerminalInput(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(".xterm") !== null;
}

/** The first shortcut that matches the press where it landed, or null. */
export function findShortcut(
  press: KeyPress,
  target: EventTarget | null,
  shortcuts: readonly ShortcutDefinition[],
  mac: boolean,
): ShortcutDefinition | null {
  // A terminal's input is a text area, but the window's shortcuts work from it all the same:
  // the terminal leaves their keys to the page, or the keyboard would be trapped in it.
  const editable = isEditableTarget(target) && !isTerminalInput(target);
  for (const shortcut of shortcuts) {
    if (!matchesShortcut(press, shortcut, mac)) continue;
    if (editable && !shortcut.worksInInputs) continue;
    return shortcut;
  }
  return null;
}

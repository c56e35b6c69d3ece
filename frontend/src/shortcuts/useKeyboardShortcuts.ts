// The main view's keyboard shortcuts.
import { useEffect } from "react";
import { telemetryTrack } from "../commands/api/sync";
import { useAppStore } from "../stores/appStore";
import { setTerminalPageKeys } from "../terminal/focusKeys";
import { focusShownTerminal, moveToRegion } from "./regionKeys";
import { findShortcut } from "./shortcutMatching";
import { isMacPlatform, SHORTCUTS } from "./shortcuts";

/** The tab a tab shortcut lands on, or null when there is none. */
export function tabForShortcut(id: string, tabIds: readonly string[], activeTabId: string | null): string | null {
  if (tabIds.length === 0) return null;
  const switchTo = /^switch-tab-(\d)$/.exec(id);
  if (switchTo) {
    const n = Number(switchTo[1]);
    return n === 9 ? tabIds[tabIds.length - 1] : (tabIds[n - 1] ?? null);
  }
  const step = id === "prev-tab" ? -1 : id === "next-tab" ? 1 : 0;
  if (step === 0) return null;
  const index = activeTabId === null ? -1 : tabIds.indexOf(activeTabId);
  if (index < 0) return step > 0 ? tabIds[0] : tabIds[tabIds.length - 1];
  return tabIds[(index + step + tabIds.length) % tabIds.length];
}

const modalDialogOpen = () => document.querySelector("dialog[open]") !== null;

function runShortcut(id: string): void {
  const app = useAppStore.getState();
  switch (id) {
    case "show-shortcuts":
      app.setShortcutsModalOpen(!app.shortcutsModalOpen);
      return;
    case "toggle-settings":
      app.toggleSettings();
      return;
    case "new-session":
      app.requestNewTask();
      return;
    case "close-overlay":
      if (modalDialogOpen()) return;
      if (app.shortcutsModalOpen) app.setShortcutsModalOpen(false);
      else if (app.settingsOpen) app.closeSettings();
      return;
    case "close-tab":
      if (app.activeTabId !== null) app.closeTab(app.activeTabId);
      return;
    case "quick-open":
      if (app.view === "main") app.toggleQuickOpen();
      return;
    case "velocity-panel":
      if (app.view === "main") app.toggleVelocityPanel();
      return;
    case "toggle-files":
      app.toggleFiles();
      return;
    case "focus-terminal":
      focusShownTerminal();
      return;
    case "next-region":
    case "previous-region":
      moveToRegion(id === "next-region" ? 1 : -1);
      return;
    default: {
      const tab = tabForShortcut(
        id,
        app.openTabs.map((open) => open.id),
        app.activeTabId,
      );
      if (tab !== null) app.setActiveTab(tab);
    }
  }
}

export function useKeyboardShortcuts(): void {
  useEffect(() => {
    const mac = isMacPlatform();
    const onKeyDown = (event: KeyboardEvent) => {
      const shortcut = findShortcut(event, event.target, SHORTCUTS, mac);
      if (!shortcut) return;
      // Escape stays with an open dialog element, which closes itself on it.
      if (shortcut.id !== "close-overlay") event.preventDefault();
      telemetryTrack("shortcut.used", { shortcut_id: shortcut.id }).catch(() => {});
      runShortcut(shortcut.id);
    };
    // A terminal leaves the shortcuts' keys to the page, except Escape, which its agent reads.
    setTerminalPageKeys((event) => {
      const shortcut = findShortcut(event, null, SHORTCUTS, mac);
      return shortcut !== null && shortcut.key !== "Escape";
    });
    window.addEventListener("keydown", onKeyDown);
    return () => {
      setTerminalPageKeys(() => false);
      window.removeEventListener("keydown", onKeyDown);
    };
  }, []);
}

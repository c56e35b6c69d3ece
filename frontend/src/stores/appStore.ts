// The application store: views, overlays and tabs shared across the window.
import { create } from "zustand";
import { readFlag, writeSetting } from "../storage/localSettings";

export type TabType = "task" | "chat" | "build" | "file" | "backlog" | "pull-requests" | "speed" | "memory" | "reviews" | "changelog";

export interface Tab {
  id: string;
  title: string;
  type: TabType;
  sessionId?: string;
}

export const SIDEBAR_COLLAPSED_KEY = "korvane:sidebarCollapsed";
export const CHANGELOG_TAB_ID = "changelog";

export interface SettingsTarget {
  section: string;
  openSyncLog: boolean;
}

interface AppState {
  openTabs: Tab[];
  activeTabId: string | null;
  settingsOpen: boolean;
  settingsInitialTarget: SettingsTarget | null;
  shortcutsModalOpen: boolean;
  sidebarCollapsed: boolean;
  /** A path the file explorer must expand to and scroll into view. */
  revealPath: string | null;
  clearRevealPath: () => void;
  /** Opens a tab, or focuses it when one with its id is open already. */
  openTab: (tab: Tab) => void;
  openChangelog: () => void;
  toggleSidebar: () => void;
  setShortcutsModalOpen: (open: boolean) => void;
  openSettings: (target?: SettingsTarget | null) => void;
  closeSettings: () => void;
  /** Renames an open tab; unknown ids and unchanged titles leave the list as it is. */
  renameTab: (id: string, title: string) => void;
}

export const useAppStore = create<AppState>()((set, get) => ({
  openTabs: [],
  activeTabId: null,
  settingsOpen: false,
  settingsInitialTarget: null,
  shortcutsModalOpen: false,
  sidebarCollapsed: readFlag(SIDEBAR_COLLAPSED_KEY, false),
  revealPath: null,
  clearRevealPath: () => set({ revealPath: null }),
  openTab: (tab) => {
    const tabs = get().openTabs;
    set({ openTabs: tabs.some((open) => open.id === tab.id) ? tabs : [...tabs, tab], activeTabId: tab.id });
  },
  openChangelog: () => get().openTab({ id: CHANGELOG_TAB_ID, title: "Changelog", type: "changelog" }),
  toggleSidebar: () => {
    const collapsed = !get().sidebarCollapsed;
    writeSetting(SIDEBAR_COLLAPSED_KEY, collapsed ? "true" : "false");
    set({ sidebarCollapsed: collapsed });
  },
  setShortcutsModalOpen: (open) => set({ shortcutsModalOpen: open }),
  openSettings: (target = null) => set({ settingsOpen: true, settingsInitialTarget: target }),
  closeSettings: () => set({ settingsOpen: false }),
  renameTab: (id, title) => {
    const tabs = get().openTabs;
    const index = tabs.findIndex((tab) => tab.id === id);
    if (index < 0 || tabs[index].title === title) return;
    const next = tabs.slice();
    next[index] = { ...tabs[index], title };
    set({ openTabs: next });
  },
}));

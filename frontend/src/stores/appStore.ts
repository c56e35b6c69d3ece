// The application store: views, overlays and tabs shared across the window.
import { create } from "zustand";
import { readFlag, readSetting, writeSetting } from "../storage/localSettings";

export type TabType = "task" | "chat" | "build" | "file" | "backlog" | "pull-requests" | "speed" | "memory" | "reviews" | "changelog";

export interface Tab {
  id: string;
  title: string;
  type: TabType;
  sessionId?: string;
}

export const SIDEBAR_COLLAPSED_KEY = "korvane:sidebarCollapsed";
export const SIDEBAR_WIDTH_KEY = "korvane:sidebarWidth";
export const LAST_PROJECT_PATH_KEY = "korvane:lastProjectPath";
export const MIN_SIDEBAR_WIDTH = 220;
export const DEFAULT_SIDEBAR_WIDTH = 220;
export const MAX_SIDEBAR_WIDTH = 400;
export const BACKLOG_TAB_ID = "backlog";
export const PULL_REQUESTS_TAB_ID = "pull-requests";
export const SPEED_TAB_ID = "speed";
export const MEMORY_TAB_ID = "memory";
export const REVIEWS_TAB_ID = "reviews";
export const CHANGELOG_TAB_ID = "changelog";

export type AppView = "loading" | "open-project" | "setting-up" | "first-task" | "main";

/** What `open_project` and `switch_project` answer about the repository. */
export interface RepoInfo {
  path: string;
  hasKorvane: boolean;
  gitRemoteUrl?: string | null;
  gitBranch?: string | null;
  hasClaude?: boolean;
  mcpServers?: unknown;
  [field: string]: unknown;
}

function storedSidebarWidth(): number {
  const stored = readSetting(SIDEBAR_WIDTH_KEY);
  if (stored === null || !/^-?\d+$/.test(stored.trim())) return DEFAULT_SIDEBAR_WIDTH;
  const width = Number(stored);
  return width >= MIN_SIDEBAR_WIDTH && width <= MAX_SIDEBAR_WIDTH ? width : DEFAULT_SIDEBAR_WIDTH;
}

export interface SettingsTarget {
  section: string;
  openSyncLog: boolean;
}

interface AppState {
  view: AppView;
  /** The folder being opened, shown by the loading view. */
  openingPath: string | null;
  projectPath: string | null;
  repoInfo: RepoInfo | null;
  setView: (view: AppView) => void;
  setOpeningPath: (path: string | null) => void;
  /** Also remembers the path as the last project (and forgets it for null). */
  setProjectPath: (path: string | null) => void;
  setRepoInfo: (info: RepoInfo | null) => void;
  resetForProjectSwitch: () => void;
  quickOpenOpen: boolean;
  setQuickOpenOpen: (open: boolean) => void;
  toggleQuickOpen: () => void;
  velocityPanelOpen: boolean;
  newTaskRequested: boolean;
  requestNewTask: () => void;
  clearNewTaskRequest: () => void;
  filesOpen: boolean;
  setFilesOpen: (open: boolean) => void;
  toggleFiles: () => void;
  toggleSettings: () => void;
  sidebarWidth: number;
  /** Clamped to the allowed range and stored. */
  setSidebarWidth: (width: number) => void;
  setActiveTab: (id: string) => void;
  closeTab: (id: string) => void;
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
  view: "loading",
  openingPath: null,
  projectPath: null,
  repoInfo: null,
  setView: (view) => set({ view }),
  setOpeningPath: (openingPath) => set({ openingPath }),
  setProjectPath: (projectPath) => {
    writeSetting(LAST_PROJECT_PATH_KEY, projectPath);
    set({ projectPath });
  },
  setRepoInfo: (repoInfo) => set({ repoInfo }),
  resetForProjectSwitch: () =>
    set({ openTabs: [], activeTabId: null, repoInfo: null, projectPath: null, openingPath: null, settingsOpen: false, view: "loading" }),
  quickOpenOpen: false,
  setQuickOpenOpen: (quickOpenOpen) => set({ quickOpenOpen }),
  toggleQuickOpen: () => set({ quickOpenOpen: !get().quickOpenOpen }),
  velocityPanelOpen: false,
  newTaskRequested: false,
  requestNewTask: () => set({ newTaskRequested: true }),
  clearNewTaskRequest: () => set({ newTaskRequested: false }),
  filesOpen: false,
  setFilesOpen: (filesOpen) => set({ filesOpen }),
  toggleFiles: () => set({ filesOpen: !get().filesOpen }),
  toggleSettings: () => set({ settingsOpen: !get().settingsOpen }),
  sidebarWidth: storedSidebarWidth(),
  setSidebarWidth: (width) => {
    const clamped = Math.round(Math.min(MAX_SIDEBAR_WIDTH, Math.max(MIN_SIDEBAR_WIDTH, width)));
    writeSetting(SIDEBAR_WIDTH_KEY, String(clamped));
    set({ sidebarWidth: clamped });
  },
  setActiveTab: (id) => set({ activeTabId: id }),
  closeTab: (id) => {
    const tabs = get().openTabs;
    const index = tabs.findIndex((tab) => tab.id === id);
    if (index < 0) return;
    const next = tabs.filter((tab) => tab.id !== id);
    let activeTabId = get().activeTabId;
    if (activeTabId === id) activeTabId = next.length === 0 ? null : next[Math.min(index, next.length - 1)].id;
    set({ openTabs: next, activeTabId });
  },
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

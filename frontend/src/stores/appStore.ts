// The application store: views, overlays and tabs shared across the window.
import { create } from "zustand";
import { readFlag, readSetting, writeSetting } from "../storage/localSettings";
import { releaseTaskTab } from "../events/taskTabReleases";
import { terminalPool } from "../terminal/terminalPool";
import { useSessionStore } from "./sessionStore";
import { useStageRunStore } from "./stageRunStore";
import { useTaskViewStore } from "./taskViewStore";

export type TabType =
  | "task"
  | "chat"
  | "build"
  | "file"
  | "backlog"
  | "pull-requests"
  | "speed"
  | "memory"
  | "reviews"
  | "changelog";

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

/** The stored width when it is an integer in the allowed range, else the default. */
export function parseSidebarWidth(stored: string | null): number {
  if (stored === null || !/^-?\d+$/.test(stored.trim())) return DEFAULT_SIDEBAR_WIDTH;
  const width = Number(stored);
  return width >= MIN_SIDEBAR_WIDTH && width <= MAX_SIDEBAR_WIDTH ? width : DEFAULT_SIDEBAR_WIDTH;
}

export const clampSidebarWidth = (width: number): number =>
  Math.round(Math.min(MAX_SIDEBAR_WIDTH, Math.max(MIN_SIDEBAR_WIDTH, width)));

/** The folder of a task's records, as the file explorer names it. */
export const taskFolderPath = (taskId: string): string => `.korvane/tasks/${taskId}`;

// A task's session and its kept output outlive the tab while an agent still works in it.
const FINISHED_RUN = new Set(["completed", "failed", "aborted"]);

/** Drops the task's terminal widget, and its agent's kept output once the run has ended; gives that session. */
function forgetTaskTerminal(taskId: string): string | undefined {
  // The widget goes with the tab whatever runs: a tab opened again replays the kept output
  // into a new one, so no scrollback, rows or renderer is held per tab closed.
  terminalPool.destroy(taskId);
  const hub = useStageRunStore.getState();
  const run = hub.activeStages[taskId];
  if (run && !FINISHED_RUN.has(run.status)) return undefined;
  return hub.forgetTaskSessionOutput(taskId);
}

const showSession = (tab: Tab | undefined) => useSessionStore.getState().setActiveTabSession(tab?.sessionId ?? null);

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
  openVelocityPanel: () => void;
  closeVelocityPanel: () => void;
  /** Closes the Speed tab when it is open and shown, else opens or focuses it. */
  toggleVelocityPanel: () => void;
  openMemory: () => void;
  openReviews: () => void;
  /** A task row that the sidebar must scroll to and highlight. */
  revealTaskId: string | null;
  revealTask: (taskId: string) => void;
  clearRevealTaskId: () => void;
  newTaskRequested: boolean;
  requestNewTask: () => void;
  clearNewTaskRequest: () => void;
  filesOpen: boolean;
  setFilesOpen: (open: boolean) => void;
  toggleFiles: () => void;
  toggleFilesSection: () => void;
  /** Opens the Files section on the task's folder. */
  revealInFiles: (taskId: string) => void;
  /** Shows a file of the project in its own tab, revealed in the Files section. */
  openFileInKorvane: (path: string, title: string) => void;
  toggleSettings: () => void;
  sidebarWidth: number;
  /** Clamped to the allowed range and stored. */
  setSidebarWidth: (width: number) => void;
  setActiveTab: (id: string) => void;
  /** Removes the tab, activates its neighbour and lets go of what only the tab held. */
  closeTab: (id: string) => void;
  /** Moves one tab; equal or out-of-range indices leave the list as it is. */
  reorderTabs: (from: number, to: number) => void;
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

function setSidebarCollapsed(collapsed: boolean): void {
  writeSetting(SIDEBAR_COLLAPSED_KEY, collapsed ? "true" : "false");
  useAppStore.setState({ sidebarCollapsed: collapsed });
}

const expandSidebar = () => {
  if (useAppStore.getState().sidebarCollapsed) setSidebarCollapsed(false);
};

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
    set({
      openTabs: [],
      activeTabId: null,
      repoInfo: null,
      projectPath: null,
      openingPath: null,
      settingsOpen: false,
      view: "loading",
      velocityPanelOpen: false,
      revealTaskId: null,
      revealPath: null,
    }),
  quickOpenOpen: false,
  setQuickOpenOpen: (quickOpenOpen) => set({ quickOpenOpen }),
  toggleQuickOpen: () => set({ quickOpenOpen: !get().quickOpenOpen }),
  velocityPanelOpen: false,
  openVelocityPanel: () => {
    get().openTab({ id: SPEED_TAB_ID, title: "Speed", type: "speed" });
    set({ velocityPanelOpen: true });
  },
  closeVelocityPanel: () => {
    get().closeTab(SPEED_TAB_ID);
    set({ velocityPanelOpen: false });
  },
  toggleVelocityPanel: () => {
    if (get().velocityPanelOpen && get().activeTabId === SPEED_TAB_ID) get().closeVelocityPanel();
    else get().openVelocityPanel();
  },
  openMemory: () => get().openTab({ id: MEMORY_TAB_ID, title: "Memory", type: "memory" }),
  openReviews: () => get().openTab({ id: REVIEWS_TAB_ID, title: "Reviews", type: "reviews" }),
  revealTaskId: null,
  revealTask: (revealTaskId) => set({ revealTaskId }),
  clearRevealTaskId: () => set({ revealTaskId: null }),
  newTaskRequested: false,
  requestNewTask: () => set({ newTaskRequested: true }),
  clearNewTaskRequest: () => set({ newTaskRequested: false }),
  filesOpen: false,
  setFilesOpen: (filesOpen) => set({ filesOpen }),
  toggleFiles: () => set({ filesOpen: !get().filesOpen }),
  toggleFilesSection: () => set({ filesOpen: !get().filesOpen }),
  revealInFiles: (taskId) => {
    expandSidebar();
    set({ filesOpen: true, revealPath: taskFolderPath(taskId) });
  },
  openFileInKorvane: (path, title) => {
    expandSidebar();
    set({ settingsOpen: false, filesOpen: true, revealPath: path });
    get().openTab({ id: path, title, type: "file" });
  },
  toggleSettings: () => set({ settingsOpen: !get().settingsOpen }),
  sidebarWidth: parseSidebarWidth(readSetting(SIDEBAR_WIDTH_KEY)),
  setSidebarWidth: (width) => {
    const clamped = clampSidebarWidth(width);
    writeSetting(SIDEBAR_WIDTH_KEY, String(clamped));
    set({ sidebarWidth: clamped });
  },
  setActiveTab: (id) => {
    set({ activeTabId: id });
    showSession(get().openTabs.find((tab) => tab.id === id));
  },
  closeTab: (id) => {
    const tabs = get().openTabs;
    const index = tabs.findIndex((tab) => tab.id === id);
    if (index < 0) return;
    const closed = tabs[index];
    const next = tabs.filter((tab) => tab.id !== id);
    let activeTabId = get().activeTabId;
    if (activeTabId === id) activeTabId = next.length === 0 ? null : next[Math.min(index, next.length - 1)].id;
    set({ openTabs: next, activeTabId, ...(closed.type === "speed" ? { velocityPanelOpen: false } : {}) });
    showSession(next.find((tab) => tab.id === activeTabId));
    if (closed.sessionId) useSessionStore.getState().removeSession(closed.sessionId);
    if (closed.type === "task") {
      // What the task's page fetched goes with it; a tab opened again fetches afresh.
      releaseTaskTab({ taskId: id, endedSessionId: forgetTaskTerminal(id) });
      useTaskViewStore.getState().clearTask(id);
    }
  },
  reorderTabs: (from, to) => {
    const tabs = get().openTabs;
    const inside = (index: number) => Number.isInteger(index) && index >= 0 && index < tabs.length;
    if (from === to || !inside(from) || !inside(to)) return;
    const next = tabs.slice();
    const [moved] = next.splice(from, 1);
    next.splice(to, 0, moved);
    set({ openTabs: next });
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
    const existing = tabs.find((open) => open.id === tab.id);
    set({ openTabs: existing ? tabs : [...tabs, tab], activeTabId: tab.id });
    showSession(existing ?? tab);
  },
  openChangelog: () => get().openTab({ id: CHANGELOG_TAB_ID, title: "Changelog", type: "changelog" }),
  toggleSidebar: () => setSidebarCollapsed(!get().sidebarCollapsed),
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

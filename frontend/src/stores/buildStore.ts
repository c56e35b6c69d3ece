// The builds of the project and which of them have a live agent session.
import { create } from "zustand";
import {
  addBuildFilesModified,
  createBuild,
  removeBuild,
  setBuildSession,
  setBuildStatus,
  setBuildWorktree,
  updateBuildTitle,
} from "../commands/api/sessions";
import type { LiveSession } from "./chatStore";
import { latestClaudeSession, persistCall } from "./persistCall";

export interface BuildRecord {
  buildId: string;
  tabId: string;
  lastSessionId: string | null;
  claudeSessionId: string | null;
  title: string;
  createdAt: string;
  status: string;
  worktreeId: string | null;
  filesModified: string[];
  userRenamed: boolean;
  pendingResume: boolean;
}

interface BuildState {
  builds: Record<string, BuildRecord>;
  activeBuilds: Record<string, LiveSession>;
  createBuild: (buildId: string, tabId: string, title: string) => void;
  /** Makes a session the live one of a known build. */
  attachSession: (buildId: string, sessionId: string, startedAt?: string) => void;
  /** A session the back end lists as running when the window opens, likely before the builds are loaded. */
  adoptListedSession: (buildId: string, sessionId: string) => void;
  markSessionEnded: (buildId: string) => void;
  findBuildBySession: (sessionId: string) => BuildRecord | undefined;
  setBuildTitle: (buildId: string, title: string, options?: { userRenamed?: boolean }) => void;
  setStatus: (buildId: string, status: string) => void;
  setWorktreeId: (buildId: string, worktreeId: string) => void;
  addFilesModified: (buildId: string, files: string[]) => void;
  requestResume: (buildId: string) => void;
  clearPendingResume: (buildId: string) => void;
  removeBuild: (buildId: string) => void;
  reset: () => void;
  hydrateFromDisk: (records: Partial<BuildRecord>[]) => void;
  resolveClaudeSessionId: (buildId: string) => Promise<string | null>;
}

const persist = (operation: string, call: () => Promise<unknown>) => persistCall("builds", operation, call);

export const useBuildStore = create<BuildState>()((set, get) => {
  const update = (buildId: string, change: Partial<BuildRecord>) => {
    const build = get().builds[buildId];
    if (build) set({ builds: { ...get().builds, [buildId]: { ...build, ...change } } });
  };
  return {
    builds: {},
    activeBuilds: {},
    createBuild: (buildId, tabId, title) => {
      if (get().builds[buildId]) return;
      const record: BuildRecord = {
        buildId,
        tabId,
        lastSessionId: null,
        claudeSessionId: null,
        title,
        createdAt: new Date().toISOString(),
        status: "idle",
        worktreeId: null,
        filesModified: [],
        userRenamed: false,
        pendingResume: false,
      };
      set({ builds: { ...get().builds, [buildId]: record } });
      persist("createBuild", () => createBuild(record));
    },
    attachSession: (buildId, sessionId, startedAt) => {
      const build = get().builds[buildId];
      // A build removed while its agent started stays removed.
      if (!build) return;
      update(buildId, { lastSessionId: sessionId, status: "running" });
      persist("setBuildSession", () => setBuildSession(buildId, sessionId));
      if (build.status !== "running") persist("setBuildStatus", () => setBuildStatus(buildId, "running"));
      set({
        activeBuilds: {
          ...get().activeBuilds,
          [buildId]: { sessionId, startedAt: startedAt ?? new Date().toISOString() },
        },
      });
    },
    adoptListedSession: (buildId, sessionId) => {
      if (get().builds[buildId]) get().attachSession(buildId, sessionId);
      else
        set({ activeBuilds: { ...get().activeBuilds, [buildId]: { sessionId, startedAt: new Date().toISOString() } } });
    },
    markSessionEnded: (buildId) => {
      const build = get().builds[buildId];
      if (buildId in get().activeBuilds) {
        const activeBuilds = { ...get().activeBuilds };
        delete activeBuilds[buildId];
        set({ activeBuilds });
      }
      if (build && build.status !== "idle") get().setStatus(buildId, "idle");
    },
    findBuildBySession: (sessionId) => {
      for (const [buildId, live] of Object.entries(get().activeBuilds))
        if (live.sessionId === sessionId) return get().builds[buildId];
      return Object.values(get().builds).find((build) => build.lastSessionId === sessionId);
    },
    setBuildTitle: (buildId, title, options) => {
      const build = get().builds[buildId];
      if (!build) return;
      const userRenamed = options?.userRenamed ?? build.userRenamed;
      update(buildId, { title, userRenamed });
      persist("updateBuildTitle", () => updateBuildTitle(buildId, title, userRenamed));
    },
    setStatus: (buildId, status) => {
      const build = get().builds[buildId];
      if (!build || build.status === status) return;
      update(buildId, { status });
      persist("setBuildStatus", () => setBuildStatus(buildId, status));
    },
    setWorktreeId: (buildId, worktreeId) => {
      const build = get().builds[buildId];
      if (!build || build.worktreeId === worktreeId) return;
      update(buildId, { worktreeId });
      persist("setBuildWorktree", () => setBuildWorktree(buildId, worktreeId));
    },
    addFilesModified: (buildId, files) => {
      const build = get().builds[buildId];
      if (!build) return;
      const union = [...new Set([...build.filesModified, ...files])];
      if (union.length === build.filesModified.length) return;
      update(buildId, { filesModified: union });
      persist("addBuildFilesModified", () => addBuildFilesModified(buildId, files));
    },
    requestResume: (buildId) => update(buildId, { pendingResume: true }),
    clearPendingResume: (buildId) => update(buildId, { pendingResume: false }),
    removeBuild: (buildId) => {
      const builds = { ...get().builds };
      const activeBuilds = { ...get().activeBuilds };
      delete builds[buildId];
      delete activeBuilds[buildId];
      set({ builds, activeBuilds });
      persist("removeBuild", () => removeBuild(buildId));
    },
    reset: () => set({ builds: {}, activeBuilds: {} }),
    hydrateFromDisk: (records) => {
      const builds: Record<string, BuildRecord> = {};
      for (const record of records) {
        if (!record || typeof record.buildId !== "string") continue;
        builds[record.buildId] = {
          tabId: record.buildId,
          lastSessionId: null,
          claudeSessionId: null,
          title: "",
          createdAt: new Date().toISOString(),
          userRenamed: false,
          ...record,
          buildId: record.buildId,
          status: record.status ?? "idle",
          worktreeId: record.worktreeId ?? null,
          filesModified: record.filesModified ?? [],
          pendingResume: false,
        };
      }
      set({ builds });
    },
    resolveClaudeSessionId: (buildId) =>
      latestClaudeSession("builds", "build", buildId, get().builds[buildId]?.claudeSessionId ?? null),
  };
});

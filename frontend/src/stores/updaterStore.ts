// The self-update offer: check, download and install with progress, defer, retry.
import { create } from "zustand";
import { errorText } from "../commands/errors";
import {
  checkForUpdate,
  downloadAndInstallUpdate,
  restartApp,
  type DownloadEvent,
  type UpdateMetadata,
} from "../commands/plugins";
import { reportError } from "../reporting/crash";
import { isNewerVersion } from "../models/versions";

export type UpdaterStatus = "idle" | "checking" | "available" | "downloading" | "ready" | "error";

export interface UpdateInfo {
  version: string;
  notes: string | null;
}

interface UpdaterState {
  status: UpdaterStatus;
  info: UpdateInfo | null;
  downloadProgress: number;
  error: string | null;
  deferred: boolean;
  dismissedVersion: string | null;
  check: () => Promise<void>;
  downloadAndInstall: () => Promise<void>;
  defer: () => void;
  reopen: () => void;
  retry: () => Promise<void>;
  reset: () => void;
}

export const NO_UPDATE_TO_INSTALL = "No update is available to install.";
export const DOWNLOAD_FAILED = "Could not download the update. Check your connection and try again.";

const INITIAL = {
  status: "idle" as UpdaterStatus,
  info: null,
  downloadProgress: 0,
  error: null,
  deferred: false,
  dismissedVersion: null,
};

// The updater's handle of the offered update; not part of the rendered state.
let offered: UpdateMetadata | null = null;

export const useUpdaterStore = create<UpdaterState>()((set, get) => ({
  ...INITIAL,

  check: async () => {
    const { status } = get();
    if (status === "checking" || status === "downloading" || status === "ready") return;
    set({ status: "checking" });
    let update: UpdateMetadata | null = null;
    try {
      update = await checkForUpdate();
    } catch (error) {
      console.warn("[updater] check failed (silent):", error);
      update = null;
    }
    if (!update) {
      if (get().deferred) set({ status: "available" });
      else {
        offered = null;
        set({ ...INITIAL });
      }
      return;
    }
    offered = update;
    const info = { version: update.version, notes: typeof update.body === "string" ? update.body : null };
    const dismissed = get().dismissedVersion;
    if (dismissed !== null && !isNewerVersion(update.version, dismissed)) {
      set({ status: "available", info, deferred: true });
      return;
    }
    set({ status: "available", info, deferred: false, dismissedVersion: null, downloadProgress: 0, error: null });
  },

  downloadAndInstall: async () => {
    set({ status: "downloading", downloadProgress: 0, error: null });
    try {
      const update = offered;
      if (!update) throw new Error(NO_UPDATE_TO_INSTALL);
      let total = 0;
      let received = 0;
      const onEvent = (event: DownloadEvent) => {
        if (event.event === "Started") {
          total = event.data.contentLength ?? 0;
          received = 0;
          set({ downloadProgress: 0 });
        } else if (event.event === "Progress") {
          received += event.data.chunkLength;
          if (total > 0) set({ downloadProgress: Math.min(100, Math.round((received / total) * 100)) });
        } else if (event.event === "Finished") {
          set({ downloadProgress: 100 });
        }
      };
      await downloadAndInstallUpdate(update.rid, onEvent);
      set({ status: "ready", downloadProgress: 100 });
      await restartApp();
    } catch (error) {
      console.error("[updater] download/install failed:", error);
      reportError({ category: "updater.downloadInstall" }, error);
      const message = (errorText(error) ?? "").trim();
      set({ status: "error", error: message === "" ? DOWNLOAD_FAILED : message });
    }
  },

  defer: () => {
    const info = get().info;
    set({ deferred: true, dismissedVersion: info?.version ?? null, status: info ? "available" : "idle", error: null });
  },

  reopen: () => {
    if (!get().info) return;
    set({ deferred: false, status: "available", error: null });
  },

  retry: async () => {
    set({ status: "available", error: null, downloadProgress: 0 });
    await get().downloadAndInstall();
  },

  reset: () => {
    offered = null;
    set({ ...INITIAL });
  },
}));

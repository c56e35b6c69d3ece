// The scan of a repository being set up, which ends after set-up has answered:
// its state per folder for the set-up view, and a word when it ends elsewhere.
import { create } from "zustand";
import { useAppStore } from "../stores/appStore";
import { addToast } from "../stores/toastStore";
import { folderName, samePath, withoutTrailingSlashes } from "./projectPaths";

export const REPOSITORY_SCAN_EVENT = "korvane:repository-scan-status";

export interface RepositoryScan {
  status: "running" | "completed" | "failed";
  error: string | null;
}

interface RepositoryScanState {
  scans: Record<string, RepositoryScan>;
  apply: (path: string, scan: RepositoryScan) => void;
}

export const useRepositoryScanStore = create<RepositoryScanState>()((set) => ({
  scans: {},
  apply: (path, scan) => set((state) => ({ scans: { ...state.scans, [withoutTrailingSlashes(path)]: scan } })),
}));

export const repositoryScanOf = (scans: Record<string, RepositoryScan>, path: string): RepositoryScan | undefined =>
  scans[withoutTrailingSlashes(path)];

export const scanFailedText = (path: string, error: string | null) =>
  `Could not read the repository "${folderName(path)}": ${error ?? "unknown error"}`;

const STATUSES = new Set(["running", "completed", "failed"]);

/** One event of the back end's scan: stored, and its end told when the set-up view no longer shows it. */
export function applyRepositoryScanEvent(payload: unknown): void {
  const { path, status, error } = (payload ?? {}) as { path?: unknown; status?: unknown; error?: unknown };
  if (typeof path !== "string" || typeof status !== "string" || !STATUSES.has(status)) return;
  const scan: RepositoryScan = { status: status as RepositoryScan["status"], error: typeof error === "string" ? error : null };
  useRepositoryScanStore.getState().apply(path, scan);
  const app = useAppStore.getState();
  const shownBySetUp = app.view === "setting-up" && samePath(app.projectPath, path);
  // A failure is never only a line the builder may have left behind.
  if (scan.status === "failed") addToast(scanFailedText(path, scan.error), "error");
  else if (scan.status === "completed" && !shownBySetUp) addToast(`Finished reading the repository "${folderName(path)}"`, "success");
}

// The scan of a repository being set up, which ends after set-up has answered: its end is told
// when the setting-up view of that folder no longer shows, and its failure always.
import { useAppStore } from "../stores/appStore";
import { addToast } from "../stores/toastStore";
import { folderName, samePath } from "../stores/projectPaths";

export const REPOSITORY_SCAN_EVENT = "korvane:repository-scan-status";

export const scanFailedText = (path: string, error: string | null) =>
  `Could not read the repository "${folderName(path)}": ${error ?? "unknown error"}`;

const STATUSES = new Set(["running", "completed", "failed"]);

/** One event of the back end's scan. */
export function applyRepositoryScanEvent(payload: unknown): void {
  const { path, status, error } = (payload ?? {}) as { path?: unknown; status?: unknown; error?: unknown };
  if (typeof path !== "string" || typeof status !== "string" || !STATUSES.has(status)) return;
  const app = useAppStore.getState();
  const onItsSetUp = app.view === "setting-up" && samePath(app.projectPath, path);
  // A failure is never only a line the builder may have left behind.
  if (status === "failed") addToast(scanFailedText(path, typeof error === "string" ? error : null), "error");
  else if (status === "completed" && !onItsSetUp)
    addToast(`Finished reading the repository "${folderName(path)}"`, "success");
}

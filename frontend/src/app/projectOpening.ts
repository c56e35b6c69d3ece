// Opening and switching projects: the start-up path, the folder picker and a recent project.
import { getInitialPath, openInNewWindow, openProject, switchProject } from "../commands/api/project";
import { errorText } from "../commands/errors";
import { useOpenProjectStore } from "../onboarding/openProjectStore";
import { forgetAutoStart } from "../onboarding/setupHandlers";
import { pickFolder } from "../commands/plugins";
import { recordBreadcrumb, reportMessage } from "../reporting/crash";
import { registerSensitiveRoot } from "../reporting/scrub";
import { useAppStore, type RepoInfo } from "../stores/appStore";
import { useTaskStore } from "../stores/taskStore";
import { addToast } from "../stores/toastStore";
import { folderName, routeFor, samePath } from "../stores/projectPaths";
import { loadMainViewData, resetForProjectSwitch } from "../onboarding/projectStores";

export const PICKER_TITLE = "Select repository folder";
export const NEW_WINDOW_PICKER_TITLE = "Select repository folder for new window";

const couldNotOpen = (path: string) => `Could not open "${folderName(path)}"`;

/** Takes the opened project in and shows its view, loading the main view's data first. */
async function enterProject(path: string, info: RepoInfo, firstOpen: boolean): Promise<void> {
  const app = useAppStore.getState();
  registerSensitiveRoot(path);
  // Its stores start empty, even when it is the project this window showed before.
  forgetAutoStart();
  app.setProjectPath(path);
  app.setRepoInfo(info);
  useTaskStore.getState().openForProject();
  const view = routeFor(info, path);
  // The first-task view ends on the main view with the new task open, so it needs its data too.
  if (view === "main" || view === "first-task") await loadMainViewData({ extractionStatuses: firstOpen });
  useAppStore.getState().setView(view);
  useAppStore.getState().setOpeningPath(null);
}

/** Once at start: the project the window was started with, else the open-project view. */
export async function openInitialProject(): Promise<void> {
  const app = useAppStore.getState();
  try {
    const path = await getInitialPath();
    if (typeof path !== "string" || path === "") {
      app.setView("open-project");
      return;
    }
    app.setOpeningPath(path);
    const info = (await openProject(path)) as RepoInfo;
    await enterProject(path, info, true);
  } catch (error) {
    console.error("[korvane] opening the start-up project failed:", error);
    useAppStore.getState().setOpeningPath(null);
    useAppStore.getState().setView("open-project");
  }
}

/** Lets the loading view paint before the switch blocks on the back end. */
const nextPaint = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

/** Only one folder picker at a time per window. */
export class FolderPicker {
  private open = false;

  /** The chosen folder; null when cancelled, failed or another picker is open. */
  async choose(title: string): Promise<string | null> {
    if (this.open) return null;
    this.open = true;
    try {
      const chosen = await pickFolder(title);
      return typeof chosen === "string" && chosen !== "" ? chosen : null;
    } catch (error) {
      console.error("[korvane] the folder picker failed:", error);
      return null;
    } finally {
      this.open = false;
    }
  }
}

/** Asks for a folder and switches this window to it. */
export async function openProjectFromPicker(picker: FolderPicker): Promise<void> {
  const chosen = await picker.choose(PICKER_TITLE);
  if (chosen === null || samePath(useAppStore.getState().projectPath, chosen)) return;
  resetForProjectSwitch();
  useAppStore.getState().setOpeningPath(chosen);
  await nextPaint();
  try {
    const info = (await switchProject(chosen)) as RepoInfo;
    await enterProject(chosen, info, false);
  } catch (error) {
    useAppStore.getState().setOpeningPath(null);
    useAppStore.getState().setView("open-project");
    addToast(`${couldNotOpen(chosen)}: ${errorText(error) ?? ""}`, "error");
  }
}

/** Switches to a recent project; a failure leaves the current one as it was. */
export async function openRecentProject(path: string): Promise<void> {
  if (typeof path !== "string" || path === "" || samePath(useAppStore.getState().projectPath, path)) return;
  const previousView = useAppStore.getState().view;
  useAppStore.getState().setOpeningPath(path);
  useAppStore.getState().setView("loading");
  // The list stays for a failed switch to return to, but takes nothing in while the back end moves.
  useTaskStore.getState().holdForSwitch();
  let info: RepoInfo;
  try {
    info = (await switchProject(path)) as RepoInfo;
  } catch (error) {
    useTaskStore.getState().openForProject();
    void useTaskStore.getState().refresh();
    useAppStore.getState().setOpeningPath(null);
    useAppStore.getState().setView(previousView);
    window.alert(`${couldNotOpen(path)}:\n${errorText(error) ?? ""}`);
    return;
  }
  resetForProjectSwitch();
  useAppStore.getState().setOpeningPath(path);
  await enterProject(path, info, false);
}

/**
 * Opens a folder chosen on the open-project view. The window may still hold the project it
 * left by "Change repository", so the open goes through the switch, which stops that project's
 * agents, watcher and sync before the new folder opens.
 */
export async function openProjectFromView(path: string): Promise<void> {
  const view = useOpenProjectStore.getState();
  if (view.opening) return;
  view.setError(null);
  view.setOpening(true);
  useAppStore.getState().setOpeningPath(path);
  useAppStore.getState().setView("loading");
  try {
    const info = (await switchProject(path)) as RepoInfo;
    recordBreadcrumb("onboarding", "project opened", {
      step: "open_project",
      hasKorvane: info?.hasKorvane === true,
      hasClaude: info?.hasClaude === true,
    });
    await enterProject(path, info, false);
  } catch (error) {
    const message = errorText(error) ?? "";
    useAppStore.getState().setOpeningPath(null);
    useAppStore.getState().setView("open-project");
    useOpenProjectStore.getState().setError(message);
    reportMessage("onboarding", "project open failed", "error", { step: "open_project" });
    addToast(`Could not open project: ${message}`, "error");
  } finally {
    useOpenProjectStore.getState().setOpening(false);
  }
}

/** Asks for a folder on the open-project view and opens it; cancelling does nothing. */
export async function pickAndOpenFromView(picker: FolderPicker): Promise<void> {
  const chosen = await picker.choose(PICKER_TITLE);
  if (chosen !== null) await openProjectFromView(chosen);
}

/** Asks for a folder and opens it in a window of its own. */
export async function openProjectInNewWindow(picker: FolderPicker): Promise<void> {
  const chosen = await picker.choose(NEW_WINDOW_PICKER_TITLE);
  if (chosen === null) return;
  try {
    await openInNewWindow(chosen);
  } catch (error) {
    addToast(`${couldNotOpen(chosen)}: ${errorText(error) ?? ""}`, "error");
  }
}

// Opening and switching projects: the start-up path, the folder picker and a recent project.
import { getInitialPath, openInNewWindow, openProject, switchProject } from "../commands/api/project";
import { errorText } from "../commands/errors";
import { pickFolder } from "../commands/plugins";
import { registerSensitiveRoot } from "../reporting/scrub";
import { useAppStore, type RepoInfo } from "../stores/appStore";
import { addToast } from "../stores/toastStore";
import { folderName, routeFor, samePath } from "./projectPaths";
import { loadMainViewData, resetForProjectSwitch } from "./projectStores";

export const PICKER_TITLE = "Select repository folder";
export const NEW_WINDOW_PICKER_TITLE = "Select repository folder for new window";

const couldNotOpen = (path: string) => `Could not open "${folderName(path)}"`;

/** Takes the opened project in and shows its view, loading the main view's data first. */
async function enterProject(path: string, info: RepoInfo, firstOpen: boolean): Promise<void> {
  const app = useAppStore.getState();
  registerSensitiveRoot(path);
  app.setProjectPath(path);
  app.setRepoInfo(info);
  const view = routeFor(info, path);
  if (view === "main") await loadMainViewData({ extractionStatuses: firstOpen });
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
  let info: RepoInfo;
  try {
    info = (await switchProject(path)) as RepoInfo;
  } catch (error) {
    useAppStore.getState().setOpeningPath(null);
    useAppStore.getState().setView(previousView);
    window.alert(`${couldNotOpen(path)}:\n${errorText(error) ?? ""}`);
    return;
  }
  resetForProjectSwitch();
  useAppStore.getState().setOpeningPath(path);
  await enterProject(path, info, false);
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

// The application root: which view fills the window, opening and switching projects,
// and the listeners and engines that live as long as the window.
import { useEffect, useRef, useState } from "react";
import { checkActivationMilestones } from "../autonomy/activation";
import { getMcpConsentStatus } from "../commands/api/project";
import { getSyncStatus } from "../commands/api/sync";
import { useBackendEvent } from "../events/useBackendEvent";
import { useAppStore } from "../stores/appStore";
import { useIdentityStore } from "../stores/identityStore";
import { useSyncStatusStore, type SyncStatus } from "../stores/syncStatusStore";
import { useTaskStore } from "../stores/taskStore";
import { FirstTaskView } from "./FirstTaskView";
import { LoadingView } from "./LoadingView";
import { MainView } from "./MainView";
import { OpenProjectView } from "./OpenProjectView";
import { clearOnboardingPending } from "./projectPaths";
import { FolderPicker, openInitialProject, openProjectFromPicker, openProjectInNewWindow, openRecentProject } from "./projectOpening";
import { loadMainViewData, resetForChangeRepository } from "./projectStores";
import { applyRepositoryScanEvent, REPOSITORY_SCAN_EVENT } from "./repositoryScan";
import { RootServices } from "./RootServices";
import { SettingUpView } from "./SettingUpView";
import { useDocumentBehaviours } from "./useDocumentBehaviours";
import { useGlobalSubscriptions } from "./useGlobalSubscriptions";
import { useMemoryWatcher } from "./useMemoryWatcher";

interface McpConsentStatus {
  status?: string;
  claudeCodeDetected?: boolean;
  settingsWritable?: boolean;
}

/** Once per window, when the main view first shows: would the agent CLI's consent be asked? */
function useMcpConsentCheck(isMain: boolean): void {
  const checked = useRef(false);
  useEffect(() => {
    if (!isMain || checked.current) return;
    checked.current = true;
    getMcpConsentStatus().then(
      (answer) => {
        const consent = (answer ?? {}) as McpConsentStatus;
        if (consent.status === "not-asked" && consent.claudeCodeDetected === true && consent.settingsWritable === true) {
          console.info("[korvane] the agent CLI's MCP consent has not been asked yet");
        }
      },
      () => {},
    );
  }, [isMain]);
}

function useProjectFollowers(): void {
  const projectPath = useAppStore((s) => s.projectPath);
  useBackendEvent(REPOSITORY_SCAN_EVENT, applyRepositoryScanEvent);
  useEffect(() => {
    if (projectPath === null) return;
    getSyncStatus().then(
      (status) => useSyncStatusStore.getState().applyStatus(status as Partial<SyncStatus>),
      () => {},
    );
  }, [projectPath]);
  useEffect(
    () =>
      useTaskStore.subscribe((state, previous) => {
        if (state.tasks !== previous.tasks) checkActivationMilestones(state.tasks);
      }),
    [],
  );
}

function useMenuEvents(picker: FolderPicker): void {
  useBackendEvent("menu:open-project", () => void openProjectFromPicker(picker));
  useBackendEvent<string>("menu:open-recent", (path) => void openRecentProject(path));
  useBackendEvent("menu:open-new-window", () => void openProjectInNewWindow(picker));
  useBackendEvent("menu:close-tab", () => {
    const { activeTabId, closeTab } = useAppStore.getState();
    if (activeTabId !== null) closeTab(activeTabId);
  });
  useBackendEvent("menu:changelog", () => useAppStore.getState().openChangelog());
}

function changeRepository(): void {
  resetForChangeRepository();
  useAppStore.getState().setView("open-project");
}

async function continueFromSetUp(path: string): Promise<void> {
  clearOnboardingPending(path);
  await loadMainViewData({ extractionStatuses: false });
  useAppStore.getState().setView(Object.keys(useTaskStore.getState().tasks).length === 0 ? "first-task" : "main");
}

async function goToMain(): Promise<void> {
  await loadMainViewData({ extractionStatuses: false });
  useAppStore.getState().setView("main");
}

export function App() {
  const [picker] = useState(() => new FolderPicker());
  const view = useAppStore((s) => s.view);
  const openingPath = useAppStore((s) => s.openingPath);
  const projectPath = useAppStore((s) => s.projectPath);
  const repoInfo = useAppStore((s) => s.repoInfo);

  const started = useRef(false);
  useEffect(() => {
    // Once per window, even when the effect runs twice in development.
    if (started.current) return;
    started.current = true;
    void openInitialProject();
    void useIdentityStore.getState().load();
  }, []);
  useDocumentBehaviours();
  useGlobalSubscriptions();
  useMenuEvents(picker);
  useMemoryWatcher();
  useProjectFollowers();
  useMcpConsentCheck(view === "main");

  let content;
  if (view === "main") content = <MainView />;
  else if (view === "setting-up" && projectPath !== null)
    content = (
      <SettingUpView
        repoInfo={repoInfo}
        projectPath={projectPath}
        onInitialised={(info) => useAppStore.getState().setRepoInfo(info)}
        onContinue={() => void continueFromSetUp(projectPath)}
        onChangeRepository={changeRepository}
      />
    );
  else if (view === "first-task") content = <FirstTaskView onContinue={() => void goToMain()} onChangeRepository={changeRepository} />;
  else if (view === "open-project" || view === "setting-up")
    content = <OpenProjectView onOpen={() => void openProjectFromPicker(picker)} onOpenRecent={(path) => void openRecentProject(path)} />;
  else content = <LoadingView openingPath={openingPath} />;

  return (
    <>
      {content}
      <RootServices />
    </>
  );
}

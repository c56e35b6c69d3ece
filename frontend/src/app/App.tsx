// The application root: which view fills the window, opening and switching projects, the
// dialogs over every view, and the listeners and engines that live as long as the window.
import { useEffect, useRef, useState } from "react";
import { checkActivationMilestones } from "../autonomy/activation";
import { getMcpConsentStatus } from "../commands/api/project";
import { getSyncStatus } from "../commands/api/sync";
import { useBackendEvent } from "../events/useBackendEvent";
import { useAppStore } from "../stores/appStore";
import { useIdentityStore } from "../stores/identityStore";
import { useSyncStatusStore, type SyncStatus } from "../stores/syncStatusStore";
import { useTaskStore } from "../stores/taskStore";
import {
  useDesignExtractionStore,
  useOpsRulesExtractionStore,
  useProfileExtractionStore,
} from "../stores/extractionStatusStores";
import { FirstTaskView } from "../onboarding/firstTask/FirstTaskView";
import { firstTaskHandlers } from "../onboarding/firstTask/firstTaskHandlers";
import { consentToBeAsked, McpConsentDialog, type McpConsentStatus } from "../onboarding/McpConsentDialog";
import { OpenProjectView } from "../onboarding/OpenProjectView";
import { VersionGate } from "../onboarding/readiness/VersionGate";
import { SetupCompleteDialog } from "../onboarding/SetupCompleteDialog";
import { createSetupHandlers, type SetupHandlers } from "../onboarding/setupHandlers";
import { SettingUpView } from "../onboarding/settingUp/SettingUpView";
import { CollaborationSetupDialog } from "../sync/readiness/CollaborationSetupDialog";
import { LoadingView } from "./LoadingView";
import { MainView } from "./MainView";
import {
  FolderPicker,
  openInitialProject,
  openProjectFromPicker,
  openProjectFromView,
  openProjectInNewWindow,
  openRecentProject,
  pickAndOpenFromView,
} from "./projectOpening";
import { applyRepositoryScanEvent, REPOSITORY_SCAN_EVENT } from "./repositoryScan";
import { RootServices } from "./RootServices";
import { useDocumentBehaviours } from "./useDocumentBehaviours";
import { useGlobalSubscriptions } from "./useGlobalSubscriptions";
import { useMemoryWatcher } from "./useMemoryWatcher";

/** Once per window, when the main view first shows: opens the consent dialog when the question was never asked. */
/**
 * Asks once per project opened in the window, on the first view past set-up (the first task's or
 * the main one): a project set up later in the same window meets the question at its first Continue.
 */
function useMcpConsentCheck(pastSetUp: boolean, projectPath: string | null): [boolean, () => void] {
  const checkedFor = useRef<string | null | undefined>(undefined);
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (!pastSetUp || checkedFor.current === projectPath) return;
    checkedFor.current = projectPath;
    getMcpConsentStatus().then(
      (answer) => {
        if (consentToBeAsked(answer as McpConsentStatus | null)) setOpen(true);
      },
      () => {},
    );
  }, [pastSetUp, projectPath]);
  return [open, () => setOpen(false)];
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

/** The view that fills the window. */
function CurrentView({ picker, setup }: { picker: FolderPicker; setup: SetupHandlers }) {
  const view = useAppStore((s) => s.view);
  const openingPath = useAppStore((s) => s.openingPath);
  const projectPath = useAppStore((s) => s.projectPath);
  const repoInfo = useAppStore((s) => s.repoInfo);
  const profile = useProfileExtractionStore((s) => s.status);
  const design = useDesignExtractionStore((s) => s.status);
  const opsRules = useOpsRulesExtractionStore((s) => s.status);
  const [firstTask] = useState(firstTaskHandlers);

  if (view === "main") return <MainView />;
  if (view === "setting-up" && projectPath !== null)
    return (
      <SettingUpView
        key={projectPath}
        repoInfo={repoInfo}
        projectPath={projectPath}
        profile={profile}
        design={design}
        opsRules={opsRules}
        onAutoStart={setup.autoStart}
        onRetry={setup.retry}
        onContinue={setup.continueSetup}
        onChangeRepository={setup.changeRepository}
      />
    );
  if (view === "first-task")
    return <FirstTaskView repoInfo={repoInfo} onChangeRepository={setup.changeRepository} {...firstTask} />;
  if (view === "open-project" || view === "setting-up")
    return (
      <OpenProjectView
        onOpenFolder={() => void pickAndOpenFromView(picker)}
        onOpenPath={(path) => void openProjectFromView(path)}
      />
    );
  return <LoadingView openingPath={openingPath} />;
}

export function App() {
  const [picker] = useState(() => new FolderPicker());
  const [setup] = useState(createSetupHandlers);
  const view = useAppStore((s) => s.view);
  const projectPath = useAppStore((s) => s.projectPath);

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
  const [consentOpen, closeConsent] = useMcpConsentCheck(view === "main" || view === "first-task", projectPath);

  return (
    <>
      <CurrentView picker={picker} setup={setup} />
      <SetupCompleteDialog />
      <VersionGate active={view === "main" && projectPath !== null} />
      <McpConsentDialog open={consentOpen} onClose={closeConsent} />
      <CollaborationSetupDialog />
      <RootServices />
    </>
  );
}

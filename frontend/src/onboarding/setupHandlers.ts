// The root's handlers behind the setting-up and first-task views: the auto-start once Claude
// Code is ready, the retry of a failed set-up, Continue, and "Change repository". They live at
// the root because they reset and fill stores the whole window shares.
import { initKorvane } from "../commands/api/project";
import { checkClaudeAuthenticated, readConfig, startProjectSetup, writeConfig } from "../commands/api/config";
import { errorText } from "../commands/errors";
import { readSigninCheck } from "./readiness/claudeChecks";
import { SETUP_COMPLETION_MODE, setupDefaults } from "./settingUp/completionAfterSetup";
import { clearOnboardingPending, markOnboardingPending, samePath } from "../stores/projectPaths";
import { loadMainViewData, loadSetupStatuses, resetForChangeRepository } from "./projectStores";
import { useAppStore } from "../stores/appStore";
import {
  NOT_STARTED,
  useDesignExtractionStore,
  useProfileExtractionStore,
  type ExtractionStatus,
} from "../stores/extractionStatusStores";
import { addToast } from "../stores/toastStore";
import { useSetupCompleteStore } from "./setupCompleteStore";

export const SIGNIN_UNCONFIRMED_ERROR = "signin_unconfirmed";
export const SETUP_ALREADY_RUNNING = "Project setup is already running";
/** The back end's prefix of a run it refused because the agent CLI's sign-in was not confirmed. */
const SIGNIN_REFUSAL_PREFIX = "SIGNIN_UNCONFIRMED:";

export interface SetupSettings {
  baseBranch: string;
  worktreeAssets: string[];
}

export interface SetupHandlers {
  autoStart: () => Promise<void>;
  retry: () => Promise<void>;
  continueSetup: (settings: SetupSettings) => Promise<void>;
  changeRepository: () => void;
}

const nowText = () => new Date().toISOString();

const failedProfile = (error: string): ExtractionStatus => ({
  ...NOT_STARTED,
  status: "failed",
  completedAt: nowText(),
  error,
});

function setProfile(status: ExtractionStatus): void {
  useProfileExtractionStore.getState().setStatus(status);
}

/** Only a check that answers "ok" confirms the sign-in; a failing call confirms nothing. */
async function signInConfirmed(projectPath: string, failureLog: string): Promise<boolean> {
  try {
    return readSigninCheck(await checkClaudeAuthenticated(projectPath)).authenticated;
  } catch (error) {
    console.error(failureLog, error);
    return false;
  }
}

const isFinished = (status: ExtractionStatus) => status.status === "completed" || status.status === "failed";

/** The project as the handlers see it at the moment they run; null when none is open. */
function openProject(): { path: string } | null {
  const { projectPath } = useAppStore.getState();
  return projectPath === null ? null : { path: projectPath };
}

const stillOpen = (path: string) => samePath(useAppStore.getState().projectPath, path);

/**
 * Creates the project folder of a folder that has none: the sign-in first (no folder for an agent
 * CLI that cannot work in it), then `init_korvane`, which starts the background set-up. A failure
 * is kept as the profile's failed status, so the view offers the retry with its reason.
 */
async function createProjectFolder(path: string, logs: { signIn: string; init: string }): Promise<boolean> {
  if (!(await signInConfirmed(path, logs.signIn))) {
    if (stillOpen(path)) setProfile(failedProfile(SIGNIN_UNCONFIRMED_ERROR));
    return false;
  }
  // Marked before the folder exists: a window closed while the folder is made opens the project
  // on its set-up again, never on a main view with the onboarding skipped.
  markOnboardingPending(path);
  try {
    await initKorvane(path);
  } catch (error) {
    clearOnboardingPending(path);
    console.error(logs.init, error);
    if (stillOpen(path)) setProfile(failedProfile(errorText(error) ?? ""));
    return false;
  }
  if (!stillOpen(path)) return false;
  useProfileExtractionStore.getState().setRevealOnComplete(true);
  const { repoInfo } = useAppStore.getState();
  useAppStore.getState().setRepoInfo({ ...(repoInfo ?? { path }), hasKorvane: true });
  return true;
}

async function fillProjectStores(): Promise<void> {
  await loadMainViewData({ extractionStatuses: false });
  await loadSetupStatuses();
}

/** What a failed `start_project_setup` leaves: the real text, a sign-in mark only for a refused sign-in. */
function afterFailedSetupStart(error: unknown, before: ExtractionStatus): void {
  const text = errorText(error) ?? "";
  if (text === SETUP_ALREADY_RUNNING) {
    setProfile(before);
    addToast(text, "info");
  } else if (text.startsWith(SIGNIN_REFUSAL_PREFIX)) {
    setProfile(failedProfile(SIGNIN_UNCONFIRMED_ERROR));
  } else {
    setProfile(failedProfile(text));
    addToast(text, "error");
  }
}

/**
 * Counts the projects entered in this window. The auto-start runs once per project per entry: a
 * project left and entered again had its stores reset, so it must be started and loaded anew.
 */
let projectEntries = 0;

/** Called whenever a project is entered or switched, so the next auto-start runs even for the same path. */
export function forgetAutoStart(): void {
  projectEntries += 1;
}

export function createSetupHandlers(): SetupHandlers {
  /** The project path the auto-start last ran for, and the entry it ran in. */
  let autoStartedFor: { path: string; entry: number } | null = null;

  async function autoStart(): Promise<void> {
    const project = openProject();
    if (project === null) return;
    if (
      autoStartedFor !== null &&
      autoStartedFor.entry === projectEntries &&
      samePath(autoStartedFor.path, project.path)
    )
      return;
    autoStartedFor = { path: project.path, entry: projectEntries };
    try {
      if (useAppStore.getState().repoInfo?.hasKorvane !== true) {
        if (
          !(await createProjectFolder(project.path, {
            signIn: "[setup] sign-in re-check failed",
            init: "[setup] auto-start failed",
          }))
        )
          return;
      }
      if (stillOpen(project.path)) await fillProjectStores();
    } catch (error) {
      console.error("[setup] auto-start failed", error);
    }
  }

  async function retry(): Promise<void> {
    const project = openProject();
    if (project === null) return;
    // A folder the auto-start could not create is created now, which starts the set-up too.
    if (useAppStore.getState().repoInfo?.hasKorvane !== true) {
      if (
        await createProjectFolder(project.path, {
          signIn: "[setup] retry sign-in re-check failed",
          init: "[setup] retry analysis failed",
        })
      )
        await fillProjectStores();
      return;
    }
    if (!(await signInConfirmed(project.path, "[setup] retry sign-in re-check failed"))) {
      setProfile(failedProfile(SIGNIN_UNCONFIRMED_ERROR));
      return;
    }
    const before = useProfileExtractionStore.getState().status;
    useProfileExtractionStore.getState().setRevealOnComplete(true);
    setProfile({ ...NOT_STARTED, status: "running", startedAt: nowText() });
    try {
      await startProjectSetup();
    } catch (error) {
      console.error("[setup] retry analysis failed", error);
      if (!stillOpen(project.path)) return;
      afterFailedSetupStart(error, before);
      // The other runs' records tell what the refusal did to them; the profile's is set above.
      await loadSetupStatuses({ profile: false });
      return;
    }
    if (stillOpen(project.path)) await loadSetupStatuses();
  }

  async function continueSetup({ baseBranch, worktreeAssets }: SetupSettings): Promise<void> {
    const project = openProject();
    if (project === null) return;
    // A page load during the first-task view comes back to it: the guided first task is done
    // only once a task is made.
    markOnboardingPending(project.path, "first-task");
    try {
      const config = (await readConfig()) as Record<string, unknown> | null;
      // What was read, kept apart from the record changed below, so only the changes are stored.
      const loaded = structuredClone(config);
      const defaults = setupDefaults(config);
      if (config && defaults) {
        const online =
          typeof useAppStore.getState().repoInfo?.gitRemoteUrl === "string" &&
          useAppStore.getState().repoInfo?.gitRemoteUrl !== "";
        Object.assign(defaults, {
          baseBranch,
          autoPushEnabled: false,
          completionMode: SETUP_COMPLETION_MODE,
          worktreeAssets,
          offlineOverride: !online,
        });
        await writeConfig(config, loaded);
      }
    } catch (error) {
      console.error("[setup] failed to persist git settings", error);
      addToast(`The base branch and sync settings were not saved: ${errorText(error) ?? ""}`, "warning");
    }
    // The tool consent is the builder's to give: the root asks for it on the next view, and
    // nothing reaches Claude Code's user settings until the builder allows it there.
    if (!stillOpen(project.path)) return;
    if (
      isFinished(useProfileExtractionStore.getState().status) &&
      isFinished(useDesignExtractionStore.getState().status)
    ) {
      useSetupCompleteStore.getState().setDismissed(true);
      useProfileExtractionStore.getState().setRevealOnComplete(false);
    }
    useAppStore.getState().setView("first-task");
  }

  function changeRepository(): void {
    resetForChangeRepository();
    autoStartedFor = null;
    useAppStore.getState().setView("open-project");
  }

  return { autoStart, retry, continueSetup, changeRepository };
}

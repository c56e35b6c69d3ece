// The per-project stores: what a project switch clears, and what the main view loads first.
import { getExtractionStatus, getOpsRulesExtractionStatus, getProfileExtractionStatus } from "../commands/api/config";
import { listBuilds, listChats } from "../commands/api/sessions";
import { resetTaskDiffs } from "../diff/diffCache";
import { useSetupCompleteStore } from "./setupCompleteStore";
import { useAppStore } from "../stores/appStore";
import { useBacklogStore } from "../stores/backlogStore";
import { useBuildStore, type BuildRecord } from "../stores/buildStore";
import { useChatStore, type ChatRecord } from "../stores/chatStore";
import { useConsolidationRunStore } from "../stores/consolidationRunStore";
import {
  toExtractionStatus,
  useDesignExtractionStore,
  useOpsRulesExtractionStore,
  useProfileExtractionStore,
  type ExtractionStore,
} from "../stores/extractionStatusStores";
import { usePullRequestQueueStore } from "../stores/pullRequestQueueStore";
import { useReviewEntryStore } from "../stores/reviewEntryStore";
import { useReviewsStore } from "../stores/reviewsStore";
import { useSessionStore } from "../stores/sessionStore";
import { useStageRunStore } from "../stores/stageRunStore";
import { useTaskStore } from "../stores/taskStore";
import { useTaskSuggestionsStore } from "../stores/taskSuggestionsStore";
import { addToast } from "../stores/toastStore";

export const DESIGN_ARTIFACTS_MISSING =
  "Design system artifacts are missing. Run extraction from Settings to generate them.";

function resetSharedProjectStores(): void {
  useAppStore.getState().resetForProjectSwitch();
  useTaskStore.getState().reset();
  // Until the next project is open, a list the back end gives may still be this one's.
  useTaskStore.getState().holdForSwitch();
  useSessionStore.getState().reset();
  useStageRunStore.getState().reset();
  useDesignExtractionStore.getState().reset();
  // The profile's reset drops its reveal mark too; an armed result dialog would otherwise open in
  // the next project's main view for the runs of the project left behind.
  useProfileExtractionStore.getState().reset();
  useSetupCompleteStore.getState().setDismissed(true);
  useConsolidationRunStore.getState().reset();
  useBacklogStore.getState().reset();
  useChatStore.getState().reset();
  useBuildStore.getState().reset();
  // The pull requests, their errors and a merge under way belong to the project left behind.
  usePullRequestQueueStore.getState().reset();
  // Review runs, findings and a plan being drawn up belong to the project left behind.
  useReviewsStore.getState().reset();
  useReviewEntryStore.getState().reset();
  // Task ids repeat across projects: a kept diff must not show in another project.
  resetTaskDiffs();
}

/** Before another project opens; the stores of the window as a whole keep their state. */
export function resetForProjectSwitch(): void {
  resetSharedProjectStores();
  useOpsRulesExtractionStore.getState().reset();
}

/** "Change repository" from set-up: the operational rules stay, the starter suggestions go. */
export function resetForChangeRepository(): void {
  resetSharedProjectStores();
  useTaskSuggestionsStore.getState().reset();
}

const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

async function hydrateChats(): Promise<void> {
  try {
    useChatStore.getState().hydrateFromDisk(list<Partial<ChatRecord>>(await listChats()));
  } catch (error) {
    console.error("[chats] hydrate failed", error);
  }
}

async function hydrateBuilds(): Promise<void> {
  try {
    useBuildStore.getState().hydrateFromDisk(list<Partial<BuildRecord>>(await listBuilds()));
  } catch (error) {
    console.error("[builds] hydrate failed", error);
  }
}

async function loadStatus(store: ExtractionStore, read: () => Promise<unknown>): Promise<string | null> {
  try {
    const status = toExtractionStatus(await read());
    store.getState().setStatus(status);
    return status.status;
  } catch {
    return null;
  }
}

async function loadExtractionStatuses(): Promise<void> {
  const loads = [
    loadStatus(useDesignExtractionStore, getExtractionStatus).then((status) => {
      if (status === "not_started") addToast(DESIGN_ARTIFACTS_MISSING, "info");
    }),
    loadStatus(useProfileExtractionStore, getProfileExtractionStatus),
    loadStatus(useOpsRulesExtractionStore, getOpsRulesExtractionStatus),
  ];
  await Promise.all(loads);
}

export interface SetupStatusLoads {
  profile?: boolean;
  design?: boolean;
  opsRules?: boolean;
}

/** The background set-up runs' statuses into their stores, each failure ignored; all three unless told otherwise. */
export async function loadSetupStatuses({
  profile = true,
  design = true,
  opsRules = true,
}: SetupStatusLoads = {}): Promise<void> {
  const loads: Promise<unknown>[] = [];
  if (profile) loads.push(loadStatus(useProfileExtractionStore, getProfileExtractionStatus));
  if (design) loads.push(loadStatus(useDesignExtractionStore, getExtractionStatus));
  if (opsRules) loads.push(loadStatus(useOpsRulesExtractionStore, getOpsRulesExtractionStatus));
  await Promise.all(loads);
}

/** The main view's data, all at once; failures are logged by each loader and block nothing. */
export async function loadMainViewData(options: { extractionStatuses: boolean }): Promise<void> {
  const loads: Promise<unknown>[] = [
    useTaskStore.getState().refresh(),
    useBacklogStore.getState().refresh(),
    hydrateChats(),
    hydrateBuilds(),
  ];
  if (options.extractionStatuses) loads.push(loadExtractionStatuses());
  await Promise.all(loads);
}

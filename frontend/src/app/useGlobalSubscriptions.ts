// The backend events the root follows for the whole window, whatever view is shown.
import { useEffect, useRef } from "react";
import { useBackendEvent } from "../events/useBackendEvent";
import { captureAnalyticsEvent, identifyAnalytics } from "../reporting/analytics";
import { setCrashUserFromIdentity } from "../reporting/crash";
import type { IdentityRecord } from "../reporting/identity";
import { useBacklogStore } from "../stores/backlogStore";
import { useConsolidationRunStore } from "../stores/consolidationRunStore";
import {
  useDesignExtractionStore,
  useOpsRulesExtractionStore,
  useProfileExtractionStore,
  type ExtractionStore,
} from "../stores/extractionStatusStores";
import { useIdentityStore } from "../stores/identityStore";
import { useMemoryStore } from "../stores/memoryStore";
import { usePeerStore, type PeerPresence } from "../stores/presenceStore";
import { followReviewPlanEvent } from "../stores/reviewEntryStore";
import { useTaskStore } from "../stores/taskStore";
import { useTaskSuggestionsStore, type TaskSuggestion } from "../stores/taskSuggestionsStore";
import { applyExtractionEvent, startsRun, type ExtractionStatusEvent } from "./extractionEvents";

/** Agents write task files often: one task-list refresh per burst of changes. */
export const TASK_REFRESH_DEBOUNCE_MS = 300;
export const SUGGESTIONS_FAILED = "Suggestions could not be generated";

export interface KorvaneChanged {
  paths?: string[];
  affectedTaskIds?: string[];
}

export const changedPaths = (payload: KorvaneChanged | null | undefined): string[] =>
  Array.isArray(payload?.paths) ? payload.paths.filter((path): path is string => typeof path === "string") : [];

const refreshBacklog = () => {
  if (!useBacklogStore.getState().loading) void useBacklogStore.getState().refresh();
};

function followExtraction(
  store: ExtractionStore,
  payload: ExtractionStatusEvent | null,
  startedEvent: string | null,
): void {
  const previous = store.getState().status;
  const next = applyExtractionEvent(previous, payload, new Date());
  store.getState().setStatus(next);
  if (startedEvent && startsRun(previous, next)) captureAnalyticsEvent(startedEvent);
}

interface SuggestionsChanged {
  status?: unknown;
  proposals?: unknown;
  error?: unknown;
}

const textOf = (value: unknown): string => (typeof value === "string" ? value : "");

/** The agent's proposals that are records, each with its text fields (anything else counts as empty). */
export function suggestionsOf(proposals: unknown): TaskSuggestion[] {
  if (!Array.isArray(proposals)) return [];
  return proposals
    .filter(
      (entry): entry is Record<string, unknown> => typeof entry === "object" && entry !== null && !Array.isArray(entry),
    )
    .map((entry) => ({ title: textOf(entry.title), brief: textOf(entry.brief), type: textOf(entry.type) }));
}

function followSuggestions(payload: SuggestionsChanged | null): void {
  const store = useTaskSuggestionsStore.getState();
  if (payload?.status === "running") store.setRunning();
  else if (payload?.status === "completed") store.setCompleted(suggestionsOf(payload.proposals));
  else store.setFailed(typeof payload?.error === "string" && payload.error !== "" ? payload.error : SUGGESTIONS_FAILED);
}

export function useGlobalSubscriptions(): void {
  const taskRefreshTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (taskRefreshTimer.current !== null) clearTimeout(taskRefreshTimer.current);
    },
    [],
  );

  useBackendEvent<KorvaneChanged>("fs:korvane-changed", (payload) => {
    if (taskRefreshTimer.current !== null) clearTimeout(taskRefreshTimer.current);
    taskRefreshTimer.current = setTimeout(() => {
      taskRefreshTimer.current = null;
      if (!useTaskStore.getState().loading) void useTaskStore.getState().refresh();
    }, TASK_REFRESH_DEBOUNCE_MS);
    const paths = changedPaths(payload);
    if (paths.some((path) => path.includes("/.korvane/backlog/"))) refreshBacklog();
    if (paths.some((path) => path.endsWith("/.korvane/config.yaml")))
      void useIdentityStore.getState().loadGithubHandle();
  });
  useBackendEvent("korvane:backlog-changed", refreshBacklog);
  useBackendEvent<IdentityRecord>("korvane:identity-resolved", (identity) => {
    useIdentityStore.getState().setFromEvent(identity);
    identifyAnalytics(identity);
    setCrashUserFromIdentity(identity);
  });
  useBackendEvent<{ peers?: PeerPresence[] }>("fs:peer-presence-changed", (payload) =>
    usePeerStore.getState().setPeers(payload?.peers ?? []),
  );
  useBackendEvent<ExtractionStatusEvent>("korvane:extraction-status-changed", (payload) =>
    followExtraction(useDesignExtractionStore, payload, "onboarding_design_extraction_started"),
  );
  useBackendEvent<ExtractionStatusEvent>("korvane:profile-extraction-status-changed", (payload) =>
    followExtraction(useProfileExtractionStore, payload, "onboarding_profile_extraction_started"),
  );
  useBackendEvent<ExtractionStatusEvent>("korvane:ops-rules-extraction-status-changed", (payload) =>
    followExtraction(useOpsRulesExtractionStore, payload, null),
  );
  useBackendEvent<{ taskId?: string; sessionId?: string }>("korvane:consolidation-started", (payload) =>
    useConsolidationRunStore.getState().setRunning(payload?.taskId ?? null, payload?.sessionId ?? null),
  );
  useBackendEvent("korvane:consolidation-finished", () => {
    useConsolidationRunStore.getState().setFinished();
    // Also when its start went unseen: a request that waits for the run is over.
    useMemoryStore.getState().clearConsolidationPending();
  });
  useBackendEvent<SuggestionsChanged>("korvane:task-suggestions-changed", followSuggestions);
  // A plan can come back while the Reviews view is closed; the entry store keeps it for the wizard.
  useBackendEvent("korvane:review-plan-changed", followReviewPlanEvent);
  useBackendEvent("fs:repo-changed", (payload) => console.log("fs:repo-changed", payload));
}

// Sync, pull-request, identity and telemetry commands.
import { invokeCommand } from "../invoke";
import { orNull } from "./args";

export const getSyncStatus = () => invokeCommand("get_sync_status");
export const getSyncLog = (limit: number) => invokeCommand("get_sync_log", { limit });
export const triggerSync = () => invokeCommand("trigger_sync");
export const triggerPull = () => invokeCommand("trigger_pull");
export const triggerPush = () => invokeCommand("trigger_push");
export const cancelSync = () => invokeCommand("cancel_sync");
export const setOfflineMode = (enabled: boolean) => invokeCommand("set_offline_mode", { enabled });
export const snoozePushNudge = (seconds: number) => invokeCommand("snooze_push_nudge", { seconds });
export const runReadinessProbes = () => invokeCommand("run_readiness_probes");
/** Without a base branch the repository's checked-out branch counts. */
export const probePublishReadiness = (repoPath: string, baseBranch?: string) =>
  invokeCommand("probe_publish_readiness", baseBranch === undefined ? { repoPath } : { repoPath, baseBranch });
export const dismissOnboardingToOffline = () => invokeCommand("dismiss_onboarding_to_offline");

export const listPullRequestQueue = () => invokeCommand("list_pull_request_queue");
export const mergePullRequest = (taskId: string, number: number) =>
  invokeCommand("merge_pull_request", { taskId, number });
export const fixNowIntegrate = (taskId: string, baseRefName: string) =>
  invokeCommand("fix_now_integrate", { taskId, baseRefName });

export const getBuilderIdentity = () => invokeCommand("get_builder_identity");
export const resolveGithubIdentity = () => invokeCommand("resolve_github_identity");
export const setGithubHandle = (handle: string) => invokeCommand("set_github_handle", { handle });
export const telemetryTrack = (eventName: string, properties?: Record<string, unknown> | null) =>
  invokeCommand("telemetry_track", { eventName, properties: orNull(properties) });
export const telemetryGetDistinctId = () => invokeCommand<string>("telemetry_get_distinct_id");
export const telemetryGetRecordingState = () => invokeCommand("telemetry_get_recording_state");
export const telemetrySetMode = (mode: string) => invokeCommand("telemetry_set_mode", { mode });
export const telemetrySetSessionRecording = (enabled: boolean) =>
  invokeCommand("telemetry_set_session_recording", { enabled });

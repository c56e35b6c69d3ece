// Starts analytics from the backend's distinct id and recording state.
import { invokeCommand } from "../commands/invoke";
import { initAnalytics } from "../reporting/analytics";
import { setCrashUserFromDistinctId } from "../reporting/crash";

interface RecordingState {
  mode: string;
  sessionRecording: boolean;
}

export async function bootstrapTelemetry(): Promise<void> {
  try {
    console.log("[korvane] bootstrapTelemetry — fetching distinct_id + recording state");
    const [distinctId, state] = await Promise.all([
      invokeCommand<string>("telemetry_get_distinct_id"),
      invokeCommand<RecordingState>("telemetry_get_recording_state"),
    ]);
    console.log("[korvane] bootstrapTelemetry — got", { distinctId, state });
    initAnalytics({ distinctId, mode: state.mode, sessionRecordingEnabled: state.sessionRecording === true });
    setCrashUserFromDistinctId(distinctId);
  } catch (error) {
    console.warn("[korvane] PostHog bootstrap skipped:", error);
  }
}

// The readiness report the builder asked the collaboration set-up for (the sync menu's "Connect
// remote" and "Fix credentials"). An asked-for report opens the dialog even where a report that
// merely arrived would not: a project without a remote is exactly what "Connect remote" is for.
import { useSyncStatusStore } from "../../stores/syncStatusStore";

let requested: unknown = null;

/** Opens the set-up on this report (when one of its checks fails) at the builder's request. */
export function requestCollaborationSetup(report: unknown): void {
  requested = report;
  useSyncStatusStore.getState().setOnboardingPending(report);
}

/** Whether the pending report is the one the builder asked for (and not a newer arrival). */
export const wasRequested = (pending: unknown): boolean => pending !== null && pending === requested;

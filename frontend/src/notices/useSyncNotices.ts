// Feeds the sync status store from the backend, shows the sync loop's own toasts and
// announces new failures as persistent toasts, withdrawn once a later sync of the
// same kind succeeds.
import { useEffect } from "react";
import { SETTINGS_OVERLAY_BUILT } from "../surfaces/builtSurfaces";
import { useBackendEvent } from "../events/useBackendEvent";
import { useAppStore } from "../stores/appStore";
import { useSyncStatusStore, type SyncStatus } from "../stores/syncStatusStore";
import { useToastStore, type ToastVariant } from "../stores/toastStore";
import { SyncNoticeTracker, type SyncNoticeSource } from "./syncNotices";

const openSyncLog = () => useAppStore.getState().openSettings({ section: "sync", openSyncLog: true });

export function useSyncNotices(): void {
  useBackendEvent<SyncStatus>("korvane:sync-status-changed", (status) =>
    useSyncStatusStore.getState().applyStatus(status),
  );
  useBackendEvent<unknown>("korvane:sync-onboarding-needed", (readiness) =>
    useSyncStatusStore.getState().setOnboardingPending(readiness),
  );
  useBackendEvent<{ message?: string; severity?: ToastVariant }>("korvane:sync-toast", (payload) => {
    if (payload && typeof payload.message === "string")
      useToastStore.getState().addToast(payload.message, payload.severity);
  });

  useEffect(() => {
    const tracker = new SyncNoticeTracker(Date.now());
    const raised = new Map<SyncNoticeSource, string[]>();
    const announce = (state: SyncStatus) => {
      const { raise, heal } = tracker.observe(state);
      const toasts = useToastStore.getState();
      for (const source of heal) {
        for (const id of raised.get(source) ?? []) toasts.dismissToast(id);
        raised.delete(source);
      }
      for (const { text: message, source } of raise) {
        const action = SETTINGS_OVERLAY_BUILT ? { label: "Open sync log", onClick: openSyncLog } : undefined;
        const id = toasts.addPersistentToast({ message, variant: "error", action });
        if (source !== "saveBlocked") raised.set(source, [...(raised.get(source) ?? []), id]);
      }
    };
    announce(useSyncStatusStore.getState());
    return useSyncStatusStore.subscribe(announce);
  }, []);
}

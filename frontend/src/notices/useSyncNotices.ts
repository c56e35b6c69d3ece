// Feeds the sync status store from the backend, shows the sync loop's own toasts and
// announces new failures as persistent toasts.
import { useEffect } from "react";
import { SETTINGS_OVERLAY_BUILT } from "../surfaces/builtSurfaces";
import { useBackendEvent } from "../events/useBackendEvent";
import { useAppStore } from "../stores/appStore";
import { useSyncStatusStore, type SyncStatus } from "../stores/syncStatusStore";
import { useToastStore, type ToastVariant } from "../stores/toastStore";
import { SyncNoticeTracker } from "./syncNotices";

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
    const announce = (state: SyncStatus) => {
      for (const message of tracker.observe(state)) {
        const action = SETTINGS_OVERLAY_BUILT ? { label: "Open sync log", onClick: openSyncLog } : undefined;
        useToastStore.getState().addPersistentToast({ message, variant: "error", action });
      }
    };
    announce(useSyncStatusStore.getState());
    return useSyncStatusStore.subscribe(announce);
  }, []);
}

// Feeds the sync status store from the backend and announces new failures as toasts.
import { useEffect } from "react";
import { useBackendEvent } from "../events/useBackendEvent";
import { useAppStore } from "../stores/appStore";
import { useSyncStatusStore, type SyncStatus } from "../stores/syncStatusStore";
import { useToastStore } from "../stores/toastStore";
import { SyncNoticeTracker } from "./syncNotices";

const openSyncLog = () => useAppStore.getState().openSettings({ section: "sync", openSyncLog: true });

export function useSyncNotices(): void {
  useBackendEvent<SyncStatus>("korvane:sync-status-changed", (status) => useSyncStatusStore.getState().applyStatus(status));

  useEffect(() => {
    const tracker = new SyncNoticeTracker(Date.now());
    const announce = (state: SyncStatus) => {
      for (const message of tracker.observe(state)) {
        useToastStore.getState().addPersistentToast({ message, variant: "error", action: { label: "Open sync log", onClick: openSyncLog } });
      }
    };
    announce(useSyncStatusStore.getState());
    return useSyncStatusStore.subscribe(announce);
  }, []);
}

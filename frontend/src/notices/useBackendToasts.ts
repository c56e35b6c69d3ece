// Shows the informational backend events as toasts.
import { useBackendEvent } from "../events/useBackendEvent";
import { addToast } from "../stores/toastStore";
import { baseBranchPublishToast, lockFileToast, type BaseBranchPublish, type ToastText, type WorktreeSyncCompleted } from "./backendToasts";

const show = (toast: ToastText | null) => {
  if (toast) addToast(toast.message, toast.variant);
};

export function useBackendToasts(): void {
  useBackendEvent<BaseBranchPublish>("korvane:base-branch-publish", (payload) => show(baseBranchPublishToast(payload ?? {})));
  useBackendEvent<WorktreeSyncCompleted>("korvane:worktree-sync-completed", (payload) => show(lockFileToast(payload ?? {})));
}

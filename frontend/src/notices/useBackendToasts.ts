// Shows the informational backend events as toasts, and agents lost with an
// earlier run as notices that start their stage again.
import { useBackendEvent } from "../events/useBackendEvent";
import { startStageAgentWithToast } from "../sessions/stageAgents";
import { addToast, useToastStore } from "../stores/toastStore";
import {
  baseBranchPublishToast,
  lockFileToast,
  type BaseBranchPublish,
  type ToastText,
  type WorktreeSyncCompleted,
} from "./backendToasts";
import { endedWithAppNotices, type EndedWithApp } from "./endedWithApp";

const show = (toast: ToastText | null) => {
  if (toast) addToast(toast.message, toast.variant);
};

export function useBackendToasts(): void {
  useBackendEvent<BaseBranchPublish>("korvane:base-branch-publish", (payload) =>
    show(baseBranchPublishToast(payload ?? {})),
  );
  useBackendEvent<WorktreeSyncCompleted>("korvane:worktree-sync-completed", (payload) =>
    show(lockFileToast(payload ?? {})),
  );
  useBackendEvent<EndedWithApp>("agents:ended-with-app", (payload) => {
    const notices = endedWithAppNotices(payload ?? {});
    show(notices.cleanup);
    for (const { message, variant, restart } of notices.stages) {
      useToastStore.getState().addPersistentToast({
        message,
        variant,
        action: { label: "Start again", onClick: () => void startStageAgentWithToast(restart.taskId, restart.stage) },
      });
    }
  });
}

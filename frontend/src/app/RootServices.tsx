// The window-wide engines and dialogs that the application root mounts once.
import { ApprovalDialog } from "../agentRequests/ApprovalDialog";
import { useAgentRequests } from "../agentRequests/useAgentRequests";
import { useBackendEvent } from "../events/useBackendEvent";
import { useBackendToasts } from "../notices/useBackendToasts";
import { useSyncNotices } from "../notices/useSyncNotices";
import { useSessionHub } from "../sessions/useSessionHub";
import { usePullRequestQueueStore } from "../stores/pullRequestQueueStore";
import { ToastViewport } from "../notifications/ToastViewport";
import { ProposedWorkDialog } from "../proposals/ProposedWorkDialog";
import { useToastStore } from "../stores/toastStore";
import { ShortcutHelpDialog } from "../shortcuts/ShortcutHelpDialog";
import { useUpdateChecks } from "../updates/useUpdateChecks";

export function RootServices() {
  useSessionHub();
  useSyncNotices();
  useBackendToasts();
  useUpdateChecks();
  useAgentRequests();
  useBackendEvent("korvane:task-awaiting-merge", () => void usePullRequestQueueStore.getState().poll());
  const toasts = useToastStore((s) => s.toasts);
  const dismissToast = useToastStore((s) => s.dismissToast);
  return (
    <>
      <ToastViewport toasts={toasts} onDismiss={dismissToast} />
      <ApprovalDialog />
      <ProposedWorkDialog />
      <ShortcutHelpDialog />
    </>
  );
}

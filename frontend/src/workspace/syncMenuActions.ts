// Runs what a sync menu item stands for; a failing command is an error toast with the item's prefix.
import {
  cancelSync,
  runReadinessProbes,
  setOfflineMode,
  snoozePushNudge,
  triggerPull,
  triggerPush,
  triggerSync,
} from "../commands/api/sync";
import { createTask } from "../commands/api/tasks";
import { displayError } from "../commands/errors";
import { startStageAgentWithToast } from "../sessions/stageAgents";
import { requestCollaborationSetup } from "../sync/readiness/collaborationRequest";
import { useAppStore } from "../stores/appStore";
import { bindToOpenProject } from "../stores/projectBinding";
import { useSyncStatusStore } from "../stores/syncStatusStore";
import { toTaskSummary, useTaskStore } from "../stores/taskStore";
import { addToast } from "../stores/toastStore";
import type { TaskRecord } from "../tasks/types";
import type { FixTask } from "./fixTasks";
import { SNOOZE_SECONDS, type SyncCommand, type SyncMenuAction } from "./syncMenuModel";

export const FIX_TASK_FAILED = "Could not start fix task";

const COMMANDS: Record<SyncCommand, () => Promise<unknown>> = {
  trigger_pull: triggerPull,
  trigger_push: triggerPush,
  trigger_sync: triggerSync,
  cancel_sync: cancelSync,
  snooze_push_nudge: () => snoozePushNudge(SNOOZE_SECONDS),
  go_online: () => setOfflineMode(false),
  run_readiness_probes: runReadinessProbes,
};

/** Runs the work and turns a failure into the toast "<prefix>: <message>". */
export async function runSafely(prefix: string, work: () => Promise<unknown>): Promise<void> {
  try {
    await work();
  } catch (error) {
    addToast(`${prefix}: ${displayError(error)}`, "error");
  }
}

/** Creates the task, opens its tab and starts its scope agent. */
export function startFixTask(fix: FixTask): Promise<void> {
  return runSafely(FIX_TASK_FAILED, async () => {
    const madeIn = bindToOpenProject();
    const record = (await createTask({
      title: fix.title,
      taskType: "bug",
      initialContext: fix.initialContext,
    })) as TaskRecord;
    if (!madeIn.holds()) return madeIn.noteLeftBehind(`Task ${record.id} "${record.title}" was created`);
    useTaskStore.getState().setTask(toTaskSummary(record));
    useAppStore.getState().openTab({ id: record.id, title: record.title, type: "task" });
    await startStageAgentWithToast(record.id, "scope");
  });
}

/** Hands the last readiness report to the collaboration setup, which opens when a check fails. */
export function openCollaborationSetup(): void {
  const sync = useSyncStatusStore.getState();
  if (sync.readiness) requestCollaborationSetup(sync.readiness);
}

export function runSyncMenuAction(action: SyncMenuAction): Promise<void> | void {
  switch (action.kind) {
    case "command":
      return runSafely(action.prefix, COMMANDS[action.command]);
    case "fixTask":
      return startFixTask(action.fix);
    case "settings":
      return useAppStore.getState().openSettings({ section: "sync", openSyncLog: action.openSyncLog });
    case "collaborationSetup":
      return openCollaborationSetup();
    case "none":
      return;
  }
}

// What the sync menu offers in each state: an optional header line and the items with their actions.
import { COLLABORATION_SETUP_BUILT, SETTINGS_OVERLAY_BUILT } from "../surfaces/builtSurfaces";
import type { IconName } from "../ui/Icon";
import { pathList, syncConflict, type SyncConflict } from "../notices/syncConflict";
import {
  divergedFixTask,
  korvaneFilesConflictFixTask,
  pausedSyncFixTask,
  saveBlockedFixTask,
  sourceConflictFixTask,
  type FixTask,
} from "./fixTasks";
import { commitCount, type DisplayedSyncState, type SyncStatusFields } from "./syncState";

export type SyncCommand =
  | "trigger_pull"
  | "trigger_push"
  | "trigger_sync"
  | "cancel_sync"
  | "snooze_push_nudge"
  | "go_online"
  | "run_readiness_probes";

export type SyncMenuAction =
  | { kind: "command"; command: SyncCommand; prefix: string }
  | { kind: "fixTask"; fix: FixTask }
  | { kind: "settings"; openSyncLog: boolean }
  | { kind: "collaborationSetup" }
  | { kind: "none" };

export interface SyncMenuItem {
  label: string;
  icon: IconName;
  dominant?: boolean;
  disabled?: boolean;
  separatorBefore?: boolean;
  action: SyncMenuAction;
}

export interface SyncMenuModel {
  header: string | null;
  items: SyncMenuItem[];
}

export const SNOOZE_SECONDS = 3600;

const command = (cmd: SyncCommand, prefix: string): SyncMenuAction => ({ kind: "command", command: cmd, prefix });
const NONE: SyncMenuAction = { kind: "none" };
const OPEN_SYNC_LOG: SyncMenuAction = { kind: "settings", openSyncLog: true };

function header(
  state: DisplayedSyncState,
  status: SyncStatusFields,
  branch: string,
  conflict: SyncConflict,
): string | null {
  if (state === "diverged" && status.lastSync?.kind === "diverged" && status.lastSync.originRewritten === true)
    return `origin's ${branch} was rewritten (force-pushed) after you pulled it, and commits of your own on the old history change source files, so korvane will not move them on its own. Start a fix task to rebase your own commits onto the new origin/${branch}.`;
  if (state === "diverged")
    return `${branch} and origin have moved on independently — your copy is ${commitCount(status.commitsAhead)} ahead and ${commitCount(status.commitsBehind)} behind. Start a fix task to reconcile the two histories.`;
  if (state === "saveBlocked")
    return `korvane cannot save its bookkeeping on ${branch} because commit signing is failing on this machine. Open the sync log for the full error, or start a fix task to investigate the local signing setup.`;
  if (state !== "conflict") return null;
  if (conflict.subject === "workState")
    return `The same task or backlog item on ${branch} was changed on two machines, so korvane will not reconcile it automatically — that could discard one machine's work. Re-check to clear a false alarm, or open the sync log for the details.`;
  if (conflict.subject === "korvaneFiles")
    return `korvane's own project files on ${branch} (${pathList(conflict.paths)}) were changed on two machines, and korvane will not settle them automatically — that could discard one machine's edits. Your source code is not involved. Re-check to clear a false alarm, or start a fix task to reconcile them.`;
  return `${branch} has a real source-code conflict with origin that git could not merge on its own. Re-check to clear a false alarm, or start a fix task to reconcile the conflicting changes.`;
}

/** A line naming the conflicting files, so the builder sees what to look at. */
function conflictLine({ paths }: SyncConflict): SyncMenuItem[] {
  return paths.length > 0
    ? [{ label: `Conflicting: ${paths.join(", ")}`, icon: "warning", disabled: true, action: NONE }]
    : [];
}

function queuedLine(queued: number): SyncMenuItem[] {
  return queued > 0
    ? [{ label: `${commitCount(queued)} queued`, icon: "list", disabled: true, separatorBefore: true, action: NONE }]
    : [];
}

function stateItems(
  state: DisplayedSyncState,
  status: SyncStatusFields,
  branch: string,
  conflict: SyncConflict,
): SyncMenuItem[] {
  const ahead = status.commitsAhead;
  switch (state) {
    case "inSync":
      return [{ label: "Refresh now", icon: "refresh", action: command("trigger_pull", "Refresh failed") }];
    case "behindOnly":
      return [
        {
          label: `Pull (${commitCount(status.commitsBehind)})`,
          icon: "download",
          dominant: true,
          action: command("trigger_pull", "Pull failed"),
        },
      ];
    case "aheadOnly":
      return [
        {
          label: `Push (${commitCount(ahead)})`,
          icon: "upload",
          dominant: true,
          action: command("trigger_push", "Push failed"),
        },
      ];
    case "aheadOverdue":
      return [
        {
          label: `Push now (${ahead})`,
          icon: "upload",
          dominant: true,
          action: command("trigger_push", "Push failed"),
        },
        {
          label: "Snooze nudge",
          icon: "pending",
          separatorBefore: true,
          action: command("snooze_push_nudge", "Snooze failed"),
        },
      ];
    case "diverged":
      return [
        {
          label: "Start a fix task",
          icon: "add",
          dominant: true,
          action: { kind: "fixTask", fix: divergedFixTask(branch, ahead, status.commitsBehind) },
        },
        {
          label: "Sync (pull then push)",
          icon: "refresh",
          separatorBefore: true,
          action: command("trigger_sync", "Sync failed"),
        },
        { label: "Pull only", icon: "download", action: command("trigger_pull", "Pull failed") },
        { label: "Push only", icon: "upload", action: command("trigger_push", "Push failed") },
      ];
    case "syncing":
      return [
        { label: "Activity in progress", icon: "refresh", disabled: true, action: NONE },
        { label: "Cancel", icon: "close", separatorBefore: true, action: command("cancel_sync", "Cancel failed") },
      ];
    case "offlineAuto":
      return [
        {
          label: "Retry now",
          icon: "refresh",
          dominant: true,
          action: command("run_readiness_probes", "Retry failed"),
        },
        ...queuedLine(status.queuedArtifactCommits),
      ];
    case "offlineUser":
      return [
        { label: "Go online", icon: "check", dominant: true, action: command("go_online", "Go online failed") },
        ...queuedLine(status.queuedArtifactCommits),
      ];
    case "pushBlocked":
      return [
        {
          label: "Start a fix task",
          icon: "add",
          dominant: true,
          action: { kind: "fixTask", fix: pausedSyncFixTask(branch, status.mode.reason?.kind) },
        },
        { label: "Open sync log", icon: "list", separatorBefore: true, action: OPEN_SYNC_LOG },
        { label: "Fix credentials", icon: "warning", action: { kind: "collaborationSetup" } },
      ];
    case "paused":
      return [{ label: "Connect remote", icon: "add", dominant: true, action: { kind: "collaborationSetup" } }];
    case "conflict": {
      const recheck: SyncMenuItem = {
        label: "Re-check now",
        icon: "refresh",
        dominant: true,
        action: command("trigger_pull", "Re-check failed"),
      };
      if (conflict.subject === "workState")
        return [
          ...conflictLine(conflict),
          recheck,
          { label: "Open sync log", icon: "list", separatorBefore: true, action: OPEN_SYNC_LOG },
        ];
      const fix =
        conflict.subject === "korvaneFiles"
          ? korvaneFilesConflictFixTask(branch, conflict.paths)
          : sourceConflictFixTask(branch);
      return [
        ...conflictLine(conflict),
        recheck,
        { label: "Start a fix task", icon: "add", separatorBefore: true, action: { kind: "fixTask", fix } },
        { label: "Open sync log", icon: "list", action: OPEN_SYNC_LOG },
      ];
    }
    case "saveBlocked":
      return [
        {
          label: "Start a fix task",
          icon: "add",
          dominant: true,
          action: { kind: "fixTask", fix: saveBlockedFixTask(branch) },
        },
        { label: "Open sync log", icon: "list", separatorBefore: true, action: OPEN_SYNC_LOG },
      ];
  }
}

/**
 * The menu for a state (already "syncing" while a sync runs). The branch is the
 * status's base branch, "main" when it has none.
 */
export function syncMenuModel(
  state: DisplayedSyncState,
  status: SyncStatusFields & { baseBranch: string | null },
): SyncMenuModel {
  const branch = status.baseBranch ?? "main";
  const conflict = syncConflict(status.lastSync);
  const items = stateItems(state, status, branch, conflict);
  if (state !== "syncing")
    items.push({
      label: "Open settings",
      icon: "settings",
      separatorBefore: true,
      action: { kind: "settings", openSyncLog: false },
    });
  return { header: header(state, status, branch, conflict), items };
}

/** The surfaces that menu items open, by whether they exist yet. */
export interface MenuSurfaces {
  settings: boolean;
  collaborationSetup: boolean;
}

export const BUILT_MENU_SURFACES: MenuSurfaces = {
  settings: SETTINGS_OVERLAY_BUILT,
  collaborationSetup: COLLABORATION_SETUP_BUILT,
};

/**
 * The items of a menu that lead somewhere: those opening a surface not built yet are left out,
 * and a separator before a left-out item moves on to the next item kept.
 */
export function offeredItems(
  items: readonly SyncMenuItem[],
  built: MenuSurfaces = BUILT_MENU_SURFACES,
): SyncMenuItem[] {
  const offered: SyncMenuItem[] = [];
  let pendingSeparator = false;
  for (const item of items) {
    const kind = item.action.kind;
    if ((kind === "settings" && !built.settings) || (kind === "collaborationSetup" && !built.collaborationSetup)) {
      pendingSeparator ||= item.separatorBefore === true;
      continue;
    }
    offered.push(pendingSeparator && offered.length > 0 ? { ...item, separatorBefore: true } : item);
    pendingSeparator = false;
  }
  return offered;
}

// Toast texts for backend events that only inform: base-branch publication and
// lock files that a worktree sync resolved.
import type { ToastVariant } from "../stores/toastStore";

export interface ToastText {
  message: string;
  variant: ToastVariant;
}

export interface BaseBranchPublish {
  status?: string;
  branch?: string;
  detail?: string | null;
}

export function baseBranchPublishToast({ status, branch, detail }: BaseBranchPublish): ToastText | null {
  const name = `"${branch ?? ""}"`;
  if (status === "publishing")
    return { message: `publishing base branch ${name} to the remote so syncing works`, variant: "info" };
  if (status === "published") return { message: `published base branch ${name} to the remote`, variant: "success" };
  if (status === "failed") {
    const cause = typeof detail === "string" && detail.trim() !== "" ? `: ${detail.trim()}` : "";
    return {
      message: `could not publish base branch ${name} to the remote${cause}. check your remote access and save again to retry`,
      variant: "error",
    };
  }
  return null;
}

export interface WorktreeSyncCompleted {
  autoResolvedLockFiles?: string[] | null;
  lockResolutionStrategy?: string | null;
}

export function lockFileToast({
  autoResolvedLockFiles,
  lockResolutionStrategy,
}: WorktreeSyncCompleted): ToastText | null {
  const files = Array.isArray(autoResolvedLockFiles) ? autoResolvedLockFiles : [];
  if (files.length === 0) return null;
  const noun = files.length === 1 ? "lock file" : "lock files";
  const how =
    !lockResolutionStrategy || lockResolutionStrategy === "keep-ours"
      ? "keeping your worktree version"
      : `using the ${lockResolutionStrategy} strategy`;
  return { message: `sync resolved ${files.length} ${noun} by ${how}: ${files.join(", ")}`, variant: "success" };
}

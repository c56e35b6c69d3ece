// The error texts that callers branch on, and the message of any failure.

/** The message of an error object, else the string form; null for a missing error. */
export function errorText(error: unknown): string | null {
  if (error === undefined || error === null) return null;
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

const hasPrefix =
  (prefix: string) =>
  (error: unknown): boolean =>
    errorText(error)?.startsWith(prefix) ?? false;
const contains =
  (text: string) =>
  (error: unknown): boolean =>
    errorText(error)?.includes(text) ?? false;

export const ERR_SYNC_CONFLICT = "ERR_SYNC_CONFLICT:";
export const ERR_STAGE_HANDOFF_FAILED = "ERR_STAGE_HANDOFF_FAILED:";
export const ERR_RELEASE_BLOCKED = "ERR_RELEASE_BLOCKED:";
export const ERR_FOLLOWUP_INVALID_PARENT = "ERR_FOLLOWUP_INVALID_PARENT:";
export const ERR_REOPEN_BRANCH_GONE = "ERR_REOPEN_BRANCH_GONE:";
export const ERR_WORKTREE_DRIFT_RECOVERED = "ERR_WORKTREE_DRIFT_RECOVERED:";
export const ERR_TASK_CLOSED = "ERR_TASK_CLOSED:";
export const SIGNIN_UNCONFIRMED = "signin_unconfirmed";

export const isSyncConflict = hasPrefix(ERR_SYNC_CONFLICT);
export const isStageHandoffFailed = hasPrefix(ERR_STAGE_HANDOFF_FAILED);
export const isReleaseBlocked = hasPrefix(ERR_RELEASE_BLOCKED);
export const isFollowupInvalidParent = hasPrefix(ERR_FOLLOWUP_INVALID_PARENT);
export const isReopenBranchGone = hasPrefix(ERR_REOPEN_BRANCH_GONE);
export const isWorktreeDriftRecovered = hasPrefix(ERR_WORKTREE_DRIFT_RECOVERED);
export const isTaskNotFound = contains("Task not found");
/** A start refused because the task is at work in another korvane window or on another machine. */
export const isActiveElsewhere = hasPrefix("This task is currently active in another desktop");
export const isSignInUnconfirmed = (error: unknown): boolean => errorText(error) === SIGNIN_UNCONFIRMED;

const SHOWN_WITHOUT_PREFIX = [
  ERR_SYNC_CONFLICT,
  ERR_STAGE_HANDOFF_FAILED,
  ERR_RELEASE_BLOCKED,
  ERR_FOLLOWUP_INVALID_PARENT,
  ERR_REOPEN_BRANCH_GONE,
  ERR_WORKTREE_DRIFT_RECOVERED,
  ERR_TASK_CLOSED,
];

/** The text to show the builder: the message with any error-code prefix removed. */
export function displayError(error: unknown): string {
  const text = errorText(error) ?? "";
  for (const prefix of SHOWN_WITHOUT_PREFIX) {
    if (text.startsWith(prefix)) return text.slice(prefix.length).trimStart();
  }
  return text;
}

export { isSessionNotFound } from "../reporting/identity";

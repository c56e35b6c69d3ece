// What the task's event log says about its release: the merge and whether origin has it, the pull
// request, the remote branch's removal, and the feedback that sends a blocked release back to implementation.
import type { MergeBlock } from "../../tasks/taskState";
import type { TaskEvent } from "../../tasks/types";

const text = (value: unknown): string | null => (typeof value === "string" && value.trim() !== "" ? value : null);

function latestOf(events: readonly TaskEvent[], types: readonly string[]): TaskEvent | null {
  for (let i = events.length - 1; i >= 0; i--) if (types.includes(events[i].type)) return events[i];
  return null;
}

export interface MergeMilestone {
  branch: string;
  at: string;
}

export function mergeMilestone(events: readonly TaskEvent[]): MergeMilestone | null {
  const merged = latestOf(events, ["worktree_merged"]);
  const branch = text(merged?.base_branch);
  const at = text(merged?.timestamp);
  return branch && at ? { branch, at } : null;
}

export type PullRequestState = "opened" | "merged" | "closed";

export interface PullRequestMilestone {
  state: PullRequestState;
  url: string;
  host: string;
  at: string;
}

const PR_EVENTS = ["pull_request_opened", "pull_request_merged", "pull_request_closed"] as const;

function hostOf(url: string): string {
  try {
    return new URL(url).host || url;
  } catch {
    return url;
  }
}

/** The pull request's latest state; only a secure address is ever offered as a link. */
export function pullRequestMilestone(events: readonly TaskEvent[]): PullRequestMilestone | null {
  const event = latestOf(events, PR_EVENTS);
  if (!event) return null;
  const state = event.type.slice("pull_request_".length) as PullRequestState;
  const opened = latestOf(events, ["pull_request_opened"]);
  const url = state === "opened" ? text(event.url) : (text(event.pr_url) ?? text(opened?.url));
  const at = text(event.timestamp);
  if (!url || !url.startsWith("https://") || !at) return null;
  return { state, url, host: hostOf(url), at };
}

/** The latest pull-request event is a close: the task waits on a pull request nobody will merge. */
export const pullRequestClosed = (events: readonly TaskEvent[]): boolean =>
  latestOf(events, PR_EVENTS)?.type === "pull_request_closed";

export type BranchCleanup =
  | { removed: true; branch: string }
  | { removed: false; branch: string; reason: string | null };

export function branchCleanup(events: readonly TaskEvent[]): BranchCleanup | null {
  for (let i = events.length - 1; i >= 0; i--) {
    const event = events[i];
    if (event.type !== "remote_branch_deleted" && event.type !== "remote_branch_delete_failed") continue;
    const branch = text(event.branch);
    if (!branch) continue;
    return event.type === "remote_branch_deleted"
      ? { removed: true, branch }
      : { removed: false, branch, reason: text(event.reason) };
  }
  return null;
}

/** The send-back dialog's first text: what blocked the release, its detail and the files involved. */
export function sendBackFeedback(block: MergeBlock): string {
  if (!block.blocked) return "";
  const lines = [
    block.reason === "conflict"
      ? "Release blocked by a merge conflict against the base branch."
      : "Release blocked because the merge failed.",
  ];
  const detail = block.detail?.trim() ?? "";
  if (detail !== "") lines.push("", "Details:", detail);
  if (block.paths.length > 0) lines.push("", "Affected files:", ...block.paths.map((path) => `- ${path}`));
  lines.push("", "Please resolve the issue and retry.");
  return lines.join("\n");
}

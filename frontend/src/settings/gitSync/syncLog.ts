// How the sync log shows an outcome: its badge tone and a one-line detail.
import type { BadgeVariant } from "../../ui/Badge";

export const SYNC_LOG_LIMIT = 50;
export const DETAIL_JSON_MAX = 80;

export interface SyncLogEntry {
  kind: string;
  at?: string | number;
  [field: string]: unknown;
}

const OK = new Set(["synced", "committed", "pushed", "alreadyUpToDate"]);
const WARNING = new Set(["softFailure", "diverged"]);
const ERROR = new Set(["conflict", "pushFailed", "hookFailed"]);

export function outcomeBadge(kind: string): BadgeVariant {
  if (OK.has(kind)) return "success";
  if (WARNING.has(kind)) return "warning";
  if (ERROR.has(kind)) return "error";
  return "default";
}

const text = (value: unknown): string => (value === undefined || value === null ? "" : String(value));

export function outcomeDetail(entry: SyncLogEntry): string {
  switch (entry.kind) {
    case "synced":
      return `Pulled ${text(entry.mergedCommits)} commits`;
    case "alreadyUpToDate":
      return "Already up to date";
    case "pushed":
      return `Pushed ${text(entry.pushedCommits)} commits`;
    case "pushFailed":
      return text(entry.reason);
    case "hookFailed":
      return `${text(entry.hook)} hook failed: ${text(entry.output)}`;
    case "conflict":
    case "softFailure":
    case "committed":
      return text(entry.message);
    case "diverged":
      return `Diverged from origin/${text(entry.baseBranch)}: ${text(entry.ahead)} ahead, ${text(entry.behind)} behind`;
    default: {
      const json = JSON.stringify(entry);
      return json.length > DETAIL_JSON_MAX ? `${json.slice(0, DETAIL_JSON_MAX)}...` : json;
    }
  }
}

/** The entries to list, newest first, without the quiet "already up to date" ones. */
export function shownEntries(entries: unknown): SyncLogEntry[] {
  if (!Array.isArray(entries)) return [];
  return entries
    .filter(
      (entry): entry is SyncLogEntry =>
        typeof entry === "object" && entry !== null && typeof (entry as SyncLogEntry).kind === "string",
    )
    .filter((entry) => entry.kind !== "alreadyUpToDate")
    .reverse();
}

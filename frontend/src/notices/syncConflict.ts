// What a sync conflict is about, read from its outcome: the same task or backlog item changed on
// two machines, korvane's own project files, or the repository's source, with the files it names.
import type { SyncOutcome } from "../stores/syncStatusStore";

/** Where a conflict lies, in the words the builder is told. */
export type SyncConflictSubject = "workState" | "korvaneFiles" | "source";

export interface SyncConflict {
  subject: SyncConflictSubject;
  paths: string[];
}

/**
 * The files a conflict outcome names, read from the end of its message ("conflicting paths: a, b"
 * after git's own text, or "merge conflict in: a, b"); empty when it names none.
 */
export function conflictingPaths(message: unknown): string[] {
  if (typeof message !== "string") return [];
  const lines = message.split("\n");
  for (let i = lines.length - 1; i >= 0; i -= 1) {
    const found = /^(?:conflicting paths|merge conflict in): (.+)$/.exec(lines[i]);
    if (found) return found[1].split(", ").filter((path) => path.length > 0);
  }
  return [];
}

/**
 * The back end tells a work-state conflict from any other; a conflict whose every file lies in
 * `.korvane/` is still korvane's own bookkeeping (its settings, memory, reviews), never the
 * repository's source code, and is named so.
 */
export function syncConflict(outcome: SyncOutcome | null | undefined): SyncConflict {
  const paths = conflictingPaths(outcome?.message);
  if (outcome?.conflictKind === "workState") return { subject: "workState", paths };
  if (paths.length > 0 && paths.every((path) => path.startsWith(".korvane/")))
    return { subject: "korvaneFiles", paths };
  return { subject: "source", paths };
}

const NAMED_PATHS = 3;

/** "a, b and c", or the first few and how many more. */
export function pathList(paths: readonly string[]): string {
  if (paths.length <= NAMED_PATHS) {
    if (paths.length <= 1) return paths.join("");
    return `${paths.slice(0, -1).join(", ")} and ${paths[paths.length - 1]}`;
  }
  return `${paths.slice(0, NAMED_PATHS).join(", ")} and ${paths.length - NAMED_PATHS} more`;
}

/** The notice's words: what conflicts, and where when the outcome says. */
export function conflictNoticeText(conflict: SyncConflict): string {
  const where = conflict.paths.length > 0 ? ` (${pathList(conflict.paths)})` : "";
  switch (conflict.subject) {
    case "workState":
      return `Sync paused — a task or backlog item was changed on two machines${where}`;
    case "korvaneFiles":
      return `Sync paused — korvane's own project files conflict with origin${where}`;
    case "source":
      return `Sync paused — source code conflicts with origin${where}`;
  }
}

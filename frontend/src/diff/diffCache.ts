// One fetch per task diff and revision, shared by every list that shows it.
import { getTaskDiff } from "../commands/api/tasks";
import { parseDiffOffThread } from "./parseOffThread";
import type { ParsedFile } from "./parseDiff";
import { onTaskTabReleased } from "../events/taskTabReleases";

export interface LoadedDiff {
  files: ParsedFile[];
  truncated: boolean;
  baseBranch: string;
}

interface TaskDiffAnswer {
  diffText?: unknown;
  truncated?: unknown;
  baseBranch?: unknown;
}

const loads = new Map<string, Promise<LoadedDiff>>();

export const diffCacheKey = (taskId: string, revisionKey: string, includeWorkingTree: boolean) =>
  `${taskId}:${revisionKey}:${includeWorkingTree ? "wt" : "head"}`;

async function fetchAndParse(taskId: string, includeWorkingTree: boolean): Promise<LoadedDiff> {
  const answer = ((await getTaskDiff(taskId, includeWorkingTree)) ?? {}) as TaskDiffAnswer;
  const text = typeof answer.diffText === "string" ? answer.diffText : "";
  return {
    files: await parseDiffOffThread(text),
    truncated: answer.truncated === true,
    baseBranch: typeof answer.baseBranch === "string" ? answer.baseBranch : "",
  };
}

export function loadTaskDiff(key: string, taskId: string, includeWorkingTree: boolean): Promise<LoadedDiff> {
  const known = loads.get(key);
  if (known) return known;
  const load = fetchAndParse(taskId, includeWorkingTree);
  loads.set(key, load);
  // A failed fetch is forgotten, so the next use asks again.
  load.catch(() => {
    if (loads.get(key) === load) loads.delete(key);
  });
  return load;
}

export function evictTaskDiff(key: string): void {
  loads.delete(key);
}

/** Forgets every revision of one task's diff: its page closed, and opening it again fetches afresh. */
export function forgetTaskDiffs(taskId: string): void {
  for (const key of loads.keys()) if (key.startsWith(`${taskId}:`)) loads.delete(key);
}

onTaskTabReleased(({ taskId }) => forgetTaskDiffs(taskId));

/** Forgets every diff, as a project switch must. */
export function resetTaskDiffs(): void {
  loads.clear();
}

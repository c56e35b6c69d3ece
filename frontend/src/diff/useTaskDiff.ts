// The diff of a task for one list: loading, ready or failed; refreshed on a signal,
// held back while the viewer is open, and retried on demand.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../commands/errors";
import { diffCacheKey, evictTaskDiff, loadTaskDiff, type LoadedDiff } from "./diffCache";

export type TaskDiffState =
  | { status: "loading" }
  | { status: "ready"; diff: LoadedDiff }
  | { status: "error"; message: string };

export interface TaskDiffOptions {
  taskId: string;
  revisionKey: string;
  includeWorkingTree: boolean;
  refreshSignal: number;
  /** While set, a new refresh signal waits (the viewer is open on the files shown). */
  holdRefresh: boolean;
}

export function useTaskDiff({
  taskId,
  revisionKey,
  includeWorkingTree,
  refreshSignal,
  holdRefresh,
}: TaskDiffOptions): TaskDiffState & { retry: () => void } {
  const key = diffCacheKey(taskId, revisionKey, includeWorkingTree);
  const [state, setState] = useState<TaskDiffState>({ status: "loading" });
  // Only the newest load may settle the state; older ones, or any after unmount, are dropped.
  const generation = useRef(0);
  const appliedSignal = useRef(refreshSignal);

  const load = useCallback(
    (mode: "first" | "refresh") => {
      const current = ++generation.current;
      if (mode === "first") setState({ status: "loading" });
      loadTaskDiff(key, taskId, includeWorkingTree).then(
        (diff) => {
          if (current === generation.current) setState({ status: "ready", diff });
        },
        (error: unknown) => {
          // A failed refresh keeps the files already shown.
          if (current === generation.current && mode === "first")
            setState({ status: "error", message: errorText(error) ?? "" });
        },
      );
    },
    [key, taskId, includeWorkingTree],
  );

  // A new revision of the task in view keeps its files shown until the new ones come, so the
  // list does not blink back to loading whenever a phase is submitted; another task starts afresh.
  const taskInView = useRef<string | null>(null);
  useEffect(() => {
    appliedSignal.current = refreshSignal;
    load(taskInView.current === taskId ? "refresh" : "first");
    taskInView.current = taskId;
    return () => {
      generation.current++;
    };
    // A new signal is the refresh effect's business, not a new first load.
  }, [load, taskId]);

  useEffect(() => {
    if (holdRefresh || refreshSignal === appliedSignal.current) return;
    appliedSignal.current = refreshSignal;
    evictTaskDiff(key);
    load("refresh");
  }, [refreshSignal, holdRefresh, key, load]);

  const retry = useCallback(() => {
    evictTaskDiff(key);
    load("first");
  }, [key, load]);

  return { ...state, retry };
}

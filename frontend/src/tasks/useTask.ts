// The full record of one task for a view, kept fresh through the task document cache.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, isTaskNotFound } from "../commands/errors";
import { reportError } from "../reporting/crash";
import { taskDocumentCache } from "./taskDocumentCache";
import type { TaskRecord } from "./types";

export interface RefetchOptions {
  /** Background refetches (file changes, polling) keep what is shown when they fail. */
  silent?: boolean;
}

export interface UseTask {
  task: TaskRecord | null;
  loading: boolean;
  error: string | null;
  refetch: (options?: RefetchOptions) => void;
}

export function useTask(taskId: string | null | undefined): UseTask {
  const [task, setTask] = useState<TaskRecord | null>(() => (taskId ? (taskDocumentCache.get(taskId) ?? null) : null));
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const currentId = useRef(taskId);
  currentId.current = taskId;
  const running = useRef(false);
  const wanted = useRef<RefetchOptions | null>(null);

  const fetch = useCallback((options: RefetchOptions & { mount?: boolean } = {}) => {
    const id = currentId.current;
    if (!id) return;
    if (running.current) {
      if (!options.mount) wanted.current = { silent: (wanted.current?.silent ?? true) && !!options.silent };
      return;
    }
    running.current = true;
    setLoading(true);
    taskDocumentCache
      .read(id)
      .then(
        (record) => {
          if (currentId.current !== id) return;
          setTask(record);
          setError(null);
        },
        (failure: unknown) => {
          if (!isTaskNotFound(failure)) reportError({ category: "task.read", extra: { taskId: id } }, failure);
          if (currentId.current !== id || options.silent) return;
          setError(errorText(failure) ?? "");
          setTask(null);
        },
      )
      .finally(() => {
        running.current = false;
        setLoading(false);
        const again = wanted.current;
        wanted.current = null;
        if (again) fetch(again);
      });
  }, []);

  useEffect(() => {
    if (!taskId) {
      setTask(null);
      return;
    }
    const cached = taskDocumentCache.get(taskId);
    setTask(cached ?? null);
    setError(null);
    if (!cached) fetch({ mount: true });
    const unwatch = taskDocumentCache.watchRecord(taskId, (record) => {
      if (currentId.current !== taskId) return;
      setTask(record);
      setError(null);
    });
    const unsubscribe = taskDocumentCache.subscribe(taskId, () => fetch({ silent: true }));
    return () => {
      unwatch();
      unsubscribe();
    };
  }, [taskId, fetch]);

  const refetch = useCallback((options?: RefetchOptions) => fetch(options ?? {}), [fetch]);
  return { task, loading, error, refetch };
}

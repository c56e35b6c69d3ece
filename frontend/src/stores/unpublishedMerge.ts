// A completed task's merge that is not yet on origin, followed live: the task's own mark, until the
// sync's next push of the base publishes it.
import { stillUnpublished, unpublishedMergeMark, type UnpublishedMerge } from "../tasks/publication";
import { useSyncStatusStore } from "./syncStatusStore";

export function useUnpublishedMerge(
  task: { status?: unknown; unpublishedMerge?: unknown; events?: unknown } | null | undefined,
): UnpublishedMerge | null {
  const lastPush = useSyncStatusStore((s) => s.lastPush);
  const commitsAhead = useSyncStatusStore((s) => s.commitsAhead);
  return stillUnpublished(task ? unpublishedMergeMark(task) : null, lastPush, commitsAhead);
}

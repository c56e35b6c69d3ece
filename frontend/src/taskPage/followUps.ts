// Which tasks a task's follow-up links name: its parent, or the tasks that follow it up.
import type { TaskSummary } from "../tasks/types";

export const SHOWN_FOLLOW_UPS = 3;

export type Lineage =
  | { kind: "parent"; id: string; title: string }
  | { kind: "parent-deleted"; id: string }
  | { kind: "follow-ups"; shown: TaskSummary[]; more: number }
  | { kind: "none" };

/** `followedUpBy` may be one id or a list of them. */
function namedIds(followedUpBy: unknown): string[] {
  if (Array.isArray(followedUpBy))
    return followedUpBy.filter((id): id is string => typeof id === "string" && id !== "");
  return typeof followedUpBy === "string" && followedUpBy !== "" ? [followedUpBy] : [];
}

export function lineage(
  taskId: string,
  followsFrom: string | null | undefined,
  followedUpBy: unknown,
  tasks: Record<string, TaskSummary>,
): Lineage {
  if (followsFrom) {
    const parent = tasks[followsFrom];
    return parent
      ? { kind: "parent", id: parent.id, title: parent.title }
      : { kind: "parent-deleted", id: followsFrom };
  }
  const named = namedIds(followedUpBy);
  const children =
    named.length > 0
      ? named.map((id) => tasks[id]).filter((task): task is TaskSummary => task !== undefined)
      : Object.values(tasks)
          .filter((task) => task.followsFrom === taskId)
          .sort((a, b) => (b.createdAt ?? "").localeCompare(a.createdAt ?? ""));
  if (children.length === 0) return { kind: "none" };
  return {
    kind: "follow-ups",
    shown: children.slice(0, SHOWN_FOLLOW_UPS),
    more: Math.max(0, children.length - SHOWN_FOLLOW_UPS),
  };
}

// What a tab shows beside its title: the icon of its type and the words of a task's activity.
import type { TabType } from "../stores/appStore";
import type { TabStatus } from "../tasks/taskState";
import type { IconName } from "../ui/Icon";

export const TAB_ICONS: Record<TabType, IconName> = {
  task: "arrow-r",
  chat: "chat",
  build: "run",
  file: "file",
  backlog: "list",
  "pull-requests": "branch",
  speed: "dashboard",
  memory: "brain",
  reviews: "list",
  changelog: "download",
};

export const ACTIVITY_LABELS: Record<TabStatus, string | null> = {
  "awaiting-review": "awaiting review",
  "changes-requested": "changes requested",
  running: "agent running",
  idle: null,
};

/** The neighbour a tab key moves to, wrapping at both ends; Home and End go to the ends. */
export function keyTarget(key: string, index: number, count: number): number | null {
  if (count === 0) return null;
  if (key === "ArrowRight") return (index + 1) % count;
  if (key === "ArrowLeft") return (index - 1 + count) % count;
  if (key === "Home") return 0;
  if (key === "End") return count - 1;
  return null;
}

/** The tab a vertical wheel switches to: the next downwards, the previous upwards, wrapping; from none, an end. */
export function wheelTarget(activeIndex: number, down: boolean, count: number): number | null {
  if (count === 0) return null;
  if (activeIndex < 0) return down ? 0 : count - 1;
  return down ? (activeIndex + 1) % count : (activeIndex - 1 + count) % count;
}

// What the sidebar lists: tasks and builds sorted into sections, the peers' work, counts and row subtitles.
import type { BuildRecord } from "../stores/buildStore";
import type { PeerPresence } from "../stores/presenceStore";
import { isStage, STAGE_WORDS, stageLabel } from "../tasks/stages";
import { sidebarGroup, type SidebarGroup } from "../tasks/taskState";
import type { StageRunEnd, TaskSummary } from "../tasks/types";

const FINISHED = new Set(["completed", "archived", "cancelled"]);
export const isFinished = (status: string): boolean => FINISHED.has(status);

/** The digits after the last "-" of a task id; 0 when there are none. */
export function idNumber(id: string): number {
  const tail = id.slice(id.lastIndexOf("-") + 1);
  return id.includes("-") && /^\d+$/.test(tail) ? Number(tail) : 0;
}

const time = (value: string | null | undefined): number => {
  const parsed = value ? Date.parse(value) : NaN;
  return Number.isNaN(parsed) ? -Infinity : parsed;
};

const byIdNumber = (a: TaskSummary, b: TaskSummary) => idNumber(b.id) - idNumber(a.id);
const byUpdated = (a: TaskSummary, b: TaskSummary) => time(b.updatedAt) - time(a.updatedAt);
const byCreated = <T extends { createdAt?: string }>(a: T, b: T) => time(b.createdAt) - time(a.createdAt);

/** The search box's text as it is compared: trimmed and lower-cased. */
export const normalizeSearch = (text: string): string => text.trim().toLowerCase();

export const matchesSearch = (title: string | undefined, search: string): boolean =>
  search === "" || (title ?? "").toLowerCase().includes(search);

export type BuildSection = "needs-you" | "running" | "idle";

export interface SidebarInput {
  tasks: readonly TaskSummary[];
  /** Tasks for which an agent runs now. */
  running: ReadonlySet<string>;
  builds: readonly BuildRecord[];
  peers: readonly PeerPresence[];
  /** Already normalised. */
  search: string;
}

export interface PeerTaskRow {
  peer: PeerPresence;
  taskId: string;
  stage: string;
}

export interface SidebarSections {
  tasks: Record<SidebarGroup, TaskSummary[]>;
  builds: Record<BuildSection, BuildRecord[]>;
  /** Foreign tasks not yet finished, highest id first. */
  foreign: TaskSummary[];
  /** The peers' tasks, skipping those listed as foreign. */
  peerTasks: PeerTaskRow[];
}

const BUILD_SECTIONS = new Set<string>(["needs-you", "running", "idle"]);

export function groupSidebar({ tasks, running, builds, peers, search }: SidebarInput): SidebarSections {
  const peerTaskIds = new Set(peers.flatMap((peer) => peer.activeTasks.map((task) => task.taskId)));
  const grouped: Record<SidebarGroup, TaskSummary[]> = {
    "needs-you": [],
    running: [],
    idle: [],
    "pull-requests": [],
    archive: [],
  };
  const foreign: TaskSummary[] = [];
  for (const task of tasks) {
    const isForeignActive = task.ownership === "foreign" && !isFinished(task.status);
    if (isForeignActive) foreign.push(task);
    if (isForeignActive || peerTaskIds.has(task.id) || !matchesSearch(task.title, search)) continue;
    grouped[sidebarGroup(task, running.has(task.id))].push(task);
  }
  for (const group of ["needs-you", "running", "idle", "pull-requests"] as const) grouped[group].sort(byIdNumber);
  grouped.archive.sort(byUpdated);
  foreign.sort(byIdNumber);

  const sortedBuilds: Record<BuildSection, BuildRecord[]> = { "needs-you": [], running: [], idle: [] };
  for (const build of builds) {
    if (!BUILD_SECTIONS.has(build.status) || !matchesSearch(build.title, search)) continue;
    sortedBuilds[build.status as BuildSection].push(build);
  }
  for (const list of Object.values(sortedBuilds)) list.sort(byCreated);

  const foreignIds = new Set(foreign.map((task) => task.id));
  const peerTasks = peers.flatMap((peer) =>
    peer.activeTasks
      .filter((task) => !foreignIds.has(task.taskId))
      .map((task) => ({ peer, taskId: task.taskId, stage: task.stage })),
  );
  return { tasks: grouped, builds: sortedBuilds, foreign, peerTasks };
}

export const sortChats = <T extends { createdAt?: string }>(chats: readonly T[]): T[] => [...chats].sort(byCreated);

/** "<m>m" (at least 1m) under an hour, "<h>h" under a day, else "<d>d"; "" for a time that does not parse. */
export function formatAge(since: string | null | undefined, now: number): string {
  const start = time(since);
  if (start === -Infinity) return "";
  const minutes = Math.floor(Math.max(0, now - start) / 60_000);
  if (minutes < 60) return `${Math.max(1, minutes)}m`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h`;
  return `${Math.floor(hours / 24)}d`;
}

const joinParts = (...parts: string[]): string => parts.filter((part) => part !== "").join(" · ");

export const stageLabelLower = (stage: string): string => stageLabel(stage).toLowerCase();
const stageWord = stageLabelLower;

/** The words of each run end, as a needs-you row gives its reason. */
export const RUN_END_WORDS: Record<StageRunEnd, string> = {
  ended_with_app: "stopped when korvane closed",
  failed: "agent failed",
};

function needsYouReason(task: TaskSummary): string {
  if (task.currentStageStatus === "changes_requested") return task.stage === "release" ? "merge" : "changes";
  if (task.currentStageStatus === "awaiting_approval") return "";
  return task.stageRunEnd ? (RUN_END_WORDS[task.stageRunEnd] ?? "") : "";
}

/**
 * The line under a task row, by the section the row stands in. A running row counts from the run's
 * start: the back end's `runningSince`, else `runStartedAt`, when the page saw the run begin. Never
 * from `updatedAt` while a run is known: every call of the agent moves it, so the age would read
 * "1m" for as long as the agent works.
 */
export function taskSubtitle(task: TaskSummary, section: SidebarGroup, now: number, runStartedAt?: string): string {
  if (section === "needs-you")
    return joinParts(
      "task",
      stageWord(task.stage),
      needsYouReason(task),
      formatAge(task.needsYouSince ?? task.updatedAt, now),
    );
  if (section === "running") {
    const progressive = isStage(task.stage) ? STAGE_WORDS[task.stage].progressive.toLowerCase() : stageWord(task.stage);
    return joinParts("task", progressive, formatAge(task.runningSince ?? runStartedAt ?? task.updatedAt, now));
  }
  if (section === "archive")
    return joinParts(
      "task",
      archiveKind(task.status, Boolean(task.unpublishedMerge))?.word ?? "",
      formatAge(task.updatedAt, now),
    );
  return joinParts("task", stageWord(task.stage), formatAge(task.updatedAt, now));
}

/**
 * How an archived row tells a finished task from one given up on: a glyph and the word beside it.
 * A completed task whose merge is not yet on origin has no tick: it is not published.
 */
export function archiveKind(
  status: string,
  unpublished = false,
): { word: string; icon: "check" | "close" | "warning" } | null {
  if (status === "completed" && unpublished) return { word: "not published", icon: "warning" };
  if (status === "completed") return { word: "completed", icon: "check" };
  if (status === "cancelled") return { word: "cancelled", icon: "close" };
  if (status === "archived") return { word: "archived", icon: "check" };
  return null;
}

export function buildSubtitle(build: BuildRecord, liveSince: string | undefined, now: number): string {
  return joinParts("build", build.status.replace("-", " "), formatAge(liveSince ?? build.createdAt, now));
}

/** Backlog items not yet promoted to a task. */
export const draftCount = (items: readonly Record<string, unknown>[]): number =>
  items.filter((item) => !item.promotedTaskId).length;

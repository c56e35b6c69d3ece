// The sidebar's lists from the stores, recomputed only when their inputs change.
import { useEffect, useMemo, useState } from "react";
import { BUILD_VIEW_BUILT } from "../surfaces/builtSurfaces";
import { useBacklogStore } from "../stores/backlogStore";
import { useBuildStore } from "../stores/buildStore";
import { useChatStore, type ChatRecord } from "../stores/chatStore";
import { usePeerStore } from "../stores/presenceStore";
import { agentAtWork, useStageRunStore } from "../stores/stageRunStore";
import { useTaskStore } from "../stores/taskStore";
import { draftCount, groupSidebar, normalizeSearch, sortChats, type SidebarSections } from "./sidebarModel";

export const SIDEBAR_CLOCK_MS = 60_000;

export interface SidebarCounts {
  "needs-you": number;
  running: number;
  idle: number;
  "pull-requests": number;
  archive: number;
  chats: number;
  drafts: number;
  elsewhere: number;
}

export interface SidebarData extends SidebarSections {
  chats: ChatRecord[];
  counts: SidebarCounts;
  searching: boolean;
}

export function useSidebarData(searchText: string): SidebarData {
  const tasks = useTaskStore((s) => s.tasks);
  const activeStages = useStageRunStore((s) => s.activeStages);
  const builds = useBuildStore((s) => s.builds);
  // A build row opens the build's tab, so without its view builds are neither listed nor counted.
  const listedBuilds = useMemo(() => (BUILD_VIEW_BUILT ? Object.values(builds) : []), [builds]);
  const chats = useChatStore((s) => s.chats);
  const peers = usePeerStore((s) => s.peers);
  const backlog = useBacklogStore((s) => s.items);
  const search = normalizeSearch(searchText);

  const running = useMemo(
    () => new Set(Object.entries(activeStages).flatMap(([taskId, run]) => (agentAtWork(run) ? [taskId] : []))),
    [activeStages],
  );
  const sections = useMemo(
    () => groupSidebar({ tasks: Object.values(tasks), running, builds: listedBuilds, peers, search }),
    [tasks, running, listedBuilds, peers, search],
  );
  const chatList = useMemo(() => sortChats(Object.values(chats)), [chats]);
  const drafts = useMemo(() => draftCount(Object.values(backlog)), [backlog]);

  const counts: SidebarCounts = {
    "needs-you": sections.tasks["needs-you"].length + sections.builds["needs-you"].length,
    running: sections.tasks.running.length + sections.builds.running.length,
    idle: sections.tasks.idle.length + sections.builds.idle.length,
    "pull-requests": sections.tasks["pull-requests"].length,
    archive: sections.tasks.archive.length,
    chats: chatList.length,
    drafts,
    elsewhere: sections.peerTasks.length + sections.foreign.length,
  };
  return { ...sections, chats: chatList, counts, searching: search !== "" };
}

/** The time ages are measured against, advancing every minute while `ticking`. */
export function useSidebarClock(ticking: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!ticking) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), SIDEBAR_CLOCK_MS);
    return () => clearInterval(timer);
  }, [ticking]);
  return now;
}

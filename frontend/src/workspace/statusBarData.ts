// The status bar's loads: versions once and again after an update, the head branch on git reference moves, the active
// task's diff stats after each quiet spell of file changes under its worktree.
import { useEffect, useRef, useState } from "react";
import { getActiveTaskDiffStats, getEngineVersion, getRepoHeadBranch } from "../commands/api/project";
import { useBackendEvent } from "../events/useBackendEvent";
import { REPO_CHANGED_EVENT, touchesFolder, touchesGitRefs, type RepoChanged } from "../events/repoChanges";

export interface EngineVersions {
  claudeCode: string | null;
  korvane: string;
}

export interface DiffStats {
  filesChanged: number;
  linesAdded: number;
  linesRemoved: number;
}

export const DIFF_STATS_QUIET_MS = 200;

/**
 * Null until `get_engine_version` answers, and after a first load fails. A new `reloadKey` reads
 * them again (after the agent CLI is updated in place); the versions shown stay until the new
 * answer, and stay after a failed re-read.
 */
export function useEngineVersions(reloadKey = 0): EngineVersions | null {
  const [versions, setVersions] = useState<EngineVersions | null>(null);
  useEffect(() => {
    let live = true;
    getEngineVersion().then(
      (answer) => live && setVersions(answer as EngineVersions),
      () => live && setVersions((shown) => (reloadKey === 0 ? null : shown)),
    );
    return () => {
      live = false;
    };
  }, [reloadKey]);
  return versions;
}

export function useHeadBranch(): string | null {
  const [branch, setBranch] = useState<string | null>(null);
  const request = useRef(0);
  const load = () => {
    const mine = ++request.current;
    getRepoHeadBranch().then(
      (answer) => mine === request.current && setBranch(typeof answer === "string" && answer !== "" ? answer : null),
      () => mine === request.current && setBranch(null),
    );
  };
  useEffect(load, []);
  useBackendEvent<RepoChanged>(REPO_CHANGED_EVENT, (payload) => {
    if (touchesGitRefs(payload)) load();
  });
  return branch;
}

export function useDiffStats(taskId: string | null, worktreePath: string | null): DiffStats | null {
  const [stats, setStats] = useState<DiffStats | null>(null);
  const request = useRef(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const target = useRef({ taskId, worktreePath });
  target.current = { taskId, worktreePath };

  const load = () => {
    const id = target.current.taskId;
    const mine = ++request.current;
    if (!id || !target.current.worktreePath) {
      setStats(null);
      return;
    }
    getActiveTaskDiffStats(id).then(
      (answer) => mine === request.current && setStats(answer as DiffStats),
      () => mine === request.current && setStats(null),
    );
  };

  useEffect(() => {
    setStats(null);
    load();
    return () => {
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
    };
  }, [taskId, worktreePath]);

  useBackendEvent<RepoChanged>(REPO_CHANGED_EVENT, (payload) => {
    const folder = target.current.worktreePath;
    if (!target.current.taskId || !folder || !touchesFolder(payload, folder)) return;
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      load();
    }, DIFF_STATS_QUIET_MS);
  });
  return stats;
}

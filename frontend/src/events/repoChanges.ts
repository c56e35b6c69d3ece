// Readings of the `fs:repo-changed` paths: git reference moves and changes under a worktree.

export const REPO_CHANGED_EVENT = "fs:repo-changed";

export interface RepoChanged {
  paths?: unknown;
}

const slashes = (path: string) => path.replace(/\\/g, "/");

export function changedPaths(payload: RepoChanged | null | undefined): string[] {
  const paths = payload?.paths;
  return Array.isArray(paths) ? paths.filter((p): p is string => typeof p === "string").map(slashes) : [];
}

/** A move of HEAD or of any ref changes which branch is checked out. */
export function touchesGitRefs(payload: RepoChanged | null | undefined): boolean {
  return changedPaths(payload).some((path) => path.endsWith("/.git/HEAD") || path.includes("/.git/refs/"));
}

export function touchesFolder(payload: RepoChanged | null | undefined, folder: string): boolean {
  // A sibling folder that merely shares the name's start ("wt" and "wt2") is not under it.
  const root = slashes(folder).replace(/\/+$/, "");
  return root !== "" && changedPaths(payload).some((path) => path === root || path.startsWith(`${root}/`));
}

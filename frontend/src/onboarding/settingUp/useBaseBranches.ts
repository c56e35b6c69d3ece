// The repository's branches for the base-branch choice, loaded once when the view mounts, with the
// branch to preselect: the checked-out one when the list has it, else the first.
import { useRepoBranches, type BranchCommands } from "../../sync/branches/useRepoBranches";
import { preselectedBranch } from "./setupState";

export type { BranchCommands } from "../../sync/branches/useRepoBranches";

export interface BaseBranches {
  branches: string[];
  loaded: boolean;
  /** The branch to preselect; null until the list is loaded. */
  preselected: string | null;
}

/** For a folder that is no repository the list counts as loaded at once, and empty. */
export function useBaseBranches(isRepo: boolean, commands: Partial<BranchCommands> = {}): BaseBranches {
  const repo = useRepoBranches({ enabled: isRepo, commands, failureLog: "[setup] failed to load branches" });
  if (!isRepo) return { branches: [], loaded: true, preselected: "" };
  if (!repo.loaded) return { branches: [], loaded: false, preselected: null };
  return { branches: repo.list, loaded: true, preselected: preselectedBranch(repo.list, repo.head) };
}

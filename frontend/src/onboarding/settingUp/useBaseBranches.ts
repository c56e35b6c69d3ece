// The repository's branches for the base-branch choice, loaded once when the view mounts.
import { useEffect, useState } from "react";
import { getRepoHeadBranch, listRepoBranches } from "../../commands/api/project";
import { preselectedBranch } from "./setupState";

export interface BranchCommands {
  listBranches: () => Promise<unknown>;
  headBranch: () => Promise<unknown>;
}

const DEFAULT_COMMANDS: BranchCommands = { listBranches: listRepoBranches, headBranch: getRepoHeadBranch };

export interface BaseBranches {
  branches: string[];
  loaded: boolean;
  /** The branch to preselect; null until the list is loaded. */
  preselected: string | null;
}

const names = (value: unknown): string[] => (Array.isArray(value) ? value.filter((name): name is string => typeof name === "string" && name !== "") : []);

/** For a folder that is no repository the list counts as loaded at once, and empty. */
export function useBaseBranches(isRepo: boolean, commands: Partial<BranchCommands> = {}): BaseBranches {
  const [state, setState] = useState<BaseBranches>({ branches: [], loaded: !isRepo, preselected: isRepo ? null : "" });
  const { listBranches, headBranch } = { ...DEFAULT_COMMANDS, ...commands };
  useEffect(() => {
    if (!isRepo) return;
    let cancelled = false;
    const head = headBranch().then(
      (value) => (typeof value === "string" && value !== "" ? value : null),
      () => null,
    );
    Promise.all([listBranches(), head]).then(
      ([list, current]) => {
        if (cancelled) return;
        const branches = names(list);
        setState({ branches, loaded: true, preselected: preselectedBranch(branches, current) });
      },
      (error) => {
        if (cancelled) return;
        console.error("[setup] failed to load branches", error);
        setState({ branches: [], loaded: true, preselected: "" });
      },
    );
    return () => {
      cancelled = true;
    };
    // Loaded once per mount: the commands are fixed for the view's life.
  }, [isRepo]);
  return state;
}

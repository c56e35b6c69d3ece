// The repository's branch names and its checked-out branch, read once when the caller mounts.
// Both lookups may fail on their own: a failed list reads as no branches, a failed or empty head
// as none, so a caller can tell "could not read" from "still loading" by `loaded`.
import { useEffect, useState } from "react";
import { getRepoHeadBranch, listRepoBranches } from "../../commands/api/project";

export interface BranchCommands {
  listBranches: () => Promise<unknown>;
  headBranch: () => Promise<unknown>;
}

const DEFAULT_COMMANDS: BranchCommands = { listBranches: listRepoBranches, headBranch: getRepoHeadBranch };

export interface RepoBranches {
  /** Whether both lookups have answered. */
  loaded: boolean;
  list: string[];
  head: string | null;
}

/** The branch names of a list answer; anything that is no non-empty name is dropped. */
export const branchNames = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((name): name is string => typeof name === "string" && name !== "") : [];

export interface RepoBranchOptions {
  /** False for a folder that is no repository: nothing is asked and the result stays unloaded. */
  enabled?: boolean;
  commands?: Partial<BranchCommands>;
  /** The console line a failed branch list leaves; none when absent. */
  failureLog?: string;
}

export function useRepoBranches({ enabled = true, commands = {}, failureLog }: RepoBranchOptions = {}): RepoBranches {
  const [state, setState] = useState<RepoBranches>({ loaded: false, list: [], head: null });
  const { listBranches, headBranch } = { ...DEFAULT_COMMANDS, ...commands };
  useEffect(() => {
    if (!enabled) return;
    let cancelled = false;
    const list = listBranches().then(branchNames, (error: unknown) => {
      if (failureLog !== undefined && !cancelled) console.error(failureLog, error);
      return [] as string[];
    });
    const head = headBranch().then(
      (value) => (typeof value === "string" && value !== "" ? value : null),
      () => null,
    );
    void Promise.all([list, head]).then(([names, current]) => {
      if (!cancelled) setState({ loaded: true, list: names, head: current });
    });
    return () => {
      cancelled = true;
    };
    // Loaded once per mount: the commands are fixed for the caller's life.
  }, [enabled]);
  return state;
}

// The tasks that hand a stuck sync to an agent: a title and an initial context per kind.
import { commitCount } from "./syncState";

export interface FixTask {
  title: string;
  initialContext: string;
}

const quoted = (name: string) => `\`${name}\``;
const origin = (branch: string) => quoted(`origin/${branch}`);
const joined = (...paragraphs: string[]) => paragraphs.join("\n\n");

export function divergedFixTask(branch: string, ahead: number, behind: number): FixTask {
  const b = quoted(branch);
  const o = origin(branch);
  return {
    title: `Resolve diverged sync on ${b}`,
    initialContext: joined(
      `The local ${b} branch has diverged from ${o}.`,
      `Both histories have moved on independently: ${b} is ${commitCount(ahead)} ahead of ${o} and ${commitCount(behind)} behind it.`,
      `Because the two have diverged, korvane cannot fast-forward the push and has stopped retrying it. The goal of this task is to resolve the divergence between ${b} and ${o} (for example by reconciling the two histories) so that sync can resume.`,
    ),
  };
}

/** For a sync paused on credentials; the offline reason says which side refused. */
export function pausedSyncFixTask(branch: string, offlineReason: string | null | undefined): FixTask {
  const b = quoted(branch);
  const cause =
    offlineReason === "pushDenied"
      ? `the remote rejected korvane's permission to publish commits to ${b}`
      : `korvane could not authenticate to the remote to fetch updates for ${b}`;
  return {
    title: `Restore paused sync on ${b}`,
    initialContext: joined(
      `Automatic sync for the ${b} branch is paused.`,
      `korvane stopped syncing because ${cause}. This is a credentials or permissions problem, not a transient hiccup, so rather than retrying into the same error and stacking up notifications, sync is held until the problem is resolved.`,
      `The goal of this task is to restore sync: get korvane's access to ${origin(branch)} working again (for example by confirming the configured remote and that valid credentials and push permissions are in place), then verify that sync resumes.`,
    ),
  };
}

export function saveBlockedFixTask(branch: string): FixTask {
  const b = quoted(branch);
  return {
    title: `Restore blocked saving on ${b}`,
    initialContext: joined(
      `korvane cannot save its internal bookkeeping on the ${b} branch.`,
      "Every save commit is failing because commit signing is misconfigured on this machine — for example GPG or SSH commit signing is enabled but cannot run in korvane's headless context. This is a local setup problem, not a defect in korvane, so rather than retrying into the same error and stacking up notifications, the failure is folded into a single persistent status indicator.",
      "The goal of this task is to restore saving: get commit signing working in this environment again (for example by confirming the git commit-signing configuration and that the signing key is available), then verify that korvane's bookkeeping saves succeed. The full git error is available in the sync log.",
    ),
  };
}

export function sourceConflictFixTask(branch: string): FixTask {
  const b = quoted(branch);
  const o = origin(branch);
  return {
    title: `Resolve source conflict on ${b}`,
    initialContext: joined(
      `A genuine source-code conflict is blocking sync on the ${b} branch.`,
      `korvane could not fast-forward ${b} onto ${o}, and a re-check confirmed the collision is in real source code — not korvane's own bookkeeping, which auto-heals on its own. Two machines changed the same code and git cannot reconcile it automatically.`,
      `The goal of this task is to reconcile the local ${b} with ${o}: review the conflicting changes, resolve them, and confirm that sync resumes. The full git error is available in the sync log.`,
    ),
  };
}

/** For a conflict in korvane's own files under `.korvane/` that no automatic merge settles. */
export function korvaneFilesConflictFixTask(branch: string, paths: readonly string[]): FixTask {
  const b = quoted(branch);
  const o = origin(branch);
  const named = paths.length > 0 ? ` The conflicting files: ${paths.map(quoted).join(", ")}.` : "";
  return {
    title: `Resolve conflict in korvane's files on ${b}`,
    initialContext: joined(
      `A conflict in korvane's own project files (under \`.korvane/\`) is blocking sync on the ${b} branch.${named}`,
      `korvane could not merge ${o} into ${b}: two machines changed the same korvane file (its settings, memory or reviews) and korvane does not settle such a change automatically, since that could discard one machine's edits. The repository's source code is not involved.`,
      `The goal of this task is to reconcile those files between the local ${b} and ${o}, keeping what each machine meant, and confirm that sync resumes. The full git error is available in the sync log.`,
    ),
  };
}

// What the setting-up view shows, derived from the project scan, the three background runs and
// the builder's answers so far: whether the instructions are read, why a run failed, the
// base-branch error, and the continue button's label, caption and state.
import type { RepoInfo } from "../../stores/appStore";
import type { ExtractionRunStatus, ExtractionStatus } from "../../stores/extractionStatusStores";
import { connectedTrackers } from "../connectedTrackers";
import type { CompletionMode } from "./completionAfterSetup";

export type FailureReason = "signin_unconfirmed" | "timed_out" | "interrupted" | "no_output" | "unknown";

export const FAILURE_MESSAGES: Record<FailureReason, string> = {
  signin_unconfirmed:
    "korvane could not finish reading your project instructions. This usually means Claude Code was not fully signed in when setup started. Sign in to Claude Code, then retry and your project will be ready in a moment.",
  timed_out:
    "korvane could not finish reading your project instructions — the analysis took too long and timed out. Retry and it will run again.",
  interrupted:
    "korvane could not finish reading your project instructions — the analysis was interrupted before it finished. Retry and it will run again.",
  no_output:
    "korvane could not finish reading your project instructions — the analysis finished without producing a result. Retry and it will run again.",
  unknown: "korvane could not finish reading your project instructions. Retry and it will run again.",
};

const EXACT_REASONS: Record<string, FailureReason> = {
  "Operational-rules extraction timed out": "timed_out",
  "Operational-rules extraction was interrupted": "interrupted",
  "Operational-rules extraction did not produce output": "no_output",
};

/** Why a run failed, read from its error text. */
export function failureReason(error: string | null | undefined): FailureReason {
  if (typeof error !== "string") return "unknown";
  if (error.startsWith("signin_unconfirmed")) return "signin_unconfirmed";
  return EXACT_REASONS[error] ?? "unknown";
}

export const NO_BRANCHES = "korvane could not detect any branches in this repo.";
export const SELECT_BRANCH = "Select a branch to continue.";
export const notABranch = (text: string) => `"${text}" is not a branch in this repo. Pick one from the list.`;

export interface BranchInput {
  text: string;
  branches: readonly string[];
  loaded: boolean;
  /** The field lost the focus since the builder last edited it. */
  blurred: boolean;
}

/** The error under the base-branch field, or null. */
export function branchError({ text, branches, loaded, blurred }: BranchInput): string | null {
  if (loaded && branches.length === 0) return NO_BRANCHES;
  const trimmed = text.trim();
  if (branches.includes(trimmed)) return null;
  const needle = trimmed.toLowerCase();
  const matchesNone = trimmed !== "" && !branches.some((branch) => branch.toLowerCase().includes(needle));
  if (!blurred && !matchesNone) return null;
  return trimmed === "" ? SELECT_BRANCH : notABranch(text);
}

/** The branch chosen before the builder says anything: the head when listed, else the first, else none. */
export function preselectedBranch(branches: readonly string[], head: string | null): string {
  if (head !== null && branches.includes(head)) return head;
  return branches[0] ?? "";
}

export interface SetupInput {
  repoInfo: RepoInfo | null;
  profile: ExtractionStatus;
  design: ExtractionStatus;
  opsRules: ExtractionStatus;
  claudeReady: boolean;
  /** Claude Code was ready and no background run started for the fallback time. */
  fallback: boolean;
  /** The auto-start handler has not answered yet. */
  autoStarting: boolean;
  branch: BranchInput;
  /** What the push-access card reports; ready until its probe has finished. */
  pushReady: boolean;
  /** How a finished task leaves the project after Continue; null until the configuration is read. */
  completion: CompletionMode | null;
}

export type StepState = ExtractionRunStatus;

export interface SetupStep {
  id: "instructions" | "profile" | "design";
  title: string;
  state: StepState;
  detail: string;
  tag: string;
  required: boolean;
}

export interface SetupState {
  isRepo: boolean;
  isOnline: boolean;
  trackerCount: number;
  allNotStarted: boolean;
  opsFailed: boolean;
  /** The project folder does not exist once the auto-start has answered: nothing can go on. */
  folderMissing: boolean;
  /** The recovery block shows, with this reason's message. */
  recovery: FailureReason | null;
  noClaudeMd: boolean;
  instructionsDone: boolean;
  readingInstructions: boolean;
  branchError: string | null;
  canContinue: boolean;
  pushWarning: boolean;
  heading: string;
  steps: SetupStep[];
  continueLabel: string;
  continueVariant: "primary" | "secondary";
  caption: { text: string; warning: boolean } | null;
}

const timeOf = (text: string | null) => (text === null ? Number.NaN : Date.parse(text));

/**
 * A retry refused for the sign-in marks only the profile run; when that mark is newer than the
 * instructions run's failure, the sign-in is what the builder must fix now.
 */
function newerSignInFailure(profile: ExtractionStatus, opsRules: ExtractionStatus): boolean {
  if (profile.status !== "failed" || failureReason(profile.error) !== "signin_unconfirmed") return false;
  const profileAt = timeOf(profile.completedAt);
  if (Number.isNaN(profileAt)) return false;
  const opsAt = timeOf(opsRules.completedAt);
  return Number.isNaN(opsAt) || profileAt >= opsAt;
}

const finishedOrFailed = (status: ExtractionRunStatus) => status === "completed" || status === "failed";

function backgroundDetail(status: ExtractionRunStatus): string {
  if (status === "completed") return "Done";
  if (status === "running") return "Analyzing in the background — you can continue now";
  return "Finishes on its own after you continue";
}

function instructionsDetail(noClaudeMd: boolean, trackerCount: number): string {
  if (noClaudeMd) return "No CLAUDE.md found — korvane reads from your codebase instead";
  if (trackerCount > 0)
    return `CLAUDE.md and ops rules · ${trackerCount} connected ${trackerCount === 1 ? "tracker" : "trackers"} detected`;
  return "CLAUDE.md and ops rules";
}

export function setupState(input: SetupInput): SetupState {
  const { repoInfo, profile, design, opsRules, claudeReady, fallback, autoStarting, branch, pushReady } = input;
  const gitBranch = repoInfo?.gitBranch;
  const isRepo = typeof gitBranch === "string" && gitBranch !== "";
  const isOnline = typeof repoInfo?.gitRemoteUrl === "string" && repoInfo.gitRemoteUrl !== "";
  const trackerCount = connectedTrackers(repoInfo?.mcpServers).length;
  const ops = opsRules.status;
  const allNotStarted = profile.status === "not_started" && design.status === "not_started" && ops === "not_started";
  const opsFailed = ops === "failed";
  const noClaudeMd = repoInfo?.hasClaudeMd === false;
  const instructionsDone =
    finishedOrFailed(ops) ||
    noClaudeMd ||
    (ops === "not_started" && (profile.status !== "not_started" || design.status !== "not_started")) ||
    (allNotStarted && fallback);
  const readingInstructions = claudeReady && !instructionsDone;
  const folderMissing = claudeReady && !autoStarting && repoInfo?.hasKorvane !== true;
  const opsReason = (): FailureReason =>
    newerSignInFailure(profile, opsRules) ? "signin_unconfirmed" : failureReason(opsRules.error);
  const recovery: FailureReason | null = opsFailed ? opsReason() : folderMissing ? failureReason(profile.error) : null;
  const error = branchError(branch);
  const branchChosen = branch.branches.includes(branch.text.trim());
  const canContinue = claudeReady && repoInfo?.hasKorvane === true && instructionsDone && (!isRepo || branchChosen);
  const pushWarning = isOnline && !opsFailed && !readingInstructions && !pushReady;
  const failed = recovery !== null;

  let heading = "Setting up your project";
  if (failed) heading = "We could not finish setting up your project";
  else if (ops === "completed" && profile.status !== "running" && design.status !== "running")
    heading = "Your project is ready";

  const steps: SetupStep[] = [
    {
      id: "instructions",
      title: "Read your project instructions",
      state: noClaudeMd ? "completed" : ops === "not_started" && readingInstructions ? "running" : ops,
      detail: instructionsDetail(noClaudeMd, trackerCount),
      tag: noClaudeMd ? "Skipped" : "Required",
      required: !noClaudeMd,
    },
    {
      id: "profile",
      title: "Study your project profile",
      state: profile.status,
      detail: backgroundDetail(profile.status),
      tag: "Background",
      required: false,
    },
    {
      id: "design",
      title: "Learn your design system",
      state: design.status,
      detail: backgroundDetail(design.status),
      tag: "Background",
      required: false,
    },
  ];

  let continueLabel = "Continue to korvane";
  if (readingInstructions) continueLabel = "Reading your project";
  else if (opsFailed || pushWarning) continueLabel = "Continue anyway";

  let caption: SetupState["caption"] = null;
  if (readingInstructions)
    caption = { text: "Continue unlocks the moment your project instructions are read.", warning: false };
  else if (failed) caption = null;
  else if (pushWarning)
    caption = { text: "You can start, but korvane can't push finished work until this is fixed.", warning: true };
  else if (isOnline && input.completion !== null)
    caption = { text: onlineCaption(input.completion, input.branch.text.trim()), warning: false };

  return {
    isRepo,
    isOnline,
    trackerCount,
    allNotStarted,
    opsFailed,
    folderMissing,
    recovery,
    noClaudeMd,
    instructionsDone,
    readingInstructions,
    branchError: error,
    canContinue,
    pushWarning,
    heading,
    steps,
    continueLabel,
    continueVariant: failed ? "secondary" : "primary",
    caption,
  };
}

/** What an online project does with a finished task, in the completion mode it will be in. */
function onlineCaption(completion: CompletionMode, branch: string): string {
  if (completion === "pull_request")
    return "korvane pulls automatically and opens a pull request when a task finishes.";
  const base = branch === "" ? "your base branch" : branch;
  return `korvane pulls automatically and, when a task finishes, merges it into ${base} and pushes the merge.`;
}

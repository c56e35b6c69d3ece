// The setting-up view's rules as tables: when the instructions count as read, why a run failed,
// the base-branch error, and what the continue button says and allows.
import { describe, expect, it } from "vitest";
import type { RepoInfo } from "../../stores/appStore";
import { NOT_STARTED, type ExtractionRunStatus, type ExtractionStatus } from "../../stores/extractionStatusStores";
import {
  branchError,
  failureReason,
  NO_BRANCHES,
  preselectedBranch,
  SELECT_BRANCH,
  setupState,
  type SetupInput,
} from "./setupState";

const run = (status: ExtractionRunStatus, error: string | null = null): ExtractionStatus => ({
  ...NOT_STARTED,
  status,
  error,
});
const REPO: RepoInfo = {
  path: "/srv/shop",
  hasKorvane: true,
  gitBranch: "main",
  gitRemoteUrl: "git@host:shop.git",
  hasClaudeMd: true,
  mcpServers: [],
};

function input(overrides: Partial<SetupInput> & { repo?: Partial<RepoInfo> } = {}): SetupInput {
  const { repo, ...rest } = overrides;
  return {
    repoInfo: { ...REPO, ...repo },
    profile: run("running"),
    design: run("running"),
    opsRules: run("completed"),
    claudeReady: true,
    fallback: false,
    autoStarting: false,
    branch: { text: "main", branches: ["main", "develop"], loaded: true, blurred: false },
    pushReady: true,
    completion: "pull_request",
    ...rest,
  };
}

describe("the failure reason read from the operational-rules error", () => {
  it.each([
    ["signin_unconfirmed", "signin_unconfirmed"],
    ["signin_unconfirmed:timeout", "signin_unconfirmed"],
    ["Operational-rules extraction timed out", "timed_out"],
    ["Operational-rules extraction was interrupted", "interrupted"],
    ["Operational-rules extraction did not produce output", "no_output"],
    ["Operational-rules extraction timed out.", "unknown"],
    [" signin_unconfirmed", "unknown"],
    ["disk full", "unknown"],
    [null, "unknown"],
  ])("%j gives %s", (error, reason) => {
    expect(failureReason(error)).toBe(reason);
  });
});

describe("the base-branch error", () => {
  const branches = ["main", "develop", "release/2.0"];
  it.each([
    ["an exact branch", "develop", false, null],
    ["an exact branch with spaces around it, left", "  develop ", true, null],
    ["a partial name while editing", "dev", false, null],
    ["a partial name in another case while editing", "DEV", false, null],
    [
      "a partial name once the field was left",
      "dev",
      true,
      '"dev" is not a branch in this repo. Pick one from the list.',
    ],
    [
      "a name no branch contains, at once",
      "nope",
      false,
      '"nope" is not a branch in this repo. Pick one from the list.',
    ],
    ["the untrimmed text is quoted", " nope ", false, '" nope " is not a branch in this repo. Pick one from the list.'],
    ["an empty field while editing", "", false, null],
    ["an empty field once left", "   ", true, SELECT_BRANCH],
  ])("%s", (_case, text, blurred, expected) => {
    expect(branchError({ text, branches, loaded: true, blurred })).toBe(expected);
  });

  it("an empty loaded list is the error whatever the text, and a list still loading is none", () => {
    expect(branchError({ text: "main", branches: [], loaded: true, blurred: false })).toBe(NO_BRANCHES);
    expect(branchError({ text: "", branches: [], loaded: false, blurred: false })).toBeNull();
  });

  it.each([
    [["main", "develop"], "develop", "develop"],
    [["main", "develop"], "feature", "main"],
    [["main"], null, "main"],
    [[], "main", ""],
  ])("the preselected branch of %j with head %j is %j", (branchList, head, expected) => {
    expect(preselectedBranch(branchList, head)).toBe(expected);
  });
});

describe("when the project instructions count as read", () => {
  it.each([
    ["the instructions run completed", { opsRules: run("completed") }, true],
    ["the instructions run failed", { opsRules: run("failed") }, true],
    ["the instructions run still runs", { opsRules: run("running") }, false],
    [
      "no CLAUDE.md, nothing started",
      {
        repo: { hasClaudeMd: false },
        opsRules: run("not_started"),
        profile: run("not_started"),
        design: run("not_started"),
      },
      true,
    ],
    [
      "not started while the profile runs",
      { opsRules: run("not_started"), profile: run("running"), design: run("not_started") },
      true,
    ],
    [
      "not started while the design run ended",
      { opsRules: run("not_started"), profile: run("not_started"), design: run("failed") },
      true,
    ],
    [
      "nothing started yet",
      { opsRules: run("not_started"), profile: run("not_started"), design: run("not_started") },
      false,
    ],
    [
      "nothing started for the fallback time",
      { opsRules: run("not_started"), profile: run("not_started"), design: run("not_started"), fallback: true },
      true,
    ],
    ["a scan without the CLAUDE.md field", { repo: { hasClaudeMd: undefined }, opsRules: run("running") }, false],
  ] as const)("%s: %s", (_case, overrides, done) => {
    const state = setupState(input(overrides as Partial<SetupInput>));
    expect(state.instructionsDone).toBe(done);
    expect(state.readingInstructions).toBe(!done);
  });

  it("nothing is being read before Claude Code is ready", () => {
    expect(setupState(input({ claudeReady: false, opsRules: run("running") })).readingInstructions).toBe(false);
  });
});

describe("whether Continue can be pressed", () => {
  it.each([
    ["ready, read, a listed branch", {}, true],
    ["before Claude Code is ready", { claudeReady: false }, false],
    ["while the instructions are read", { opsRules: run("running") }, false],
    ["a failed instructions run", { opsRules: run("failed", "Operational-rules extraction timed out") }, true],
    ["a branch not in the list", { branch: { text: "mian", branches: ["main"], loaded: true, blurred: true } }, false],
    [
      "a listed branch with spaces around it",
      { branch: { text: " main ", branches: ["main"], loaded: true, blurred: true } },
      true,
    ],
    ["branches still loading", { branch: { text: "", branches: [], loaded: false, blurred: false } }, false],
    ["a repository without branches", { branch: { text: "", branches: [], loaded: true, blurred: false } }, false],
    [
      "a folder without git needs no branch",
      {
        repo: { gitBranch: null, gitRemoteUrl: null },
        branch: { text: "", branches: [], loaded: true, blurred: false },
      },
      true,
    ],
    ["the project folder does not exist", { repo: { hasKorvane: false } }, false],
    ["the project folder is being created", { repo: { hasKorvane: false }, autoStarting: true }, false],
  ] as const)("%s: %s", (_case, overrides, allowed) => {
    expect(setupState(input(overrides as Partial<SetupInput>)).canContinue).toBe(allowed);
  });
});

describe("the continue button's label, style and caption, and the recovery block", () => {
  const pull = "korvane pulls automatically and opens a pull request when a task finishes.";
  const push = "You can start, but korvane can't push finished work until this is fixed.";
  it.each([
    [
      "reading",
      { opsRules: run("running") },
      "Reading your project",
      "primary",
      "Continue unlocks the moment your project instructions are read.",
      null,
    ],
    ["read, with a remote", {}, "Continue to korvane", "primary", pull, null],
    ["read, without a remote", { repo: { gitRemoteUrl: null } }, "Continue to korvane", "primary", null, null],
    [
      "read, with a remote, merging finished tasks",
      { completion: "merge" },
      "Continue to korvane",
      "primary",
      "korvane pulls automatically and, when a task finishes, merges it into main and pushes the merge.",
      null,
    ],
    [
      "read, with a remote, merging, no branch chosen",
      { completion: "merge", branch: { text: " ", branches: ["main"], loaded: true, blurred: false } },
      "Continue to korvane",
      "primary",
      "korvane pulls automatically and, when a task finishes, merges it into your base branch and pushes the merge.",
      null,
    ],
    [
      "read, with a remote, the configuration not read",
      { completion: null },
      "Continue to korvane",
      "primary",
      null,
      null,
    ],
    ["push access needs attention", { pushReady: false }, "Continue anyway", "primary", push, null],
    [
      "push access needs attention without a remote counts not",
      { pushReady: false, repo: { gitRemoteUrl: null } },
      "Continue to korvane",
      "primary",
      null,
      null,
    ],
    [
      "push access needs attention while reading",
      { pushReady: false, opsRules: run("running") },
      "Reading your project",
      "primary",
      "Continue unlocks the moment your project instructions are read.",
      null,
    ],
    [
      "the instructions run failed",
      { opsRules: run("failed", "Operational-rules extraction was interrupted") },
      "Continue anyway",
      "secondary",
      null,
      "interrupted",
    ],
    [
      "failed, and push access needs attention",
      { opsRules: run("failed"), pushReady: false },
      "Continue anyway",
      "secondary",
      null,
      "unknown",
    ],
    [
      "the folder could not be created for the sign-in",
      { repo: { hasKorvane: false }, profile: run("failed", "signin_unconfirmed"), opsRules: run("not_started") },
      "Continue to korvane",
      "secondary",
      null,
      "signin_unconfirmed",
    ],
    [
      "the folder is still being created",
      {
        repo: { hasKorvane: false },
        autoStarting: true,
        opsRules: run("not_started"),
        profile: run("not_started"),
        design: run("not_started"),
      },
      "Reading your project",
      "primary",
      "Continue unlocks the moment your project instructions are read.",
      null,
    ],
  ] as const)("%s", (_case, overrides, label, variant, caption, recovery) => {
    const state = setupState(input(overrides as Partial<SetupInput>));
    expect([state.continueLabel, state.continueVariant, state.caption?.text ?? null, state.recovery]).toEqual([
      label,
      variant,
      caption,
      recovery,
    ]);
    expect(state.caption?.warning ?? false).toBe(caption === push);
  });

  const at = (status: ExtractionStatus, completedAt: string | null): ExtractionStatus => ({ ...status, completedAt });
  const timedOut = run("failed", "Operational-rules extraction timed out");
  it.each([
    [
      "a sign-in refusal after the instructions run failed names the sign-in",
      "2025-01-02T00:00:00Z",
      "2025-01-01T00:00:00Z",
      "signin_unconfirmed",
    ],
    [
      "a sign-in refusal against an instructions failure without a time names the sign-in",
      "2025-01-02T00:00:00Z",
      null,
      "signin_unconfirmed",
    ],
    [
      "an instructions failure after the sign-in refusal keeps its own reason",
      "2025-01-01T00:00:00Z",
      "2025-01-02T00:00:00Z",
      "timed_out",
    ],
    ["a sign-in refusal without a time is not taken as newer", null, "2025-01-01T00:00:00Z", "timed_out"],
  ] as const)("with the project folder present, %s", (_case, profileAt, opsAt, recovery) => {
    const state = setupState(
      input({ profile: at(run("failed", "signin_unconfirmed"), profileAt), opsRules: at(timedOut, opsAt) }),
    );
    expect(state.recovery).toBe(recovery);
  });

  it("a newer profile failure of another kind leaves the instructions run's reason", () => {
    const state = setupState(
      input({
        profile: at(run("failed", "All agent slots busy"), "2025-01-02T00:00:00Z"),
        opsRules: at(timedOut, "2025-01-01T00:00:00Z"),
      }),
    );
    expect(state.recovery).toBe("timed_out");
  });

  it("the push warning holds only for a finished probe that needs attention on a project with a remote, not failed, not reading", () => {
    expect(setupState(input({ pushReady: false })).pushWarning).toBe(true);
    expect(setupState(input({ pushReady: true })).pushWarning).toBe(false);
    expect(setupState(input({ pushReady: false, opsRules: run("failed") })).pushWarning).toBe(false);
  });
});

describe("the heading and the steps", () => {
  it.each([
    ["failed", { opsRules: run("failed") }, "We could not finish setting up your project"],
    [
      "read, background runs ended",
      { opsRules: run("completed"), profile: run("completed"), design: run("failed") },
      "Your project is ready",
    ],
    [
      "read, the profile still runs",
      { opsRules: run("completed"), profile: run("running"), design: run("completed") },
      "Setting up your project",
    ],
    [
      "skipped instructions are not a finished set-up",
      {
        repo: { hasClaudeMd: false },
        opsRules: run("not_started"),
        profile: run("completed"),
        design: run("completed"),
      },
      "Setting up your project",
    ],
  ] as const)("%s: %s", (_case, overrides, heading) => {
    expect(setupState(input(overrides as Partial<SetupInput>)).heading).toBe(heading);
  });

  it("lists the three steps with their states, details and tags", () => {
    const state = setupState(
      input({
        opsRules: run("not_started"),
        profile: run("running"),
        design: run("not_started"),
        repo: { mcpServers: ["linear-mcp", "Atlassian", "notes"] },
      }),
    );
    expect(state.steps.map((step) => [step.title, step.state, step.detail, step.tag])).toEqual([
      [
        "Read your project instructions",
        "not_started",
        "CLAUDE.md and ops rules · 2 connected trackers detected",
        "Required",
      ],
      ["Study your project profile", "running", "Analyzing in the background — you can continue now", "Background"],
      ["Learn your design system", "not_started", "Finishes on its own after you continue", "Background"],
    ]);
  });

  it.each([
    [
      "one tracker reads in the singular",
      { repo: { mcpServers: ["github"] } },
      "CLAUDE.md and ops rules · 1 connected tracker detected",
      "completed",
      "Required",
    ],
    ["no trackers", {}, "CLAUDE.md and ops rules", "completed", "Required"],
    [
      "no CLAUDE.md is a skipped, done step",
      { repo: { hasClaudeMd: false }, opsRules: run("not_started") },
      "No CLAUDE.md found — korvane reads from your codebase instead",
      "completed",
      "Skipped",
    ],
    [
      "instructions not started while being read show as running",
      { opsRules: run("not_started"), profile: run("not_started"), design: run("not_started") },
      "CLAUDE.md and ops rules",
      "running",
      "Required",
    ],
  ] as const)("the instructions step: %s", (_case, overrides, detail, stepState, tag) => {
    const [step] = setupState(input(overrides as Partial<SetupInput>)).steps;
    expect([step.detail, step.state, step.tag]).toEqual([detail, stepState, tag]);
  });

  it("a finished background run reads Done", () => {
    const [, profile, design] = setupState(input({ profile: run("completed"), design: run("failed") })).steps;
    expect([profile.detail, design.detail]).toEqual(["Done", "Finishes on its own after you continue"]);
  });
});

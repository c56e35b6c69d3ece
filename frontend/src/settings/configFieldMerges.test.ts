// Each save changes one field of the configuration it is given and keeps everything else as stored.
import { describe, expect, it } from "vitest";
import {
  setDefaultsField,
  setRunCommand,
  setTier,
  tierFlags,
  type ConfigChange,
  type ConfigRecord,
} from "./configFieldMerges";

const stored: ConfigRecord = {
  version: "1",
  theme: "dark",
  repo: { name: "shop", languages: ["ts"], frameworks: null, testRunner: "vitest", runCommand: "pnpm dev", ciCd: null },
  defaults: {
    mode: "autonomous",
    baseBranch: "main",
    autoPushEnabled: false,
    offlineOverride: true,
    completionMode: "merge",
    worktreeAssets: [".env"],
  },
  permissions: { tier1ReadInspections: true, tier2ScopedFilesystem: false, tier3WorkflowWrites: true },
  agents: { architect: { focusAreas: ["security"] } },
  user: { githubHandle: "ada" },
};

const without = (key: string): ConfigRecord => {
  const copy = { ...stored };
  delete copy[key];
  return copy;
};

describe("one-field changes", () => {
  it.each<[string, ConfigChange, ConfigRecord, string, unknown]>([
    [
      "the run command",
      setRunCommand("  npm start  "),
      stored,
      "repo",
      { ...(stored.repo as object), runCommand: "npm start" },
    ],
    [
      "an emptied run command is stored as none",
      setRunCommand("   "),
      stored,
      "repo",
      { ...(stored.repo as object), runCommand: null },
    ],
    [
      "the run command without a repo section starts from all six fields empty",
      setRunCommand("make run"),
      without("repo"),
      "repo",
      { name: null, languages: null, frameworks: null, testRunner: null, runCommand: "make run", ciCd: null },
    ],
    [
      "the base branch",
      setDefaultsField("baseBranch", "develop"),
      stored,
      "defaults",
      { ...(stored.defaults as object), baseBranch: "develop" },
    ],
    [
      "auto-push",
      setDefaultsField("autoPushEnabled", true),
      stored,
      "defaults",
      { ...(stored.defaults as object), autoPushEnabled: true },
    ],
    [
      "the completion mode",
      setDefaultsField("completionMode", "pull_request"),
      stored,
      "defaults",
      { ...(stored.defaults as object), completionMode: "pull_request" },
    ],
    [
      "the worktree assets",
      setDefaultsField("worktreeAssets", [".env", "secrets.json"]),
      stored,
      "defaults",
      { ...(stored.defaults as object), worktreeAssets: [".env", "secrets.json"] },
    ],
    [
      "a defaults field without a defaults section",
      setDefaultsField("autoPushEnabled", true),
      without("defaults"),
      "defaults",
      { mode: "human-in-the-loop", designTool: "pencil", autoPushEnabled: true },
    ],
    [
      "a tier, writing the other two as stored",
      setTier("tier3WorkflowWrites", false),
      stored,
      "permissions",
      { tier1ReadInspections: true, tier2ScopedFilesystem: false, tier3WorkflowWrites: false },
    ],
    [
      "a tier without a permissions section: the others count as enabled, all three written",
      setTier("tier1ReadInspections", false),
      without("permissions"),
      "permissions",
      { tier1ReadInspections: false, tier2ScopedFilesystem: true, tier3WorkflowWrites: true },
    ],
  ])("%s", (_case, change, config, section, expected) => {
    const before = structuredClone(config);
    const result = change(config);
    expect(result[section]).toEqual(expected);
    // Every other section is the stored one, untouched.
    const rest = (record: ConfigRecord) =>
      Object.fromEntries(Object.entries(record).filter(([key]) => key !== section));
    expect(rest(result)).toEqual(rest(before));
    expect(config).toEqual(before);
  });

  it("applies to whatever configuration it is given, not the one it was made beside", () => {
    const change = setDefaultsField("baseBranch", "develop");
    const meanwhile = {
      ...stored,
      defaults: { ...(stored.defaults as object), autoPushEnabled: true },
      repo: { ...(stored.repo as object), runCommand: "just run" },
    };
    expect(change(meanwhile)).toMatchObject({
      defaults: { baseBranch: "develop", autoPushEnabled: true },
      repo: { runCommand: "just run" },
    });
  });
});

describe("tier flags", () => {
  it.each<[string, ConfigRecord | null, [boolean, boolean, boolean]]>([
    ["no configuration", null, [true, true, true]],
    ["no permissions section", without("permissions"), [true, true, true]],
    ["a section missing one flag", { permissions: { tier2ScopedFilesystem: false } }, [true, false, true]],
    [
      "all off",
      { permissions: { tier1ReadInspections: false, tier2ScopedFilesystem: false, tier3WorkflowWrites: false } },
      [false, false, false],
    ],
  ])("%s", (_case, config, expected) => {
    const flags = tierFlags(config);
    expect([flags.tier1ReadInspections, flags.tier2ScopedFilesystem, flags.tier3WorkflowWrites]).toEqual(expected);
  });
});

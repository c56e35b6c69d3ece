// The one-field changes the settings overlay makes to the project configuration. Each change
// is applied to the configuration as stored at the moment of saving, so whatever else changed
// in the file meanwhile (an agent, a sync, another field's save) is kept as it stands.

export type ConfigRecord = Record<string, unknown>;

/** A change of one field, applied to whichever configuration it is given. */
export type ConfigChange = (config: ConfigRecord) => ConfigRecord;

export const TIER_KEYS = ["tier1ReadInspections", "tier2ScopedFilesystem", "tier3WorkflowWrites"] as const;
export type TierKey = (typeof TIER_KEYS)[number];
export type TierFlags = Record<TierKey, boolean>;

export type DefaultsField = "baseBranch" | "autoPushEnabled" | "completionMode" | "worktreeAssets";
export type RepoField = "name" | "languages" | "frameworks" | "testRunner" | "runCommand" | "ciCd";

/** What a new `defaults` section starts from when the configuration has none. */
export const NEW_DEFAULTS: Readonly<ConfigRecord> = Object.freeze({ mode: "human-in-the-loop", designTool: "pencil" });

/** What a new `repo` section starts from when the configuration has none. */
export const EMPTY_REPO: Readonly<Record<RepoField, null>> = Object.freeze({
  name: null,
  languages: null,
  frameworks: null,
  testRunner: null,
  runCommand: null,
  ciCd: null,
});

const isRecord = (value: unknown): value is ConfigRecord =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const sectionOf = (config: ConfigRecord | null | undefined, key: string): ConfigRecord | null => {
  const section = config?.[key];
  return isRecord(section) ? section : null;
};

/** The tiers as the configuration holds them: a missing section or flag counts as enabled. */
export function tierFlags(config: ConfigRecord | null | undefined): TierFlags {
  const permissions = sectionOf(config, "permissions");
  const flags = {} as TierFlags;
  for (const key of TIER_KEYS) flags[key] = permissions?.[key] !== false;
  return flags;
}

/** The run command shown, empty when there is none. */
export function runCommandOf(config: ConfigRecord | null | undefined): string {
  const value = sectionOf(config, "repo")?.runCommand;
  return typeof value === "string" ? value : "";
}

export function setDefaultsField(field: DefaultsField, value: unknown): ConfigChange {
  return (config) => ({ ...config, defaults: { ...(sectionOf(config, "defaults") ?? NEW_DEFAULTS), [field]: value } });
}

export function setRepoField(field: RepoField, value: unknown): ConfigChange {
  return (config) => ({ ...config, repo: { ...(sectionOf(config, "repo") ?? EMPTY_REPO), [field]: value } });
}

/** The run command as typed: trimmed, and an empty one stored as none. */
export function setRunCommand(text: string): ConfigChange {
  const trimmed = text.trim();
  return setRepoField("runCommand", trimmed === "" ? null : trimmed);
}

/** One tier switched; all three flags are written, the others as the configuration holds them. */
export function setTier(key: TierKey, enabled: boolean): ConfigChange {
  return (config) => ({
    ...config,
    permissions: { ...(sectionOf(config, "permissions") ?? {}), ...tierFlags(config), [key]: enabled },
  });
}

// How a finished task leaves the project once the set-up's Continue has saved its settings. Continue
// sets pull-request completion (auto-push off) in the configuration's `defaults` section and leaves
// a configuration without that section as it is; the back end then acts on its own reading of the
// missing keys, where only the exact text "pull_request" selects pull requests: merge completion.

export type CompletionMode = "merge" | "pull_request";

/** What Continue writes as `defaults.completionMode`, where the configuration has that section. */
export const SETUP_COMPLETION_MODE: CompletionMode = "pull_request";

/** The `defaults` section Continue writes its settings into, or null for a configuration without one. */
export function setupDefaults(config: unknown): Record<string, unknown> | null {
  if (!config || typeof config !== "object") return null;
  const defaults = (config as Record<string, unknown>).defaults;
  return defaults && typeof defaults === "object" && !Array.isArray(defaults)
    ? (defaults as Record<string, unknown>)
    : null;
}

/** The completion mode in effect after Continue, for the configuration as `read_config` answered it. */
export function completionAfterSetup(config: unknown): CompletionMode {
  return setupDefaults(config) !== null ? SETUP_COMPLETION_MODE : "merge";
}

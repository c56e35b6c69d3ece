// The speed panel's remembered range and contributor mode; unreadable or
// malformed values give the defaults, and storage failures are ignored.
import { readSetting, writeSetting } from "../storage/localSettings";
import type { ContributorMode, RangePreset, SpeedRange } from "./speedStats";

export const RANGE_KEY = "korvane.speed.range";
export const CONTRIBUTOR_KEY = "korvane.speed.contributorFilter";

export const DEFAULT_RANGE: SpeedRange = { kind: "preset", value: "30d" };
const PRESETS: readonly RangePreset[] = ["7d", "30d", "90d", "all"];

export function parseStoredRange(text: string | null): SpeedRange {
  if (text === null) return DEFAULT_RANGE;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return DEFAULT_RANGE;
  }
  if (typeof value !== "object" || value === null) return DEFAULT_RANGE;
  const stored = value as Record<string, unknown>;
  if (stored.kind === "preset" && PRESETS.includes(stored.value as RangePreset))
    return { kind: "preset", value: stored.value as RangePreset };
  if (stored.kind === "custom" && typeof stored.from === "string" && typeof stored.to === "string")
    return { kind: "custom", from: stored.from, to: stored.to };
  return DEFAULT_RANGE;
}

export const readRange = (): SpeedRange => parseStoredRange(readSetting(RANGE_KEY));
export const writeRange = (range: SpeedRange): void => writeSetting(RANGE_KEY, JSON.stringify(range));

export const readContributorMode = (): ContributorMode => (readSetting(CONTRIBUTOR_KEY) === "me" ? "me" : "everyone");
export const writeContributorMode = (mode: ContributorMode): void => writeSetting(CONTRIBUTOR_KEY, mode);

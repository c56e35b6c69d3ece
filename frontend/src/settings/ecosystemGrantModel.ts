// What the ecosystem grant's audit pane shows: the allow list of the enabled tiers, the deny
// list, and how a filter narrows both.
import { TIER_KEYS, type TierFlags, type TierKey } from "./configFieldMerges";

export type TierRules = Record<TierKey | "deny", string[]>;

/** The filter field appears only when the two lists together hold more than this. */
export const FILTER_THRESHOLD = 30;

export const TIER_DESCRIPTIONS: readonly { key: TierKey; label: string; description: string }[] = [
  {
    key: "tier1ReadInspections",
    label: "Read-only inspections",
    description: "git status, log, diff, show, rev-parse, plus ls, cat, head, tail",
  },
  {
    key: "tier2ScopedFilesystem",
    label: "Scoped filesystem",
    description: "Read and edit files under .korvane/ and .korvane-worktrees/",
  },
  {
    key: "tier3WorkflowWrites",
    label: "Workflow writes",
    description: "git add, commit, push, fetch, checkout, worktree add / list / move",
  },
];

const textList = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];

/** The rule lists as the back end answers them, a missing or odd list read as empty. */
export function toTierRules(raw: unknown): TierRules {
  const record = (raw && typeof raw === "object" ? raw : {}) as Record<string, unknown>;
  return {
    tier1ReadInspections: textList(record.tier1ReadInspections),
    tier2ScopedFilesystem: textList(record.tier2ScopedFilesystem),
    tier3WorkflowWrites: textList(record.tier3WorkflowWrites),
    deny: textList(record.deny),
  };
}

export interface RuleGroup {
  header: string;
  rules: string[];
  /** Shown in place of the rules. */
  emptyText: string | null;
}

export interface GrantView {
  allowCount: number;
  denyCount: number;
  noTierEnabled: boolean;
  showFilter: boolean;
  filterPlaceholder: string;
  /** "No rules match ..." when a filter matched nothing at all. */
  noMatchText: string | null;
  allow: RuleGroup | null;
  deny: RuleGroup | null;
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export function grantView(rules: TierRules | null, tiers: TierFlags, filterText: string): GrantView {
  const allowRules = rules ? TIER_KEYS.filter((key) => tiers[key]).flatMap((key) => rules[key]) : [];
  const denyRules = rules?.deny ?? [];
  const noTierEnabled = TIER_KEYS.every((key) => !tiers[key]);
  const showFilter = allowRules.length + denyRules.length > FILTER_THRESHOLD;
  // A filter left typed while the lists shrank below the threshold no longer applies.
  const filter = showFilter ? filterText.trim().toLowerCase() : "";
  const filtering = filter !== "";
  const matches = (rule: string) => rule.toLowerCase().includes(filter);
  const allowShown = filtering ? allowRules.filter(matches) : allowRules;
  const denyShown = filtering ? denyRules.filter(matches) : denyRules;
  const base = {
    allowCount: allowRules.length,
    denyCount: denyRules.length,
    noTierEnabled,
    showFilter,
    filterPlaceholder: `Filter rules (${allowRules.length} allow · ${denyRules.length} deny)`,
  };
  if (filtering && allowShown.length === 0 && denyShown.length === 0) {
    return { ...base, noMatchText: `No rules match "${filter}"`, allow: null, deny: null };
  }
  let allow: RuleGroup | null = null;
  if (noTierEnabled) {
    allow = {
      header: "ALLOW · 0 rules · all tiers disabled",
      rules: [],
      emptyText: filtering ? null : "(no rules — all tiers disabled)",
    };
  } else if (!filtering || allowShown.length > 0) {
    const header = filtering
      ? `ALLOW · ${plural(allowShown.length, "match", "matches")}`
      : `ALLOW · ${plural(allowShown.length, "rule active", "rules active")}`;
    allow = { header, rules: allowShown, emptyText: null };
  }
  let deny: RuleGroup | null = null;
  if (!filtering || denyShown.length > 0) {
    const header = filtering
      ? `DENY · ${plural(denyShown.length, "match", "matches")}`
      : `DENY · ${denyShown.length} rules · always on`;
    deny = { header, rules: denyShown, emptyText: null };
  }
  return { ...base, noMatchText: null, allow, deny };
}

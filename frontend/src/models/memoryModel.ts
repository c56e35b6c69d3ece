// The project memory as the memory view reads it: the records, the fixed
// category and file lists, and the rules for filtering, sorting, health bars,
// helpfulness and ages.

export interface MemoryEntry {
  id: string;
  file: string;
  category: string;
  categoryLabel: string;
  summary: string;
  content: string;
  importance: number;
  sourceTaskId: string;
  createdAt: string;
  updatedAt: string;
  lastUsedAt?: string | null;
  useCount: number;
  archived: boolean;
  supersedes?: string | null;
  supersededBy?: string | null;
  helpfulCount?: number;
  noiseCount?: number;
  misleadingCount?: number;
}

export interface HealthCategory {
  file: string;
  countActive: number;
  softTarget: number;
  [field: string]: unknown;
}

export interface LastConsolidation {
  timestamp: string;
  entriesCreated: number;
  entriesUpdated: number;
  entriesArchived: number;
}

/** A line of the memory's files that no entry could be read from. */
export interface SetAsideLine {
  file: string;
  line: number;
  text: string;
}

export interface MemoryHealth {
  categories: HealthCategory[];
  lastConsolidation?: LastConsolidation | null;
  setAsideLines?: SetAsideLine[];
  [field: string]: unknown;
}

export interface UsageRecord {
  entryId: string;
  taskId: string;
  stage: string;
  timestamp: string;
}

export interface ConsolidationFailure {
  id: string;
  taskId?: string;
  error?: string;
  timestamp?: string;
  retried?: boolean;
  [field: string]: unknown;
}

export interface PendingExternalEdit {
  file: string;
  [field: string]: unknown;
}

export const MEMORY_CATEGORIES: readonly { value: string; label: string }[] = [
  { value: "tech-stack", label: "Tech Stack" },
  { value: "convention", label: "Conventions" },
  { value: "pattern", label: "Patterns" },
  { value: "preference", label: "Preferences" },
  { value: "correction", label: "Corrections" },
  { value: "decision", label: "Decisions" },
  { value: "workflow", label: "Workflows" },
  { value: "mistake", label: "Mistakes" },
  { value: "anti-pattern", label: "Anti-Patterns" },
];

export const MEMORY_FILES: readonly { file: string; label: string }[] = [
  { file: "project-facts.md", label: "Project facts" },
  { file: "builder-preferences.md", label: "Preferences" },
  { file: "decisions.md", label: "Decisions" },
  { file: "workflows.md", label: "Workflows" },
  { file: "mistakes.md", label: "Mistakes" },
];

export const RECENT_READS_LIMIT = 20;

// ---- Feedback ----

export const feedbackTotal = (entry: MemoryEntry): number =>
  (entry.helpfulCount ?? 0) + (entry.noiseCount ?? 0) + (entry.misleadingCount ?? 0);
export const hasFeedback = (entry: MemoryEntry): boolean => feedbackTotal(entry) > 0;
export const helpfulRatio = (entry: MemoryEntry): number =>
  hasFeedback(entry) ? (entry.helpfulCount ?? 0) / feedbackTotal(entry) : 0;

/** The mean helpful ratio of the live entries with feedback, as a whole percentage; null when none has any. */
export function averageHelpfulRate(entries: readonly MemoryEntry[]): number | null {
  const rated = entries.filter((entry) => !entry.archived && hasFeedback(entry));
  if (rated.length === 0) return null;
  return Math.round((rated.reduce((sum, entry) => sum + helpfulRatio(entry), 0) / rated.length) * 100);
}

// ---- Health ----

export interface HealthBar {
  file: string;
  label: string;
  countActive: number;
  softTarget: number;
  fillPercent: number;
}

/** One bar per memory file of the fixed list that the health names, its categories summed. */
export function healthBars(health: MemoryHealth | null): HealthBar[] {
  const sums = new Map<string, { countActive: number; softTarget: number }>();
  for (const category of health?.categories ?? []) {
    const sum = sums.get(category.file) ?? { countActive: 0, softTarget: 0 };
    sum.countActive += Number(category.countActive) || 0;
    sum.softTarget += Number(category.softTarget) || 0;
    sums.set(category.file, sum);
  }
  return MEMORY_FILES.filter(({ file }) => sums.has(file)).map(({ file, label }) => {
    const { countActive, softTarget } = sums.get(file)!;
    const fillPercent = softTarget > 0 ? Math.min(100, Math.round((countActive / softTarget) * 100)) : 0;
    return { file, label, countActive, softTarget, fillPercent };
  });
}

// ---- Filters and order ----

export interface EntryFilter {
  search: string;
  minImportance: number;
}

export function passesFilter(entry: MemoryEntry, filter: EntryFilter): boolean {
  if (!(entry.importance >= filter.minImportance)) return false;
  const needle = filter.search.trim().toLowerCase();
  if (needle === "") return true;
  return `${entry.summary ?? ""} ${entry.content ?? ""}`.toLowerCase().includes(needle);
}

export const filterEntries = (entries: readonly MemoryEntry[], filter: EntryFilter): MemoryEntry[] =>
  entries.filter((entry) => passesFilter(entry, filter));

/** Entries per category of the fixed list, plus the total under "all". */
export function categoryCounts(entries: readonly MemoryEntry[]): Record<string, number> {
  const counts: Record<string, number> = { all: entries.length };
  for (const entry of entries) counts[entry.category] = (counts[entry.category] ?? 0) + 1;
  return counts;
}

export type SortOrder = "importance" | "recency" | "created" | "helpfulness";

export const SORT_ORDERS: readonly { value: SortOrder; label: string }[] = [
  { value: "importance", label: "Importance" },
  { value: "recency", label: "Recently used" },
  { value: "created", label: "Newest first" },
  { value: "helpfulness", label: "Most helpful" },
];

const compareText = (a: string, b: string): number => (a < b ? -1 : a > b ? 1 : 0);

const SORT_KEYS: Record<SortOrder, (a: MemoryEntry, b: MemoryEntry) => number> = {
  importance: (a, b) => b.importance - a.importance,
  recency: (a, b) => compareText(b.lastUsedAt ?? "", a.lastUsedAt ?? ""),
  created: (a, b) => compareText(b.createdAt ?? "", a.createdAt ?? ""),
  helpfulness: (a, b) => helpfulRatio(b) - helpfulRatio(a),
};

/** Descending by the order's key; ties newest `createdAt` first. */
export function sortEntries(entries: readonly MemoryEntry[], order: SortOrder): MemoryEntry[] {
  const byKey = SORT_KEYS[order];
  return [...entries].sort((a, b) => byKey(a, b) || compareText(b.createdAt ?? "", a.createdAt ?? ""));
}

// ---- Ages ----

/** "just now", "5m", "3h", "2d", "4mo", "1y"; null for a time that does not parse. */
export function ageText(time: string | null | undefined, now: number = Date.now()): string | null {
  if (!time) return null;
  const at = Date.parse(time);
  if (Number.isNaN(at)) return null;
  const seconds = Math.max(0, (now - at) / 1000);
  if (seconds < 60) return "just now";
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h`;
  const days = Math.floor(hours / 24);
  if (days < 30) return `${days}d`;
  const months = Math.floor(days / 30);
  if (months < 12) return `${months}mo`;
  return `${Math.floor(months / 12)}y`;
}

/** A task id as a chip shows it: without a leading "task-", cut to 12 characters with "…". */
export function shortTaskId(taskId: string): string {
  const bare = taskId.startsWith("task-") ? taskId.slice("task-".length) : taskId;
  return bare.length > 12 ? `${bare.slice(0, 12)}…` : bare;
}

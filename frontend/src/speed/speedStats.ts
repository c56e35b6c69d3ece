// Delivery statistics from the completed task summaries, all in local time:
// task sizes, range windows, the contributor filter, weeks, the snapshot with
// its distributions and delta, chart buckets, and the texts the panel shows.
import type { TaskSummary } from "../tasks/types";

export const SIZE_BUCKETS = ["XS", "S", "M", "L", "XL"] as const;
export type SizeBucket = (typeof SIZE_BUCKETS)[number];
export const BUCKET_POINTS: Record<SizeBucket, number> = { XS: 1, S: 2, M: 3, L: 5, XL: 8 };

export const TASK_TYPES = ["task", "bug", "improvement"] as const;
export type TaskType = (typeof TASK_TYPES)[number];
export const TYPE_SHORT_LABELS: Record<TaskType, string> = { task: "task", bug: "bug", improvement: "imp" };

export type RangePreset = "7d" | "30d" | "90d" | "all";
export type SpeedRange = { kind: "preset"; value: RangePreset } | { kind: "custom"; from: string; to: string };
export type ContributorMode = "everyone" | "me";
export type Granularity = "day" | "week" | "month" | "quarter";

const HOUR_MS = 3_600_000;
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

export const taskType = (task: Pick<TaskSummary, "type">): TaskType =>
  (TASK_TYPES as readonly string[]).includes(task.type) ? (task.type as TaskType) : "task";

// ---- Local dates ----

const pad = (n: number) => String(n).padStart(2, "0");
export const localDateKey = (date: Date): string =>
  `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;

/** A "YYYY-MM-DD" text as that local day's midnight; null for an empty or malformed date. */
export function parseLocalDate(text: string | null | undefined): Date | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec((text ?? "").trim());
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const date = new Date(year, month - 1, day);
  if (date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day) return null;
  return date;
}

/** The Monday that starts the local calendar week of `date` (a Sunday belongs to the Monday six days earlier). */
export function mondayOf(date: Date): Date {
  const offset = (date.getDay() + 6) % 7;
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() - offset);
}

const endOfDay = (date: Date) => new Date(date.getFullYear(), date.getMonth(), date.getDate(), 23, 59, 59, 999);
const parseTime = (text: string | undefined | null): number => (text ? Date.parse(text) : Number.NaN);

/** "May 4": three-letter month and the day without a leading zero. */
export const dayLabel = (date: Date): string => `${MONTHS[date.getMonth()]} ${date.getDate()}`;

// ---- Size ----

export interface TaskSize {
  bucket: SizeBucket;
  points: number;
}

/** Hours from creation to completion; 0 when either time does not parse or the end is not later. */
export function taskHours(task: Pick<TaskSummary, "createdAt" | "updatedAt">): number {
  const start = parseTime(task.createdAt);
  const end = parseTime(task.updatedAt);
  if (Number.isNaN(start) || Number.isNaN(end) || end <= start) return 0;
  return (end - start) / HOUR_MS;
}

/** The size the application recorded, else an estimate from the phases and the time taken. */
export function taskSize(
  task: Pick<TaskSummary, "sizePoints" | "sizeBucket" | "totalPhases" | "createdAt" | "updatedAt">,
): TaskSize {
  if (
    typeof task.sizePoints === "number" &&
    Number.isFinite(task.sizePoints) &&
    (SIZE_BUCKETS as readonly string[]).includes(task.sizeBucket ?? "")
  ) {
    return { bucket: task.sizeBucket as SizeBucket, points: task.sizePoints };
  }
  const hours = taskHours(task);
  let score = typeof task.totalPhases === "number" && Number.isFinite(task.totalPhases) ? task.totalPhases : 0;
  if (hours < 2) score -= 1;
  else if (hours < 12) score += 0;
  else if (hours < 36) score += 1;
  else if (hours < 96) score += 2;
  else score += 3;
  score -= 1;
  const bucket: SizeBucket = score <= 1 ? "XS" : score <= 3 ? "S" : score <= 5 ? "M" : score <= 7 ? "L" : "XL";
  return { bucket, points: BUCKET_POINTS[bucket] };
}

// ---- Range windows ----

export interface TimeWindow {
  from: number | null;
  to: number | null;
}

const PRESET_DAYS: Record<Exclude<RangePreset, "all">, number> = { "7d": 7, "30d": 30, "90d": 90 };

export function rangeWindow(range: SpeedRange, now: Date = new Date()): TimeWindow {
  if (range.kind === "preset") {
    if (range.value === "all") return { from: null, to: null };
    const days = PRESET_DAYS[range.value];
    const from = new Date(now.getFullYear(), now.getMonth(), now.getDate() - (days - 1));
    return { from: from.getTime(), to: endOfDay(now).getTime() };
  }
  let from = parseLocalDate(range.from);
  let to = parseLocalDate(range.to);
  if (from && to && to < from) [from, to] = [to, from];
  return { from: from ? from.getTime() : null, to: to ? endOfDay(to).getTime() : null };
}

export const insideWindow = (time: number, window: TimeWindow): boolean =>
  (window.from === null || time >= window.from) && (window.to === null || time <= window.to);

// ---- Contributor filter ----

const handleOf = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);

export function filterByContributor(
  tasks: readonly TaskSummary[],
  mode: ContributorMode,
  handle: string | null,
): TaskSummary[] {
  if (mode === "everyone") return [...tasks];
  return tasks.filter((task) => {
    const creator = handleOf(task.createdBy);
    const assignee = handleOf(task.assignee);
    if (creator === null && assignee === null) return true;
    return handle !== null && (creator === handle || assignee === handle);
  });
}

// ---- Weeks ----

export interface SpeedWeek {
  weekStart: string;
  taskCount: number;
  pointsTotal: number;
  sizeMix: Record<SizeBucket, number>;
  typeMix: Record<TaskType, number>;
  activeDays: number;
  tasks: TaskSummary[];
}

const emptySizeMix = (): Record<SizeBucket, number> => ({ XS: 0, S: 0, M: 0, L: 0, XL: 0 });
const emptyTypeMix = (): Record<TaskType, number> => ({ task: 0, bug: 0, improvement: 0 });
const newestFirst = (a: TaskSummary, b: TaskSummary) => parseTime(b.updatedAt) - parseTime(a.updatedAt);

/** The completed tasks in the window, grouped by the Monday of their completion week, oldest week first. */
export function buildWeeks(tasks: readonly TaskSummary[], window: TimeWindow): SpeedWeek[] {
  const weeks = new Map<string, SpeedWeek & { days: Set<string> }>();
  for (const task of tasks) {
    if (task.status !== "completed") continue;
    const time = parseTime(task.updatedAt);
    if (Number.isNaN(time)) {
      console.warn(`speed: task ${task.id} has unparseable updatedAt; skipping`);
      continue;
    }
    if (!insideWindow(time, window)) continue;
    const date = new Date(time);
    const key = localDateKey(mondayOf(date));
    let week = weeks.get(key);
    if (!week) {
      week = {
        weekStart: key,
        taskCount: 0,
        pointsTotal: 0,
        sizeMix: emptySizeMix(),
        typeMix: emptyTypeMix(),
        activeDays: 0,
        tasks: [],
        days: new Set(),
      };
      weeks.set(key, week);
    }
    const size = taskSize(task);
    week.taskCount += 1;
    week.pointsTotal += size.points;
    week.sizeMix[size.bucket] += 1;
    week.typeMix[taskType(task)] += 1;
    week.days.add(localDateKey(date));
    week.tasks.push(task);
  }
  return [...weeks.values()]
    .sort((a, b) => (a.weekStart < b.weekStart ? -1 : 1))
    .map(({ days, ...week }) => ({ ...week, activeDays: days.size, tasks: week.tasks.sort(newestFirst) }));
}

// ---- Snapshot ----

export interface Distribution {
  tasks: number;
  points: number;
  share: number;
}

export interface SpeedSnapshot {
  weeks: SpeedWeek[];
  totalPoints: number;
  totalTasks: number;
  avgPointsPerWeek: number;
  totalActiveDays: number;
  avgPointsPerActiveDay: number;
  peak: SpeedWeek | null;
  sizeDistribution: Record<SizeBucket, Distribution>;
  typeDistribution: Record<TaskType, Distribution>;
  delta: { delta: number; percent: number } | null;
  filteredTasks: TaskSummary[];
  empty: boolean;
}

export interface SnapshotInput {
  tasks: readonly TaskSummary[];
  range: SpeedRange;
  mode: ContributorMode;
  handle: string | null;
  now?: Date;
}

const MIN_DELTA_ACTIVE_DAYS = 3;

function summarise(weeks: SpeedWeek[]): Omit<SpeedSnapshot, "delta"> {
  const totalPoints = weeks.reduce((sum, week) => sum + week.pointsTotal, 0);
  const totalTasks = weeks.reduce((sum, week) => sum + week.taskCount, 0);
  // Weeks never share a date, so their active days add up to the distinct dates.
  const totalActiveDays = weeks.reduce((sum, week) => sum + week.activeDays, 0);
  let peak: SpeedWeek | null = null;
  for (const week of weeks) if (peak === null || week.pointsTotal > peak.pointsTotal) peak = week;

  const sizeDistribution = {} as Record<SizeBucket, Distribution>;
  for (const bucket of SIZE_BUCKETS) {
    const count = weeks.reduce((sum, week) => sum + week.sizeMix[bucket], 0);
    const points = count * BUCKET_POINTS[bucket];
    sizeDistribution[bucket] = { tasks: count, points, share: totalPoints > 0 ? points / totalPoints : 0 };
  }

  const typeDistribution = {} as Record<TaskType, Distribution>;
  for (const type of TASK_TYPES) typeDistribution[type] = { tasks: 0, points: 0, share: 0 };
  for (const week of weeks) {
    for (const type of TASK_TYPES) {
      const count = week.typeMix[type];
      typeDistribution[type].tasks += count;
      if (week.taskCount > 0) typeDistribution[type].points += (week.pointsTotal * count) / week.taskCount;
    }
  }
  const typePoints = TASK_TYPES.reduce((sum, type) => sum + typeDistribution[type].points, 0);
  for (const type of TASK_TYPES)
    typeDistribution[type].share = typePoints > 0 ? typeDistribution[type].points / typePoints : 0;

  return {
    weeks,
    totalPoints,
    totalTasks,
    avgPointsPerWeek: weeks.length > 0 ? totalPoints / weeks.length : 0,
    totalActiveDays,
    avgPointsPerActiveDay: totalActiveDays > 0 ? totalPoints / totalActiveDays : 0,
    peak,
    sizeDistribution,
    typeDistribution,
    filteredTasks: weeks.flatMap((week) => week.tasks).sort(newestFirst),
    empty: totalTasks === 0,
  };
}

/** The previous window of the same length, ending 1 ms before this one starts, as whole local days. */
export function previousRange(window: TimeWindow): SpeedRange | null {
  if (window.from === null || window.to === null) return null;
  const length = window.to - window.from;
  const previousTo = window.from - 1;
  const previousFrom = previousTo - length;
  return { kind: "custom", from: localDateKey(new Date(previousFrom)), to: localDateKey(new Date(previousTo)) };
}

export function speedSnapshot({ tasks, range, mode, handle, now = new Date() }: SnapshotInput): SpeedSnapshot {
  const mine = filterByContributor(tasks, mode, handle);
  const window = rangeWindow(range, now);
  const current = summarise(buildWeeks(mine, window));
  let delta: SpeedSnapshot["delta"] = null;
  const previous = previousRange(window);
  if (previous && current.totalActiveDays >= MIN_DELTA_ACTIVE_DAYS) {
    const before = summarise(buildWeeks(mine, rangeWindow(previous, now))).totalPoints;
    if (before > 0)
      delta = { delta: current.totalPoints - before, percent: ((current.totalPoints - before) / before) * 100 };
  }
  return { ...current, delta };
}

// ---- Chart buckets ----

export interface ChartBucket {
  key: string;
  label: string;
  title: string;
  points: number;
  tasks: number;
  activeDays: number;
}

export function weekLabel(weekStart: string): string {
  const date = parseLocalDate(weekStart);
  return date ? dayLabel(date) : weekStart;
}

function regroupKey(date: Date, granularity: Exclude<Granularity, "week">): string {
  if (granularity === "day") return localDateKey(date);
  if (granularity === "month") return `${date.getFullYear()}-${pad(date.getMonth() + 1)}`;
  return `${date.getFullYear()}-Q${Math.floor(date.getMonth() / 3) + 1}`;
}

function regroupLabel(key: string, granularity: Exclude<Granularity, "week">): string {
  if (granularity === "day") return weekLabel(key);
  if (granularity === "month") {
    const [year, month] = key.split("-");
    return `${MONTHS[Number(month) - 1]} ${year.slice(-2)}`;
  }
  const [year, quarter] = key.split("-");
  return `${year} ${quarter}`;
}

export function chartBuckets(weeks: readonly SpeedWeek[], granularity: Granularity = "week"): ChartBucket[] {
  if (granularity === "week") {
    return weeks.map((week) => {
      const label = weekLabel(week.weekStart);
      return {
        key: week.weekStart,
        label,
        title: `Week of ${label}`,
        points: week.pointsTotal,
        tasks: week.taskCount,
        activeDays: week.activeDays,
      };
    });
  }
  const groups = new Map<string, { points: number; tasks: number; days: Set<string> }>();
  for (const task of weeks.flatMap((week) => week.tasks)) {
    const date = new Date(parseTime(task.updatedAt));
    const key = regroupKey(date, granularity);
    const group = groups.get(key) ?? { points: 0, tasks: 0, days: new Set<string>() };
    group.points += taskSize(task).points;
    group.tasks += 1;
    group.days.add(localDateKey(date));
    groups.set(key, group);
  }
  return [...groups.entries()]
    .sort(([a], [b]) => (a < b ? -1 : 1))
    .map(([key, group]) => {
      const label = regroupLabel(key, granularity);
      return { key, label, title: label, points: group.points, tasks: group.tasks, activeDays: group.days.size };
    });
}

// ---- Texts ----

/** "+25% vs prev" or "-10% vs prev". */
export function deltaText(delta: { delta: number; percent: number }): string {
  const rounded = Math.round(delta.percent);
  return `${delta.delta >= 0 ? "+" : ""}${Object.is(rounded, -0) ? 0 : rounded}% vs prev`;
}

export const deltaLabel = (delta: { delta: number; percent: number }): string =>
  `prior period delta ${deltaText(delta).replace(/ vs prev$/, "")}`;

/** "—", "45m", "3.5h", "14h", "2.5d", "1.2w", "2.3mo", "14mo". */
export function durationText(hours: number): string {
  if (!(hours > 0)) return "—";
  if (hours < 1) return `${Math.max(1, Math.floor(hours * 60))}m`;
  if (hours < 24) return hours < 10 ? `${hours.toFixed(1)}h` : `${Math.round(hours)}h`;
  if (hours < 7 * 24) return `${(hours / 24).toFixed(1)}d`;
  if (hours < 5 * 7 * 24) return `${(hours / (7 * 24)).toFixed(1)}w`;
  const months = hours / (30 * 24);
  return months < 10 ? `${months.toFixed(1)}mo` : `${Math.round(months)}mo`;
}

export function rangeCaption(range: SpeedRange): string {
  if (range.kind === "custom") return `${range.from} → ${range.to}`;
  return { "7d": "last 7 days", "30d": "last 30 days", "90d": "last 90 days", all: "all time" }[range.value];
}

export const todayKey = (now: Date = new Date()): string => localDateKey(now);

// Where findings and runs fall on the map of areas and lenses: path containment, the state and
// freshness of a cell, the figures of the health strip and the roll-up of a matrix row.
import { worstSeverity, type Area, type CoverageCell, type Finding, type Review, type Severity, type Taxonomy } from "../../models/reviewModel";

/** A review older than this many days is going stale. */
export const STALE_DAYS = 30;
const DAY_MS = 86_400_000;

/** Trimmed, with forward slashes and without one trailing slash. */
export function normalisePath(path: string): string {
  const slashed = path.trim().replaceAll("\\", "/");
  return slashed.endsWith("/") ? slashed.slice(0, -1) : slashed;
}

const holdsEverything = (path: string) => path === "" || path === ".";

/** Whether the file lies under the folder or file `path` (both normalised first). */
function pathHolds(path: string, file: string): boolean {
  return holdsEverything(path) || path === file || file.startsWith(`${path}/`);
}

export function fileInArea(file: string, area: Pick<Area, "paths">): boolean {
  const normalised = normalisePath(file);
  return area.paths.some((path) => pathHolds(normalisePath(path), normalised));
}

/** Whether either path holds the other. */
export function pathsOverlap(a: string, b: string): boolean {
  const left = normalisePath(a);
  const right = normalisePath(b);
  if (holdsEverything(left) || holdsEverything(right)) return true;
  return pathHolds(left, right) || pathHolds(right, left);
}

export const isExcluded = (area: Area, lens: string): boolean => (area.excludedLenses ?? []).includes(lens);

export const activeAreas = (taxonomy: Taxonomy | null | undefined): Area[] => (taxonomy?.areas ?? []).filter((area) => area.status === "active");

/** The taxonomy lenses that review the area. */
export const applicableLenses = (taxonomy: Taxonomy, area: Area): string[] => taxonomy.lenses.filter((lens) => !isExcluded(area, lens));

export const cellKey = (lens: string, areaKey: string): string => `${lens}::${areaKey}`;

export function coverageCellFor(cells: readonly CoverageCell[], lens: string, areaKey: string): CoverageCell | undefined {
  return cells.find((cell) => cell.lens === lens && cell.area === areaKey);
}

export const findingInCell = (finding: Finding, lens: string, area: Area): boolean => finding.lens === lens && fileInArea(finding.locator.file, area);

export const findingsOfCell = (findings: readonly Finding[], lens: string, area: Area): Finding[] => findings.filter((finding) => findingInCell(finding, lens, area));

/** Whether the run looked at the cell: its own cell, or paths that meet the area under that lens. */
export function runCoversCell(run: Review, lens: string, area: Area): boolean {
  const scope = run.scope;
  if (scope.kind === "cell") return scope.lens === lens && scope.area === area.key;
  if (scope.kind === "paths") return run.lenses.includes(lens) && scope.paths.some((path) => area.paths.some((own) => pathsOverlap(path, own)));
  return false;
}

/** Completed runs of exactly this cell; runs of wider scopes do not deepen it. */
export function reviewDepth(runs: readonly Review[], lens: string, areaKey: string): number {
  return runs.filter((run) => run.status === "completed" && run.scope.kind === "cell" && run.scope.lens === lens && run.scope.area === areaKey).length;
}

export type CellState =
  | { kind: "not-applicable" }
  | { kind: "severity"; worst: Severity; open: number }
  | { kind: "clear" }
  | { kind: "never-covered" };

/** The state of (lens, area) from the findings that belong to the cell and whether it was reviewed. */
export function cellState(lens: string, area: Area, cellFindings: readonly Finding[], reviewed: boolean): CellState {
  if (isExcluded(area, lens)) return { kind: "not-applicable" };
  const open = cellFindings.filter((finding) => finding.status === "open");
  const worst = worstSeverity(open);
  if (worst !== null) return { kind: "severity", worst, open: open.length };
  if (reviewed) return { kind: "clear" };
  return { kind: "never-covered" };
}

export interface CellReview {
  reviewed: boolean;
  /** The newest readable review time; null when none was recorded or none can be read. */
  at: string | null;
}

/**
 * Whether and when (lens, area) was reviewed: its coverage record, or a completed run that recorded
 * one of the cell's findings. A run's lens that reported on this code has read it, even when the
 * run's scope named other paths or no area at all (a release, a whole-repository request, a run
 * made before the map existed), so the cell it filed the finding in is not a blind spot.
 */
export function cellReview(lens: string, area: Area, cells: readonly CoverageCell[], cellFindings: readonly Finding[], runs: readonly Review[]): CellReview {
  const coverage = coverageCellFor(cells, lens, area.key);
  const times: (string | null | undefined)[] = coverage ? [coverage.lastReviewedAt] : [];
  const reporting = new Set(cellFindings.filter((finding) => findingInCell(finding, lens, area)).map((finding) => finding.reviewId));
  if (reporting.size > 0) for (const run of runs) if (run.status === "completed" && reporting.has(run.id)) times.push(runTime(run));
  if (times.length === 0) return { reviewed: false, at: null };
  const newest = times.reduce((best, time) => (timeOrder(time) > timeOrder(best) ? time : best));
  return { reviewed: true, at: timeOrder(newest) === Number.NEGATIVE_INFINITY ? null : (newest ?? null) };
}

export interface Freshness {
  /** Whole days since the time; null when the time is missing or unreadable. */
  days: number | null;
  label: string;
  stale: boolean;
}

export function freshness(iso: string | null | undefined, now: number = Date.now()): Freshness {
  const at = iso && iso.trim() !== "" ? Date.parse(iso) : Number.NaN;
  if (Number.isNaN(at)) return { days: null, label: "—", stale: true };
  const days = Math.max(0, Math.floor((now - at) / DAY_MS));
  return { days, label: `${days}d`, stale: days >= STALE_DAYS };
}

export interface HealthFigures {
  applicable: number;
  reviewed: number;
  goingStale: number;
  blindSpots: number;
  open: number;
  areasWithOpen: number;
  unmappedOpen: number;
  critical: number;
  high: number;
  /** Reviewed share of the applicable cells, rounded; null without any applicable cell. */
  coveragePercent: number | null;
  activeAreas: number;
  mapBuilt: boolean;
  /** Runs that completed, whether or not the map existed when they ran. */
  completedReviews: number;
  /** Any run or finding is on record. */
  anyReviewRecord: boolean;
}

export function healthFigures(
  taxonomy: Taxonomy,
  cells: readonly CoverageCell[],
  findings: readonly Finding[],
  runs: readonly Review[],
  now: number = Date.now(),
): HealthFigures {
  const areas = activeAreas(taxonomy);
  let applicable = 0;
  let reviewed = 0;
  let goingStale = 0;
  for (const area of areas) {
    for (const lens of applicableLenses(taxonomy, area)) {
      applicable += 1;
      const review = cellReview(lens, area, cells, findingsOfCell(findings, lens, area), runs);
      if (!review.reviewed) continue;
      reviewed += 1;
      if (freshness(review.at, now).stale) goingStale += 1;
    }
  }
  const open = findings.filter((finding) => finding.status === "open");
  const areasHit = new Set<string>();
  let unmappedOpen = 0;
  for (const finding of open) {
    const holders = taxonomy.lenses.includes(finding.lens) ? areas.filter((area) => !isExcluded(area, finding.lens) && fileInArea(finding.locator.file, area)) : [];
    if (holders.length === 0) unmappedOpen += 1;
    for (const area of holders) areasHit.add(area.key);
  }
  return {
    applicable,
    reviewed,
    goingStale,
    blindSpots: applicable - reviewed,
    open: open.length,
    areasWithOpen: areasHit.size,
    unmappedOpen,
    critical: open.filter((finding) => finding.severity === "critical").length,
    high: open.filter((finding) => finding.severity === "high").length,
    coveragePercent: applicable > 0 ? Math.round((reviewed / applicable) * 100) : null,
    activeAreas: areas.length,
    mapBuilt: areas.length > 0,
    completedReviews: runs.filter((run) => run.status === "completed").length,
    anyReviewRecord: runs.length > 0 || findings.length > 0,
  };
}

export interface RowRollup {
  applicable: number;
  covered: number;
  open: number;
  worst: Severity | null;
}

export function rowRollup(taxonomy: Taxonomy, area: Area, cells: readonly CoverageCell[], findings: readonly Finding[], runs: readonly Review[]): RowRollup {
  const lenses = applicableLenses(taxonomy, area);
  const open = findings.filter((finding) => finding.status === "open" && lenses.some((lens) => findingInCell(finding, lens, area)));
  return {
    applicable: lenses.length,
    covered: lenses.filter((lens) => cellReview(lens, area, cells, findingsOfCell(findings, lens, area), runs).reviewed).length,
    open: open.length,
    worst: worstSeverity(open),
  };
}

/** Milliseconds of an ISO time for ordering; unreadable or missing times sort as the oldest. */
export function timeOrder(iso: string | null | undefined): number {
  const at = iso ? Date.parse(iso) : Number.NaN;
  return Number.isNaN(at) ? Number.NEGATIVE_INFINITY : at;
}

/** When a run last moved: its completion, else its creation. */
export const runTime = (run: Review): string | null | undefined => run.completedAt || run.createdAt;

/** A comparison that puts the later of two ISO times first. */
export function laterFirst(a: string | null | undefined, b: string | null | undefined): number {
  const left = timeOrder(a);
  const right = timeOrder(b);
  return left === right ? 0 : left > right ? -1 : 1;
}

export const newestRunsFirst = (runs: readonly Review[]): Review[] => [...runs].sort((a, b) => laterFirst(runTime(a), runTime(b)));

// The review wizard's rules without the screen: the scope its inputs build, the date check,
// the size estimate, why Start is blocked and the texts of the scope's problems.
import type { ScopePreview, ScopeProblem } from "../../commands/api/reviewRuns";
import type { ReviewPlan } from "../../stores/reviewEntryStore";
import { lensLabel, type Area, type ReviewScope } from "../../models/reviewModel";

export type ScopeKind = "area" | "paths" | "release" | "timeWindow" | "wholeRepo";

export const SCOPE_KINDS: readonly { kind: ScopeKind; label: string }[] = [
  { kind: "area", label: "Area" },
  { kind: "paths", label: "Paths" },
  { kind: "release", label: "Release" },
  { kind: "timeWindow", label: "Time window" },
  { kind: "wholeRepo", label: "Whole repo" },
];

/** The value of every kind is kept apart, so switching kinds back and forth loses nothing. */
export interface ScopeValues {
  area: string;
  paths: string;
  release: string;
  from: string;
  to: string;
}

export interface WizardInputs {
  kind: ScopeKind;
  values: ScopeValues;
  /** In the order they were chosen. */
  lenses: string[];
}

export const EMPTY_VALUES: ScopeValues = { area: "", paths: "", release: "", from: "", to: "" };

const KIND_OF_PLAN_SCOPE: Record<ReviewScope["kind"], ScopeKind> = {
  cell: "area",
  paths: "paths",
  release: "release",
  timeWindow: "timeWindow",
  freeform: "wholeRepo",
};

/** Where the wizard starts: from the plan that opened it, or empty in manual mode and for a plan without a scope. */
export function initialInputs(plan: ReviewPlan | null, hasActiveArea: boolean): WizardInputs {
  const scope = plan?.scope ?? null;
  if (!scope) return { kind: hasActiveArea ? "area" : "wholeRepo", values: { ...EMPTY_VALUES }, lenses: [] };
  const values = { ...EMPTY_VALUES };
  switch (scope.kind) {
    case "cell":
      values.area = scope.area;
      break;
    case "paths":
      values.paths = scope.paths.join("\n");
      break;
    case "release":
      values.release = scope.release;
      break;
    case "timeWindow":
      values.from = scope.from.slice(0, 10);
      values.to = scope.to.slice(0, 10);
      break;
    case "freeform":
      break;
  }
  return { kind: KIND_OF_PLAN_SCOPE[scope.kind], values, lenses: [...new Set(plan?.lenses ?? [])] };
}

/** The paths of the Paths field: one per line or separated by commas, blanks dropped. */
export const splitPaths = (text: string): string[] =>
  text
    .split(/[\n,]/)
    .map((path) => path.trim())
    .filter((path) => path !== "");

/** The current date in UTC as YYYY-MM-DD. */
export const todayUtc = (now: Date = new Date()): string => now.toISOString().slice(0, 10);

/** The time window's error, on the YYYY-MM-DD texts; none until both dates are set. */
export function dateError(from: string, to: string, today: string): string | null {
  if (from === "" || to === "") return null;
  if (from > to) return "The start date must be on or before the end date.";
  if (to > today) return "A review window cannot extend into the future.";
  return null;
}

/** The scope the inputs describe, or none while they are incomplete. */
export function buildScope(inputs: WizardInputs, description: string, today: string): ReviewScope | null {
  const { values } = inputs;
  switch (inputs.kind) {
    case "area":
      // The cell names one lens; the run itself gets every selected lens.
      return values.area !== "" && inputs.lenses.length > 0
        ? { kind: "cell", lens: inputs.lenses[0], area: values.area }
        : null;
    case "paths": {
      const paths = splitPaths(values.paths);
      return paths.length > 0 ? { kind: "paths", paths } : null;
    }
    case "release":
      return values.release !== "" ? { kind: "release", release: values.release } : null;
    case "timeWindow":
      if (values.from === "" || values.to === "" || dateError(values.from, values.to, today)) return null;
      return { kind: "timeWindow", from: `${values.from}T00:00:00Z`, to: `${values.to}T23:59:59Z` };
    case "wholeRepo":
      return { kind: "freeform", description };
  }
}

/** An area that excludes a chosen lens, found before the back end is asked. */
export function localLensProblem(inputs: WizardInputs, areas: readonly Area[]): ScopeProblem | null {
  if (inputs.kind !== "area" || inputs.values.area === "") return null;
  const excluded = areas.find((area) => area.key === inputs.values.area)?.excludedLenses ?? [];
  if (excluded.length === 0) return null;
  const lens = inputs.lenses.find((chosen) => excluded.includes(chosen));
  return lens === undefined ? null : { kind: "excludedLens", lens, area: inputs.values.area };
}

export type SizeBand = "Small" | "Medium" | "Large";
const BANDS: readonly SizeBand[] = ["Small", "Medium", "Large"];

const counted = (count: number, one: string, many: string): string => `${count} ${count === 1 ? one : many}`;

/** The rough size of a run over the previewed scope with this many lenses. */
export function sizeEstimate(preview: ScopePreview, lensCount: number): { band: SizeBand; detail: string } {
  let step = preview.wholeRepo || preview.pathsCount >= 120 ? 2 : preview.pathsCount >= 25 ? 1 : 0;
  if (lensCount >= 3) step = Math.min(step + 1, BANDS.length - 1);
  const lenses = counted(lensCount, "lens", "lenses");
  const detail = preview.wholeRepo
    ? `Whole repository · ${lenses}`
    : `~${counted(preview.pathsCount, "file", "files")} · ${lenses}`;
  return { band: BANDS[step], detail };
}

/** Why Start is not enabled, in the order the builder should act; none when only the back end's check remains. */
export function blockedReason(
  hasLens: boolean,
  hasScope: boolean,
  dateProblem: string | null,
  problem: ScopeProblem | null,
): string | null {
  if (!hasLens && !hasScope && !dateProblem) return "Select a scope and at least one lens to continue";
  if (!hasLens) return "Select at least one lens";
  if (dateProblem) return "Fix the date range to continue";
  if (!hasScope) return "Choose a scope value to continue";
  if (!problem) return null;
  if (problem.kind === "excludedLens") return "Turn off the excluded lens to continue";
  if (problem.kind === "resolvesToNothing") return "This scope resolves to no files";
  return "Fix the scope to continue";
}

/** The error under the scope's value input. */
export function fieldError(problem: ScopeProblem | null, dateProblem: string | null): string | null {
  switch (problem?.kind) {
    case "unknownReleaseTag":
      return `Unknown tag — no release named ${problem.tag} in this repo.`;
    case "unknownArea":
      return "Unknown area — it is not in the review taxonomy.";
    case "retiredArea":
      return "That area has been retired and cannot be reviewed.";
    default:
      return dateProblem;
  }
}

/** The banner's text after "Can’t start:". */
export function problemText(problem: ScopeProblem): string {
  switch (problem.kind) {
    case "unknownReleaseTag":
      return `${problem.tag} doesn’t match any release tag in this repo. Pick a release from the scope value, or switch scope kind and retype.`;
    case "unknownArea":
      return "That area is not in the review taxonomy. Pick a listed area, or switch scope kind.";
    case "retiredArea":
      return "That area has been retired. Pick an active area, or switch scope kind.";
    case "excludedLens":
      return `The ${lensLabel(problem.lens)} lens is not reviewed for the ${problem.area} area. Turn it off, or choose a different scope.`;
    case "missingTaxonomy":
      return "No review areas have been mapped yet. Run the curator bootstrap before starting an area review.";
    case "corruptTaxonomy":
      return "The review taxonomy is unreadable. The curator needs to rebuild it before area reviews can run.";
    case "resolvesToNothing":
      return "This scope resolves to no files, so there is nothing to review. Widen the scope, or choose a different one.";
  }
}

/** The release choices: the recent tags, with a chosen tag that is not among them put first. */
export const releaseChoices = (tags: readonly string[], chosen: string): string[] =>
  chosen !== "" && !tags.includes(chosen) ? [chosen, ...tags] : [...tags];

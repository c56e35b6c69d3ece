// The review wizard's rules: the scope its inputs build, the date check, the size bands, the
// blocked reasons and the starting values taken from a plan.
import { describe, expect, it } from "vitest";
import type { ScopePreview, ScopeProblem } from "../../commands/api/reviewRuns";
import type { Area, ReviewScope } from "../../models/reviewModel";
import {
  blockedReason,
  buildScope,
  dateError,
  EMPTY_VALUES,
  fieldError,
  initialInputs,
  localLensProblem,
  problemText,
  releaseChoices,
  sizeEstimate,
  todayUtc,
  type ScopeKind,
  type ScopeValues,
} from "./wizardModel";

const TODAY = "2026-03-10";
const inputs = (kind: ScopeKind, values: Partial<ScopeValues> = {}, lenses: string[] = ["security"]) => ({
  kind,
  values: { ...EMPTY_VALUES, ...values },
  lenses,
});
const area = (key: string, fields: Partial<Area> = {}): Area => ({
  key,
  name: key.toUpperCase(),
  paths: [`src/${key}`],
  status: "active",
  ...fields,
});

describe("the scope built from the inputs", () => {
  it.each([
    ["paths, one per line", inputs("paths", { paths: "src/a\nsrc/b\n" }), { kind: "paths", paths: ["src/a", "src/b"] }],
    [
      "paths on one line split at commas",
      inputs("paths", { paths: "src/a, src/b" }),
      { kind: "paths", paths: ["src/a", "src/b"] },
    ],
    [
      "paths mixed, blanks and empty entries dropped",
      inputs("paths", { paths: " src/a ,\n\n , src/b\r\n" }),
      { kind: "paths", paths: ["src/a", "src/b"] },
    ],
    ["only commas and blanks", inputs("paths", { paths: " , ,\n  \n," }), null],
    [
      "an area with lenses chosen performance then security",
      inputs("area", { area: "api" }, ["performance", "security"]),
      { kind: "cell", lens: "performance", area: "api" },
    ],
    ["an area without a lens", inputs("area", { area: "api" }, []), null],
    ["no area chosen", inputs("area"), null],
    ["a release tag", inputs("release", { release: "v0.9.6" }), { kind: "release", release: "v0.9.6" }],
    ["no release tag", inputs("release"), null],
    [
      "a window ending today",
      inputs("timeWindow", { from: "2026-03-01", to: TODAY }),
      { kind: "timeWindow", from: "2026-03-01T00:00:00Z", to: "2026-03-10T23:59:59Z" },
    ],
    [
      "a one-day window",
      inputs("timeWindow", { from: TODAY, to: TODAY }),
      { kind: "timeWindow", from: "2026-03-10T00:00:00Z", to: "2026-03-10T23:59:59Z" },
    ],
    ["a window ending tomorrow", inputs("timeWindow", { from: "2026-03-01", to: "2026-03-11" }), null],
    ["a window running backwards", inputs("timeWindow", { from: "2026-03-05", to: "2026-03-01" }), null],
    ["a window missing its end", inputs("timeWindow", { from: "2026-03-01" }), null],
    [
      "the whole repository, whatever the lenses",
      inputs("wholeRepo", {}, []),
      { kind: "freeform", description: "the restatement" },
    ],
  ])("%s", (_, given, expected) => {
    expect(buildScope(given, "the restatement", TODAY)).toEqual(expected);
  });
});

describe("the date check", () => {
  it.each([
    ["", "", null],
    ["2026-03-01", "", null],
    ["", "2026-03-11", null],
    ["2026-03-01", TODAY, null],
    [TODAY, TODAY, null],
    ["2026-03-02", "2026-03-01", "The start date must be on or before the end date."],
    ["2026-03-01", "2026-03-11", "A review window cannot extend into the future."],
    // Both wrong: the order is reported first.
    ["2026-03-12", "2026-03-11", "The start date must be on or before the end date."],
  ])("from %j to %j", (from, to, expected) => {
    expect(dateError(from, to, TODAY)).toBe(expected);
  });

  it("today is the date in UTC", () => {
    expect(todayUtc(new Date("2026-03-10T23:30:00-05:00"))).toBe("2026-03-11");
  });
});

describe("the size estimate", () => {
  const preview = (pathsCount: number, wholeRepo = false): ScopePreview => ({ pathsCount, wholeRepo });
  it.each([
    [preview(1), 1, "Small", "~1 file · 1 lens"],
    [preview(24), 1, "Small", "~24 files · 1 lens"],
    [preview(24), 3, "Medium", "~24 files · 3 lenses"],
    [preview(25), 1, "Medium", "~25 files · 1 lens"],
    [preview(119), 2, "Medium", "~119 files · 2 lenses"],
    [preview(119), 3, "Large", "~119 files · 3 lenses"],
    [preview(120), 1, "Large", "~120 files · 1 lens"],
    [preview(200), 1, "Large", "~200 files · 1 lens"],
    [preview(200), 4, "Large", "~200 files · 4 lenses"],
    [preview(3, true), 1, "Large", "Whole repository · 1 lens"],
  ])("%j with %i lenses", (given, lenses, band, detail) => {
    expect(sizeEstimate(given, lenses)).toEqual({ band, detail });
  });
});

describe("why Start is blocked", () => {
  const excluded: ScopeProblem = { kind: "excludedLens", lens: "security", area: "api" };
  it.each([
    [false, false, null, null, "Select a scope and at least one lens to continue"],
    [false, false, "bad dates", null, "Select at least one lens"],
    [false, true, null, null, "Select at least one lens"],
    [true, false, "bad dates", null, "Fix the date range to continue"],
    [true, true, null, excluded, "Turn off the excluded lens to continue"],
    [true, true, null, { kind: "resolvesToNothing" }, "This scope resolves to no files"],
    [true, true, null, { kind: "unknownReleaseTag", tag: "v9" }, "Fix the scope to continue"],
    [true, true, null, { kind: "missingTaxonomy" }, "Fix the scope to continue"],
    [true, true, null, null, null],
    [true, false, null, null, "Choose a scope value to continue"],
    // A problem the lens check found locally says nothing while no scope is built.
    [true, false, null, excluded, "Choose a scope value to continue"],
  ] as [boolean, boolean, string | null, ScopeProblem | null, string | null][])(
    "lens %s, scope %s, date %j, problem %j",
    (lens, scope, date, problem, expected) => {
      expect(blockedReason(lens, scope, date, problem)).toBe(expected);
    },
  );
});

describe("the scope's problems in words", () => {
  it.each([
    [{ kind: "unknownReleaseTag", tag: "v9" }, null, "Unknown tag — no release named v9 in this repo."],
    [{ kind: "unknownArea" }, null, "Unknown area — it is not in the review taxonomy."],
    [{ kind: "retiredArea" }, "ignored date error", "That area has been retired and cannot be reviewed."],
    [{ kind: "resolvesToNothing" }, null, null],
    [null, "A review window cannot extend into the future.", "A review window cannot extend into the future."],
  ] as [ScopeProblem | null, string | null, string | null][])("field error for %j", (problem, date, expected) => {
    expect(fieldError(problem, date)).toBe(expected);
  });

  it("names the lens by its label and the area by its key in the banner", () => {
    expect(problemText({ kind: "excludedLens", lens: "performance", area: "docs" })).toBe(
      "The Performance lens is not reviewed for the docs area. Turn it off, or choose a different scope.",
    );
    expect(problemText({ kind: "unknownReleaseTag", tag: "v9" })).toBe(
      "v9 doesn’t match any release tag in this repo. Pick a release from the scope value, or switch scope kind and retype.",
    );
  });
});

describe("the local lens check", () => {
  const areas = [area("api", { excludedLenses: ["performance", "refactor"] }), area("web")];
  it.each([
    [
      "the first chosen lens the area excludes",
      inputs("area", { area: "api" }, ["security", "refactor", "performance"]),
      { kind: "excludedLens", lens: "refactor", area: "api" },
    ],
    ["no excluded lens chosen", inputs("area", { area: "api" }, ["security"]), null],
    ["an area without exclusions", inputs("area", { area: "web" }, ["performance"]), null],
    ["another scope kind", inputs("paths", { area: "api", paths: "src" }, ["performance"]), null],
  ])("%s", (_, given, expected) => {
    expect(localLensProblem(given, areas)).toEqual(expected);
  });
});

describe("the wizard's starting values", () => {
  const fromPlan = (scope: ReviewScope) =>
    initialInputs({ planId: "P", scope, lenses: ["security", "performance"], restatement: "" }, true);

  it.each([
    [{ kind: "cell", lens: "security", area: "api" }, "area", { area: "api" }],
    [{ kind: "paths", paths: ["src/a", "src/b"] }, "paths", { paths: "src/a\nsrc/b" }],
    [{ kind: "release", release: "v1.2.0" }, "release", { release: "v1.2.0" }],
    [
      { kind: "timeWindow", from: "2026-02-01T00:00:00Z", to: "2026-02-28T23:59:59Z" },
      "timeWindow",
      { from: "2026-02-01", to: "2026-02-28" },
    ],
    [{ kind: "freeform", description: "everything" }, "wholeRepo", {}],
  ] as [ReviewScope, ScopeKind, Partial<ScopeValues>][])("a plan over %j", (scope, kind, values) => {
    expect(fromPlan(scope)).toEqual({
      kind,
      values: { ...EMPTY_VALUES, ...values },
      lenses: ["security", "performance"],
    });
  });

  it.each([
    ["manual, with an active area", null, true, "area"],
    ["manual, without one", null, false, "wholeRepo"],
  ] as const)("%s", (_, plan, hasArea, kind) => {
    expect(initialInputs(plan, hasArea)).toEqual({ kind, values: EMPTY_VALUES, lenses: [] });
  });

  it("a plan without a scope starts empty, without its lenses", () => {
    expect(initialInputs({ planId: "P", scope: null, lenses: ["security"], restatement: "r" }, false)).toEqual({
      kind: "wholeRepo",
      values: EMPTY_VALUES,
      lenses: [],
    });
  });
});

describe("the release choices", () => {
  it.each([
    [["v2", "v1"], "", ["v2", "v1"]],
    [["v2", "v1"], "v1", ["v2", "v1"]],
    [["v2", "v1"], "v0.9.6", ["v0.9.6", "v2", "v1"]],
    [[], "v0.9.6", ["v0.9.6"]],
  ])("%j with %j chosen", (tags, chosen, expected) => {
    expect(releaseChoices(tags, chosen)).toEqual(expected);
  });
});

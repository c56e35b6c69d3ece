// The map's arithmetic: which files and runs fall in which cell, a cell's state and age, the
// strip's figures and a row's roll-up.
import { describe, expect, it } from "vitest";
import type { Area, CoverageCell, Finding, Review, ReviewScope, Taxonomy } from "../../models/reviewModel";
import { openLine } from "./HealthStrip";
import { cellReview, cellState, fileInArea, freshness, healthFigures, type HealthFigures, normalisePath, pathsOverlap, reviewDepth, rowRollup, runCoversCell } from "./coverageModel";

const NOW = Date.parse("2026-03-31T12:00:00Z");
const daysAgo = (days: number) => new Date(NOW - days * 86_400_000).toISOString();

const area = (key: string, paths: string[], fields: Partial<Area> = {}): Area => ({ key, name: `Area ${key}`, paths, status: "active", ...fields });

const finding = (id: string, fields: Partial<Finding> = {}, file = "src/lib/x.ts"): Finding => ({
  id,
  reviewId: "run-1",
  lens: "security",
  severity: "medium",
  confidence: "high",
  locator: { file, line: 3, excerpt: "x" },
  assertion: `Claim ${id}`,
  rationale: "Because.",
  status: "open",
  lastSeenAt: daysAgo(1),
  history: [],
  ...fields,
});

const run = (id: string, scope: ReviewScope, fields: Partial<Review> = {}): Review => ({
  id,
  scope,
  lenses: ["security"],
  trigger: "manual",
  status: "completed",
  createdAt: daysAgo(2),
  ...fields,
});

const cell = (lens: string, areaKey: string, lastReviewedAt: string | null = daysAgo(1)): CoverageCell => ({ lens, area: areaKey, lastReviewedAt });

describe("paths", () => {
  it.each([
    ["  src/lib/  ", "src/lib"],
    ["src\\lib\\x.ts", "src/lib/x.ts"],
    ["src//", "src/"],
    ["", ""],
  ])("normalises %j to %j", (path, normalised) => {
    expect(normalisePath(path)).toBe(normalised);
  });

  it.each([
    ["src/lib/x", ["src/lib"], true],
    ["src/library/x", ["src/lib"], false],
    ["src/lib", ["src/lib/"], true],
    ["src\\lib\\x.ts", ["src/lib"], true],
    ["anything/at/all.ts", ["."], true],
    ["anything/at/all.ts", [""], true],
    ["README.md", ["README.md"], true],
    ["docs/README.md", ["README.md"], false],
    ["src/a.ts", ["lib", "src"], true],
    ["src/a.ts", [], false],
  ])("%j lies in an area of %j: %s", (file, paths, inside) => {
    expect(fileInArea(file, area("a", paths))).toBe(inside);
  });

  it.each([
    ["src", "src/lib", true],
    ["src/lib", "src", true],
    ["src/lib", "src/library", false],
    [".", "anything", true],
    ["", "anything", true],
    ["src\\lib", "src/lib/", true],
    ["docs", "src", false],
  ])("%j and %j overlap: %s", (a, b, overlap) => {
    expect(pathsOverlap(a, b)).toBe(overlap);
  });
});

describe("which runs cover a cell", () => {
  const lib = area("lib", ["src/lib"]);
  it.each<[string, Review, boolean]>([
    ["its own cell", run("r", { kind: "cell", lens: "security", area: "lib" }), true],
    ["the same area under another lens", run("r", { kind: "cell", lens: "performance", area: "lib" }), false],
    ["another area under the lens", run("r", { kind: "cell", lens: "security", area: "docs" }), false],
    ["paths inside the area with the lens", run("r", { kind: "paths", paths: ["docs", "src/lib/auth"] }), true],
    ["paths above the area with the lens", run("r", { kind: "paths", paths: ["src"] }), true],
    ["paths inside the area without the lens", run("r", { kind: "paths", paths: ["src/lib"] }, { lenses: ["refactor"] }), false],
    ["paths beside the area", run("r", { kind: "paths", paths: ["src/library"] }), false],
    ["a release", run("r", { kind: "release", release: "v1.0.0" }), false],
    ["a time window", run("r", { kind: "timeWindow", from: daysAgo(5), to: daysAgo(1) }), false],
    ["a freeform request", run("r", { kind: "freeform", description: "everything" }), false],
  ])("%s: %s", (_, review, covers) => {
    expect(runCoversCell(review, "security", lib)).toBe(covers);
  });

  it("counts only completed runs of the cell itself as its depth", () => {
    const runs = [
      run("a", { kind: "cell", lens: "security", area: "lib" }),
      run("b", { kind: "cell", lens: "security", area: "lib" }),
      run("c", { kind: "cell", lens: "security", area: "lib" }, { status: "running" }),
      run("d", { kind: "cell", lens: "security", area: "lib" }, { status: "failed" }),
      run("e", { kind: "paths", paths: ["src/lib"] }),
      run("f", { kind: "cell", lens: "refactor", area: "lib" }),
    ];
    expect(reviewDepth(runs, "security", "lib")).toBe(2);
    expect(runs.filter((review) => runCoversCell(review, "security", area("lib", ["src/lib"])))).toHaveLength(5);
  });
});

describe("cell state", () => {
  const lib = area("lib", ["src/lib"], { excludedLenses: ["performance"] });
  it.each<[string, string, Finding[], boolean, ReturnType<typeof cellState>]>([
    ["an excluded lens, whatever it holds", "performance", [finding("1", { lens: "performance", severity: "critical" })], true, { kind: "not-applicable" }],
    ["open findings, worst first", "security", [finding("1", { severity: "low" }), finding("2", { severity: "high" }), finding("3", { severity: "critical", status: "dismissed" })], false, { kind: "severity", worst: "high", open: 2 }],
    ["only settled findings and a review", "security", [finding("1", { status: "wont_fix" })], true, { kind: "clear" }],
    ["a review and nothing found", "security", [], true, { kind: "clear" }],
    ["nothing at all", "security", [finding("1", { status: "task_created" })], false, { kind: "never-covered" }],
  ])("%s", (_, lens, cellFindings, reviewed, state) => {
    expect(cellState(lens, lib, cellFindings, reviewed)).toEqual(state);
  });
});

describe("whether a cell was reviewed", () => {
  const lib = area("lib", ["src/lib"]);
  // A run over other paths whose security lens still reported on src/lib.
  const elsewhere = run("run-1", { kind: "paths", paths: ["src/web"] }, { completedAt: daysAgo(3) });
  it.each<[string, CoverageCell[], Finding[], Review[], ReturnType<typeof cellReview>]>([
    ["nothing on record", [], [], [elsewhere], { reviewed: false, at: null }],
    ["its coverage record", [cell("security", "lib", daysAgo(5))], [], [], { reviewed: true, at: daysAgo(5) }],
    ["a completed run that filed a finding outside its scope", [], [finding("1")], [elsewhere], { reviewed: true, at: daysAgo(3) }],
    ["the same, after the finding was dismissed", [], [finding("1", { status: "dismissed" })], [elsewhere], { reviewed: true, at: daysAgo(3) }],
    ["a finding of a run still running", [], [finding("1")], [{ ...elsewhere, status: "running", completedAt: null }], { reviewed: false, at: null }],
    ["a finding whose run is not on record", [], [finding("1", { reviewId: "gone" })], [elsewhere], { reviewed: false, at: null }],
    ["a finding of another lens", [], [finding("1", { lens: "refactor" })], [elsewhere], { reviewed: false, at: null }],
    ["the newer of a record and a filing run", [cell("security", "lib", daysAgo(40))], [finding("1")], [elsewhere], { reviewed: true, at: daysAgo(3) }],
    ["a record without a time and no readable other", [cell("security", "lib", null)], [], [], { reviewed: true, at: null }],
  ])("%s", (_, cells, findings, runs, expected) => {
    const own = findings.filter((candidate) => candidate.lens === "security" && fileInArea(candidate.locator.file, lib));
    expect(cellReview("security", lib, cells, own, runs)).toEqual(expected);
  });
});

describe("freshness", () => {
  it.each([
    [undefined, { days: null, label: "—", stale: true }],
    ["", { days: null, label: "—", stale: true }],
    ["   ", { days: null, label: "—", stale: true }],
    ["not a time", { days: null, label: "—", stale: true }],
    [daysAgo(0.5), { days: 0, label: "0d", stale: false }],
    [daysAgo(29.9), { days: 29, label: "29d", stale: false }],
    [daysAgo(30), { days: 30, label: "30d", stale: true }],
    [daysAgo(-3), { days: 0, label: "0d", stale: false }],
  ])("%j reads %j", (iso, expected) => {
    expect(freshness(iso, NOW)).toEqual(expected);
  });
});

describe("health figures", () => {
  const taxonomy: Taxonomy = {
    lenses: ["security", "performance", "architecture", "refactor"],
    areas: [
      area("api", ["src/api"]),
      area("docs", ["docs"], { excludedLenses: ["performance", "refactor"] }),
      area("vendored", ["vendor"], { excludedLenses: ["security", "performance", "architecture", "refactor"] }),
      area("old", ["src/old"], { status: "retired" }),
    ],
  };

  it("counts cells, staleness, findings by area and the unmapped ones", () => {
    const cells = [cell("security", "api", daysAgo(3)), cell("refactor", "api", daysAgo(45)), cell("security", "docs", null), cell("security", "old"), cell("performance", "docs")];
    const findings = [
      finding("1", { severity: "critical" }, "src/api/auth.ts"),
      finding("2", { severity: "high", lens: "architecture" }, "docs/guide.md"),
      finding("3", { severity: "high", lens: "performance" }, "docs/guide.md"),
      finding("4", { severity: "low", lens: "ux" }, "src/api/auth.ts"),
      finding("5", { severity: "high" }, "src/old/x.ts"),
      finding("6", { severity: "critical", status: "dismissed" }, "src/api/auth.ts"),
    ];
    expect(healthFigures(taxonomy, cells, findings, [], NOW)).toEqual({
      applicable: 6,
      reviewed: 3,
      goingStale: 2,
      blindSpots: 3,
      open: 5,
      areasWithOpen: 2,
      unmappedOpen: 3,
      critical: 1,
      high: 3,
      coveragePercent: 50,
      activeAreas: 3,
      mapBuilt: true,
      completedReviews: 0,
      anyReviewRecord: true,
    });
  });

  it("counts a cell as reviewed by the completed run that filed a finding there outside its scope", () => {
    const runs = [run("run-1", { kind: "cell", lens: "security", area: "docs" }, { completedAt: daysAgo(2) })];
    const figures = healthFigures(taxonomy, [cell("security", "docs", daysAgo(2))], [finding("1", {}, "src/api/auth.ts")], runs, NOW);
    expect(figures).toMatchObject({ reviewed: 2, blindSpots: 4, goingStale: 0, areasWithOpen: 1, completedReviews: 1 });
  });

  it("has no percent and no map without active areas", () => {
    const figures = healthFigures({ lenses: ["security"], areas: [area("old", ["src"], { status: "retired" })] }, [], [finding("1")], [run("run-1", { kind: "freeform", description: "all" })], NOW);
    expect(figures).toMatchObject({ applicable: 0, coveragePercent: null, mapBuilt: false, open: 1, unmappedOpen: 1, completedReviews: 1 });
  });

  it("rounds the coverage percent", () => {
    const figures = healthFigures({ lenses: ["security", "performance", "refactor"], areas: [area("api", ["src"])] }, [cell("security", "api")], [], [], NOW);
    expect(figures.coveragePercent).toBe(33);
  });
});

describe("row roll-up", () => {
  const taxonomy: Taxonomy = { lenses: ["security", "performance", "refactor"], areas: [] };

  it("sums the row's applicable cells, covered cells and open findings", () => {
    const api = area("api", ["src/api"], { excludedLenses: ["refactor"] });
    const findings = [
      finding("1", { severity: "low" }, "src/api/a.ts"),
      finding("2", { severity: "high", lens: "performance" }, "src/api/b.ts"),
      finding("3", { severity: "critical", lens: "refactor" }, "src/api/c.ts"),
      finding("4", { severity: "critical", status: "dismissed" }, "src/api/d.ts"),
      finding("5", { severity: "critical" }, "src/web/e.ts"),
    ];
    expect(rowRollup(taxonomy, api, [cell("security", "api"), cell("refactor", "api")], findings, [])).toEqual({ applicable: 2, covered: 1, open: 2, worst: "high" });
  });

  it("gives a row of excluded lenses nothing to count", () => {
    const vendored = area("vendor", ["vendor"], { excludedLenses: ["security", "performance", "refactor"] });
    expect(rowRollup(taxonomy, vendored, [cell("security", "vendor")], [finding("1", {}, "vendor/x.ts")], [])).toEqual({ applicable: 0, covered: 0, open: 0, worst: null });
  });
});

describe("the open findings line", () => {
  const figures = (fields: Partial<HealthFigures>): HealthFigures => ({ ...healthFigures({ lenses: ["security"], areas: [] }, [], [], [], NOW), ...fields });
  it.each<[string, Partial<HealthFigures>, string]>([
    ["nothing on record", {}, "no reviews run yet"],
    ["runs before the map", { completedReviews: 2, open: 7, anyReviewRecord: true }, "from 2 completed reviews · areas not mapped yet"],
    ["one run before the map", { completedReviews: 1, anyReviewRecord: true }, "from 1 completed review · areas not mapped yet"],
    ["a run still going", { anyReviewRecord: true }, "no review completed yet"],
    ["a built map", { mapBuilt: true, activeAreas: 3, areasWithOpen: 1, unmappedOpen: 2, completedReviews: 2 }, "across 1 of 3 areas · 2 outside mapped areas"],
  ])("%s", (_, fields, line) => {
    expect(openLine(figures(fields))).toBe(line);
  });
});

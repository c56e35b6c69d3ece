// The map's arithmetic: which files and runs fall in which cell, a cell's state and age, the
// strip's figures and a row's roll-up.
import { describe, expect, it } from "vitest";
import type { Area, CoverageCell, Finding, Review, ReviewScope, Taxonomy } from "../reviewModel";
import { cellState, fileInArea, freshness, healthFigures, normalisePath, pathsOverlap, reviewDepth, rowRollup, runCoversCell } from "./coverageModel";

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
  it.each<[string, string, Finding[], CoverageCell | undefined, ReturnType<typeof cellState>]>([
    ["an excluded lens, whatever it holds", "performance", [finding("1", { lens: "performance", severity: "critical" })], cell("performance", "lib"), { kind: "not-applicable" }],
    ["open findings, worst first", "security", [finding("1", { severity: "low" }), finding("2", { severity: "high" }), finding("3", { severity: "critical", status: "dismissed" })], undefined, { kind: "severity", worst: "high", open: 2 }],
    ["only settled findings and a review", "security", [finding("1", { status: "wont_fix" })], cell("security", "lib"), { kind: "clear" }],
    ["a review and nothing found", "security", [], cell("security", "lib", null), { kind: "clear" }],
    ["nothing at all", "security", [finding("1", { status: "task_created" })], undefined, { kind: "never-covered" }],
  ])("%s", (_, lens, cellFindings, coverage, state) => {
    expect(cellState(lens, lib, cellFindings, coverage)).toEqual(state);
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
    expect(healthFigures(taxonomy, cells, findings, NOW)).toEqual({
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
    });
  });

  it("has no percent and no map without active areas", () => {
    const figures = healthFigures({ lenses: ["security"], areas: [area("old", ["src"], { status: "retired" })] }, [], [finding("1")], NOW);
    expect(figures).toMatchObject({ applicable: 0, coveragePercent: null, mapBuilt: false, open: 1, unmappedOpen: 1 });
  });

  it("rounds the coverage percent", () => {
    const figures = healthFigures({ lenses: ["security", "performance", "refactor"], areas: [area("api", ["src"])] }, [cell("security", "api")], [], NOW);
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
    expect(rowRollup(taxonomy, api, [cell("security", "api"), cell("refactor", "api")], findings)).toEqual({ applicable: 2, covered: 1, open: 2, worst: "high" });
  });

  it("gives a row of excluded lenses nothing to count", () => {
    const vendored = area("vendor", ["vendor"], { excludedLenses: ["security", "performance", "refactor"] });
    expect(rowRollup(taxonomy, vendored, [cell("security", "vendor")], [finding("1", {}, "vendor/x.ts")])).toEqual({ applicable: 0, covered: 0, open: 0, worst: null });
  });
});

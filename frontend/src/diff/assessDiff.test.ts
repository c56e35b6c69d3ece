// The risk heuristic: which changes rise to the top of the list, and why the list says so.
import { describe, expect, it } from "vitest";
import { assessDiff, riskOfFile, type DiffSubmission } from "./assessDiff";
import type { ChangeKind, ParsedFile } from "./parseDiff";

const file = (
  path: string,
  additions = 10,
  deletions = 0,
  changeKind: ChangeKind = "modified",
  oldPath = path,
): ParsedFile => ({
  path,
  oldPath,
  changeKind,
  additions,
  deletions,
  hunks: [],
});

describe("riskOfFile", () => {
  it.each([
    [
      "a session file with no tests anywhere",
      file("src/auth/session.rs"),
      false,
      "high",
      4,
      ["Touches a security-sensitive area", "No test changes anywhere in this diff"],
    ],
    [
      "the same file when the diff has tests",
      file("src/auth/session.rs"),
      true,
      "medium",
      3,
      ["Touches a security-sensitive area"],
    ],
    ["a lock file of any size", file("web/Yarn.lock", 5000, 4000), false, "low", 0, ["Generated file"]],
    ["the package manifest", file("package.json"), true, "medium", 2, ["Build, CI, or migration surface"]],
    ["a workflow file", file(".github/workflows/ci.yml"), true, "medium", 2, ["Build, CI, or migration surface"]],
    ["a migration", file("db/migrations/003_add.sql"), true, "medium", 2, ["Build, CI, or migration surface"]],
    ["a tsconfig variant", file("tsconfig.node.json"), true, "medium", 2, ["Build, CI, or migration surface"]],
    ["a vite config", file("frontend/vite.config.ts"), true, "medium", 2, ["Build, CI, or migration surface"]],
    ["a shell configuration", file("src-app/tauri.conf.json"), true, "medium", 2, ["Build, CI, or migration surface"]],
    ["a name that only ends like a manifest", file("docs/my-package.json"), true, "low", 0, []],
    ["a tsconfig name that continues into a folder", file("tsconfig/base.json"), true, "low", 0, []],
    ["301 changed lines", file("docs/guide.md", 200, 101), true, "medium", 2, ["Large change (301 lines)"]],
    ["exactly 300 changed lines", file("docs/guide.md", 200, 100), true, "low", 1, ["Sizable change (300 lines)"]],
    ["exactly 120 changed lines", file("docs/guide.md", 60, 60), true, "low", 0, []],
    ["a deletion-heavy change", file("docs/old.md", 10, 41), true, "low", 1, ["Deletion-heavy"]],
    ["deletions just twice the additions", file("docs/old.md", 25, 50), true, "low", 0, []],
    ["a deleted source file", file("src/legacy.ts", 0, 10, "deleted"), false, "low", 0, []],
    ["a test file itself", file("src/app.test.tsx"), false, "low", 0, []],
    [
      "a stylesheet in a diff without tests",
      file("src/app.CSS"),
      false,
      "low",
      1,
      ["No test changes anywhere in this diff"],
    ],
    ["a markdown file in a diff without tests", file("README.md"), false, "low", 0, []],
  ])("scores %s", (_name, parsed, diffHasTests, level, score, reasons) => {
    expect(riskOfFile(parsed, diffHasTests)).toEqual({ level, score, reasons });
  });

  it("adds the review's findings on the file, critical above warnings, and ignores other files and severities", () => {
    const submission: DiffSubmission = {
      securityFindings: [
        { file: "src/db.ts", severity: "critical", description: "SQL built from input" },
        { file: "src/other.ts", severity: "critical", description: "elsewhere" },
      ],
      codeQualityFindings: [
        { file: "src/db.ts", severity: "warning", description: "No index" },
        { file: "src/db.ts", severity: "info", description: "style" },
      ],
    };
    expect(riskOfFile(file("src/db.ts"), true, submission)).toEqual({
      level: "high",
      score: 5,
      reasons: ["Critical finding: SQL built from input", "Finding: No index"],
    });
  });
});

describe("assessDiff", () => {
  it("orders by score, keeps the diff's order among equals, and finds tests anywhere in the diff", () => {
    const files = [
      file("docs/a.md"),
      file("src/token.ts"),
      file("docs/b.md"),
      file("package.json"),
      file("tests/helpers.py"),
    ];
    const assessed = assessDiff(files);
    expect(assessed.map((entry) => [entry.path, entry.risk.score])).toEqual([
      ["src/token.ts", 3],
      ["package.json", 2],
      ["docs/a.md", 0],
      ["docs/b.md", 0],
      ["tests/helpers.py", 0],
    ]);
  });

  it("takes the annotation of the new path, else of the old path", () => {
    const submission: DiffSubmission = {
      changeAnnotations: [
        { file: "src/old-name.ts", note: "Moved before the split" },
        { file: "src/kept.ts", note: "Kept as is" },
      ],
    };
    const assessed = assessDiff(
      [file("src/new-name.ts", 1, 1, "renamed", "src/old-name.ts"), file("src/kept.ts"), file("src/plain.ts")],
      submission,
    );
    expect(Object.fromEntries(assessed.map((entry) => [entry.path, entry.annotation]))).toEqual({
      "src/new-name.ts": "Moved before the split",
      "src/kept.ts": "Kept as is",
      "src/plain.ts": null,
    });
  });
});

// The unified-diff parser on the shapes git writes: kinds of change, numbering, markers and odd lines.
import { describe, expect, it } from "vitest";
import { parseDiff, type DiffLine } from "./parseDiff";

const diff = (...lines: string[]) => lines.join("\n") + "\n";

const modified = diff(
  "diff --git a/src/app.ts b/src/app.ts",
  "index 1111111..2222222 100644",
  "--- a/src/app.ts",
  "+++ b/src/app.ts",
  "@@ -10,4 +10,5 @@ export function start() {",
  " const a = 1;",
  "-const b = 2;",
  "+const b = 3;",
  "+const c = 4;",
  " ",
  " return a;",
);

describe("parseDiff", () => {
  it("numbers each side of a hunk from its header and counts the changed lines", () => {
    const [file] = parseDiff(modified);
    expect(file).toMatchObject({
      path: "src/app.ts",
      oldPath: "src/app.ts",
      changeKind: "modified",
      additions: 2,
      deletions: 1,
    });
    expect(file!.hunks).toHaveLength(1);
    const hunk = file!.hunks[0]!;
    expect(hunk).toMatchObject({ header: "@@ -10,4 +10,5 @@ export function start() {", oldStart: 10, newStart: 10 });
    const numbered = hunk.lines.map((line: DiffLine) => [line.kind, line.oldLineNo, line.newLineNo, line.text]);
    expect(numbered).toEqual([
      ["context", 10, 10, "const a = 1;"],
      ["del", 11, null, "const b = 2;"],
      ["add", null, 11, "const b = 3;"],
      ["add", null, 12, "const c = 4;"],
      ["context", 12, 13, ""],
      ["context", 13, 14, "return a;"],
    ]);
  });

  it.each([
    [
      "an added file",
      diff(
        "diff --git a/new.ts b/new.ts",
        "new file mode 100644",
        "--- /dev/null",
        "+++ b/new.ts",
        "@@ -0,0 +1,2 @@",
        "+one",
        "+two",
      ),
      { changeKind: "added", additions: 2, deletions: 0 },
    ],
    [
      "a deleted file",
      diff(
        "diff --git a/old.ts b/old.ts",
        "deleted file mode 100644",
        "--- a/old.ts",
        "+++ /dev/null",
        "@@ -1 +0,0 @@",
        "-gone",
      ),
      { changeKind: "deleted", additions: 0, deletions: 1 },
    ],
    [
      "a rename with its header naming both paths",
      diff("diff --git a/x b/y", "similarity index 100%", "rename from x", "rename to y"),
      { path: "y", oldPath: "x", changeKind: "renamed", hunks: [] },
    ],
    [
      "a changed binary file",
      diff("diff --git a/logo.png b/logo.png", "index 1..2 100644", "Binary files a/logo.png and b/logo.png differ"),
      { changeKind: "binary", hunks: [] },
    ],
    [
      "a new binary file (binary wins over added)",
      diff("diff --git a/icon.ico b/icon.ico", "new file mode 100644", "GIT binary patch", "literal 12", "zcmZ"),
      { changeKind: "binary", additions: 0 },
    ],
    [
      "a mode change only",
      diff("diff --git a/run.sh b/run.sh", "old mode 100644", "new mode 100755"),
      { changeKind: "modified", hunks: [] },
    ],
    ["a header without ' b/'", diff("diff --git a/odd"), { path: "odd", oldPath: "odd", changeKind: "modified" }],
    [
      "a path that itself holds ' b/', named twice",
      diff("diff --git a/a b/c b/a b/c"),
      { oldPath: "a b/c", path: "a b/c", changeKind: "modified" },
    ],
    [
      "a renamed path holding ' b/', whole from its rename lines",
      diff("diff --git a/x b/y b/z", "rename from x b/y", "rename to z"),
      { oldPath: "x b/y", path: "z", changeKind: "renamed" },
    ],
  ])("reads %s", (_name, text, expected) => {
    const files = parseDiff(text);
    expect(files).toHaveLength(1);
    expect(files[0]).toMatchObject(expected);
  });

  it("skips the no-newline marker without ending the hunk or counting it", () => {
    const [file] = parseDiff(
      diff(
        "diff --git a/a.txt b/a.txt",
        "@@ -1,2 +1,2 @@",
        " keep",
        "-last",
        "\\ No newline at end of file",
        "+last!",
        "\\ No newline at end of file",
      ),
    );
    expect(file!.hunks[0]!.lines.map((line) => line.kind)).toEqual(["context", "del", "add"]);
    expect(file).toMatchObject({ additions: 1, deletions: 1 });
  });

  it("does not read the final line feed as one more context line", () => {
    const [file] = parseDiff(diff("diff --git a/a b/a", "@@ -1 +1 @@", "-x", "+y"));
    expect(file!.hunks[0]!.lines).toHaveLength(2);
  });

  it("keeps an empty line inside a hunk as context (editors strip the lone blank)", () => {
    const [file] = parseDiff("diff --git a/a b/a\n@@ -1,3 +1,3 @@\n one\n\n-three\n+3\n");
    expect(file!.hunks[0]!.lines.map((line) => [line.kind, line.oldLineNo, line.newLineNo])).toEqual([
      ["context", 1, 1],
      ["context", 2, 2],
      ["del", 3, null],
      ["add", null, 3],
    ]);
  });

  it.each([
    ["without counts", "@@ -7 +9 @@", 7, 9],
    ["with a section heading after it", "@@ -3,2 +4,6 @@ class Foo {", 3, 4],
    ["with a zero count", "@@ -0,0 +1 @@", 0, 1],
  ])("opens a hunk on a header %s", (_name, header, oldStart, newStart) => {
    const [file] = parseDiff(diff("diff --git a/a b/a", header, "+x"));
    expect(file!.hunks[0]).toMatchObject({ header, oldStart, newStart });
    expect(file!.hunks[0]!.lines[0]).toMatchObject({ newLineNo: newStart });
  });

  it("ends a hunk on a line it cannot read, and opens none for a malformed header", () => {
    const [file] = parseDiff(
      diff("diff --git a/a b/a", "@@ -1 +1 @@", "+x", "@@ garbage @@", "+not counted", "@@ -5 +5 @@", "-y"),
    );
    expect(file!.hunks.map((hunk) => hunk.lines.length)).toEqual([1, 1]);
    expect(file).toMatchObject({ additions: 1, deletions: 1 });
  });

  it("reads a diff written with Windows line ends without carriage returns in paths or text", () => {
    const text = modified.replaceAll("\n", "\r\n");
    const [file] = parseDiff(text);
    expect(file).toMatchObject({ path: "src/app.ts", additions: 2, deletions: 1 });
    expect(file!.hunks[0]!.header).toBe("@@ -10,4 +10,5 @@ export function start() {");
    expect(file!.hunks[0]!.lines.every((line) => !line.text.includes("\r"))).toBe(true);
    expect(file!.hunks[0]!.lines).toHaveLength(6);
  });

  it("splits several files, ignoring anything before the first header", () => {
    const text = "warning: something\n" + modified + diff("diff --git a/b.ts b/b.ts", "@@ -1 +1 @@", "-a", "+b");
    expect(parseDiff(text).map((file) => file.path)).toEqual(["src/app.ts", "b.ts"]);
  });

  it.each([[""], ["   \n\n"]])("gives no files for empty or blank text %j", (text) => {
    expect(parseDiff(text)).toEqual([]);
  });

  it("reads a diff of several megabytes whole", () => {
    const body = Array.from({ length: 10_000 }, (_, i) => `+line ${i} ${"x".repeat(160)}`);
    const files = Array.from({ length: 5 }, (_, f) =>
      diff(`diff --git a/f${f}.ts b/f${f}.ts`, "new file mode 100644", "@@ -0,0 +1,10000 @@", ...body),
    ).join("");
    expect(files.length).toBeGreaterThan(8_000_000);
    const parsed = parseDiff(files);
    expect(parsed).toHaveLength(5);
    expect(parsed.every((file) => file.additions === 10_000 && file.hunks[0]!.lines.at(-1)!.newLineNo === 10_000)).toBe(
      true,
    );
  });
});

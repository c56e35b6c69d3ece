// The hidden stretches around hunks, their step-wise opening, and the body they give the viewer.
import { describe, expect, it } from "vitest";
import { contextGaps, expandGap, hiddenLines, revealedLines, type GapExpansion } from "./contextGaps";
import { diffBody } from "./diffBody";
import { parseDiff } from "./parseDiff";
import { sideBySideRows } from "./sideBySide";

const hunksOf = (...lines: string[]) => parseDiff(["diff --git a/f b/f", ...lines].join("\n"))[0]!.hunks;

// New lines 10-12 (old 8-10) and 50-52 (old 49-51) in a file of 100 lines.
const twoHunks = hunksOf("@@ -8,3 +10,3 @@", " a", " b", " c", "@@ -49,3 +50,3 @@", " x", "-y", "+Y", " z");

describe("contextGaps", () => {
  it("finds the leading, between and trailing stretches with the line offset inside each", () => {
    expect(
      contextGaps(twoHunks, 100).map(({ kind, key, startNewLine, endNewLine, delta }) => ({
        kind,
        key,
        startNewLine,
        endNewLine,
        delta,
      })),
    ).toEqual([
      { kind: "leading", key: "leading", startNewLine: 1, endNewLine: 9, delta: 2 },
      { kind: "between", key: "between:0", startNewLine: 13, endNewLine: 49, delta: 1 },
      { kind: "trailing", key: "trailing", startNewLine: 53, endNewLine: 100, delta: 1 },
    ]);
  });

  it("offers nothing around a hunk that covers the whole file, nor between touching hunks", () => {
    expect(contextGaps(hunksOf("@@ -1,2 +1,2 @@", " a", " b"), 2)).toEqual([]);
    expect(contextGaps(hunksOf("@@ -1,2 +1,2 @@", " a", " b", "@@ -3 +3 @@", "-c", "+C"), 3)).toEqual([]);
  });

  it("takes a side without lines to name the line before the change, so no line falls between gaps", () => {
    // Zero-context diffs: a pure deletion after new line 5, then a pure insertion after old line 20.
    const hunks = hunksOf("@@ -6,2 +5,0 @@", "-gone", "-gone", "@@ -20,0 +19,1 @@", "+new");
    expect(
      contextGaps(hunks, 30).map(({ startNewLine, endNewLine, delta }) => [startNewLine, endNewLine, delta]),
    ).toEqual([
      [1, 5, 0],
      [6, 18, -2],
      [20, 30, -1],
    ]);
  });

  it("opens a gap of 45 hidden lines in three clicks of 20, 20 and 5, from either edge", () => {
    const [gap] = contextGaps(hunksOf("@@ -1 +1 @@", " a", "@@ -47 +47 @@", " b"), 47);
    expect(hiddenLines(gap!)).toBe(45);
    let state: GapExpansion = { top: 0, bottom: 0 };
    const clicks: number[] = [];
    for (const edge of ["top", "bottom", "top"] as const) {
      const next = expandGap(gap!, state, edge);
      clicks.push(next.top + next.bottom - state.top - state.bottom);
      state = next;
    }
    expect(clicks).toEqual([20, 20, 5]);
    expect(hiddenLines(gap!, state)).toBe(0);
    const { top, bottom } = revealedLines(gap!, state);
    expect(top).toEqual(Array.from({ length: 25 }, (_, i) => 2 + i));
    expect(bottom).toEqual(Array.from({ length: 20 }, (_, i) => 27 + i));
  });
});

describe("diffBody", () => {
  const fileLines = Array.from({ length: 100 }, (_, i) => `line ${i + 1}`);
  const rows = twoHunks.map(sideBySideRows);
  const outline = (expansions = {}) =>
    diffBody(twoHunks, rows, fileLines, expansions).map((item) =>
      item.type === "hunk"
        ? "hunk"
        : item.type === "gap"
          ? `gap ${item.hidden}${item.offersDown ? " ↓" : ""}${item.offersUp ? " ↑" : ""}`
          : `${item.row.left?.lineNo ?? "-"}/${item.row.right?.lineNo}`,
    );

  it("shows only the hunks until the file's lines are there", () => {
    expect(diffBody(twoHunks, rows, null, {}).filter((item) => item.type === "gap")).toEqual([]);
  });

  it("puts each gap's bar between its revealed lines, a leading gap offering only ↑ and a trailing gap only ↓", () => {
    const body = outline({
      leading: { top: 0, bottom: 2 },
      "between:0": { top: 1, bottom: 1 },
      trailing: { top: 2, bottom: 0 },
    });
    expect(body).toEqual([
      "gap 7 ↑",
      "6/8",
      "7/9",
      "hunk",
      "8/10",
      "9/11",
      "10/12",
      "12/13",
      "gap 35 ↓ ↑",
      "48/49",
      "hunk",
      "49/50",
      "50/51",
      "51/52",
      "52/53",
      "53/54",
      "gap 46 ↓",
    ]);
  });

  it("drops a bar once nothing is hidden, and leaves out old numbers below 1", () => {
    const hunks = hunksOf("@@ -1,1 +3,1 @@", " c");
    const body = diffBody(hunks, hunks.map(sideBySideRows), ["new a", "new b", "c"], {
      leading: { top: 0, bottom: 2 },
    });
    expect(body.map((item) => item.type)).toEqual(["row", "row", "hunk", "row"]);
    expect(body[0]).toMatchObject({ row: { left: null, right: { lineNo: 1, text: "new a" } } });
  });
});

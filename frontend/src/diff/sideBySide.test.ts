// Side-by-side rows: context on both sides, runs of deletions paired with the additions after them.
import { describe, expect, it } from "vitest";
import { parseDiff } from "./parseDiff";
import { sideBySideRows } from "./sideBySide";

const hunkOf = (...lines: string[]) =>
  parseDiff(["diff --git a/f b/f", "@@ -1,9 +1,9 @@", ...lines].join("\n"))[0]!.hunks[0]!;
const shape = (lines: string[]) =>
  sideBySideRows(hunkOf(...lines)).map(({ left, right }) => [
    left ? `${left.lineNo}${left.changed ? "-" : ""}` : null,
    right ? `${right.lineNo}${right.changed ? "+" : ""}` : null,
  ]);

describe("sideBySideRows", () => {
  it.each([
    [
      "three deletions and one addition: one pair, two rows with an empty right side",
      [" a", "-b", "-c", "-d", "+B"],
      [
        ["1", "1"],
        ["2-", "2+"],
        ["3-", null],
        ["4-", null],
      ],
    ],
    [
      "more additions than deletions leave the left side empty",
      ["-a", "+A", "+A2"],
      [
        ["1-", "1+"],
        [null, "2+"],
      ],
    ],
    [
      "an addition before a deletion does not pair with it",
      ["+x", "-y", " z"],
      [
        [null, "1+"],
        ["1-", null],
        ["2", "2"],
      ],
    ],
    [
      "separate runs pair only within themselves",
      ["-a", "+A", " k", "-b", "+B"],
      [
        ["1-", "1+"],
        ["2", "2"],
        ["3-", "3+"],
      ],
    ],
  ])("%s", (_name, lines, expected) => {
    expect(shape(lines)).toEqual(expected);
  });

  it("carries each side's own text", () => {
    const [row] = sideBySideRows(hunkOf("-old text", "+new text"));
    expect([row!.left!.text, row!.right!.text]).toEqual(["old text", "new text"]);
  });
});

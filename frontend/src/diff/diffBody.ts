// The viewer's body of one file as one flat list of same-height items: gap bars,
// hunk separators and rows, in reading order, so a long file renders only what is in view.
import { contextGaps, hiddenLines, revealedLines, type ContextGap, type GapExpansion } from "./contextGaps";
import type { DiffHunk } from "./parseDiff";
import type { SideBySideRow } from "./sideBySide";

export type BodyItem =
  | { type: "hunk"; key: string; header: string }
  | { type: "row"; key: string; row: SideBySideRow }
  | { type: "gap"; key: string; gap: ContextGap; hidden: number; offersUp: boolean; offersDown: boolean };

export type Expansions = Readonly<Record<string, GapExpansion>>;

function revealedRow(gap: ContextGap, fileLines: readonly string[], newLine: number): BodyItem {
  const text = fileLines[newLine - 1] ?? "";
  const oldLine = newLine - gap.delta;
  return {
    type: "row",
    key: `ctx:${newLine}`,
    row: {
      left: oldLine >= 1 ? { lineNo: oldLine, text, changed: false } : null,
      right: { lineNo: newLine, text, changed: false },
    },
  };
}

/**
 * `rowsPerHunk` are the hunks' rows, built once per file shown; `fileLines` are the file's
 * lines, or null while they load or when they could not be read (then only the hunks show).
 */
export function diffBody(
  hunks: readonly DiffHunk[],
  rowsPerHunk: readonly SideBySideRow[][],
  fileLines: readonly string[] | null,
  expansions: Expansions,
): BodyItem[] {
  const items: BodyItem[] = [];
  const gaps = fileLines ? contextGaps(hunks, fileLines.length) : [];
  const gapBefore = new Map<number, ContextGap>();
  let trailing: ContextGap | null = null;
  for (const gap of gaps) {
    if (gap.kind === "trailing") trailing = gap;
    else gapBefore.set(gap.hunkAfter!, gap);
  }
  const pushGap = (gap: ContextGap) => {
    const expansion = expansions[gap.key];
    const { top, bottom } = revealedLines(gap, expansion);
    for (const line of top) items.push(revealedRow(gap, fileLines!, line));
    const hidden = hiddenLines(gap, expansion);
    if (hidden > 0)
      items.push({
        type: "gap",
        key: `gap:${gap.key}`,
        gap,
        hidden,
        offersUp: gap.kind !== "trailing",
        offersDown: gap.kind !== "leading",
      });
    for (const line of bottom) items.push(revealedRow(gap, fileLines!, line));
  };
  hunks.forEach((hunk, index) => {
    const gap = gapBefore.get(index);
    if (gap) pushGap(gap);
    items.push({ type: "hunk", key: `hunk:${index}`, header: hunk.header });
    rowsPerHunk[index]!.forEach((row, rowIndex) => items.push({ type: "row", key: `row:${index}:${rowIndex}`, row }));
  });
  if (trailing) pushGap(trailing);
  return items;
}

export const hiddenLinesLabel = (count: number) => `${count} hidden ${count === 1 ? "line" : "lines"}`;

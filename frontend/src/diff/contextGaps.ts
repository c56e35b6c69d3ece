// The unchanged stretches of a file between its hunks, and how far each has been opened.
import type { DiffHunk } from "./parseDiff";

export type GapKind = "leading" | "between" | "trailing";

export interface ContextGap {
  kind: GapKind;
  key: string;
  /** New-file line numbers, inclusive. */
  startNewLine: number;
  endNewLine: number;
  /** New line number minus old line number inside the gap. */
  delta: number;
  hunkBefore: number | null;
  hunkAfter: number | null;
}

/** Lines revealed at the gap's top (after the hunk above) and at its bottom (before the hunk below). */
export interface GapExpansion {
  top: number;
  bottom: number;
}

export const EXPAND_STEP = 20;
const CLOSED: GapExpansion = { top: 0, bottom: 0 };

interface HunkSpan {
  newBefore: number;
  newLast: number;
  oldBefore: number;
  oldLast: number;
}

// A hunk side without lines names, as its start, the line before the change (as in "-0,0" of a new file).
function spanOf(hunk: DiffHunk): HunkSpan {
  let firstNew: number | null = null;
  let lastNew: number | null = null;
  let firstOld: number | null = null;
  let lastOld: number | null = null;
  for (const line of hunk.lines) {
    if (line.newLineNo !== null) {
      firstNew ??= line.newLineNo;
      lastNew = line.newLineNo;
    }
    if (line.oldLineNo !== null) {
      firstOld ??= line.oldLineNo;
      lastOld = line.oldLineNo;
    }
  }
  return {
    newBefore: firstNew === null ? hunk.newStart : firstNew - 1,
    newLast: lastNew ?? hunk.newStart,
    oldBefore: firstOld === null ? hunk.oldStart : firstOld - 1,
    oldLast: lastOld ?? hunk.oldStart,
  };
}

export function contextGaps(hunks: readonly DiffHunk[], totalLines: number): ContextGap[] {
  if (hunks.length === 0) return [];
  const spans = hunks.map(spanOf);
  const gaps: ContextGap[] = [];
  const first = spans[0]!;
  if (first.newBefore >= 1) {
    gaps.push({
      kind: "leading",
      key: "leading",
      startNewLine: 1,
      endNewLine: first.newBefore,
      delta: first.newBefore - first.oldBefore,
      hunkBefore: null,
      hunkAfter: 0,
    });
  }
  for (let index = 1; index < spans.length; index++) {
    const before = spans[index - 1]!;
    const after = spans[index]!;
    if (after.newBefore <= before.newLast) continue;
    gaps.push({
      kind: "between",
      key: `between:${index - 1}`,
      startNewLine: before.newLast + 1,
      endNewLine: after.newBefore,
      delta: after.newBefore - after.oldBefore,
      hunkBefore: index - 1,
      hunkAfter: index,
    });
  }
  const last = spans[spans.length - 1]!;
  if (totalLines > last.newLast) {
    gaps.push({
      kind: "trailing",
      key: "trailing",
      startNewLine: last.newLast + 1,
      endNewLine: totalLines,
      delta: last.newLast - last.oldLast,
      hunkBefore: spans.length - 1,
      hunkAfter: null,
    });
  }
  return gaps;
}

export function hiddenLines(gap: ContextGap, expansion: GapExpansion = CLOSED): number {
  return Math.max(0, gap.endNewLine - expansion.bottom - (gap.startNewLine + expansion.top) + 1);
}

/** One click of "↓" (at the top) or "↑" (at the bottom): at most a step, never past what is hidden. */
export function expandGap(gap: ContextGap, expansion: GapExpansion = CLOSED, edge: "top" | "bottom"): GapExpansion {
  const step = Math.min(EXPAND_STEP, hiddenLines(gap, expansion));
  return edge === "top"
    ? { ...expansion, top: expansion.top + step }
    : { ...expansion, bottom: expansion.bottom + step };
}

/** The new-file line numbers revealed at the gap's top and at its bottom. */
export function revealedLines(gap: ContextGap, expansion: GapExpansion = CLOSED): { top: number[]; bottom: number[] } {
  const top: number[] = [];
  for (let line = gap.startNewLine; line < gap.startNewLine + expansion.top && line <= gap.endNewLine; line++)
    top.push(line);
  const bottom: number[] = [];
  for (
    let line = Math.max(gap.endNewLine - expansion.bottom + 1, gap.startNewLine + expansion.top);
    line <= gap.endNewLine;
    line++
  )
    bottom.push(line);
  return { top, bottom };
}

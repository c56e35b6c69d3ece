// Which lines of a file the code peek shows around a finding: the flagged range, the context
// around it and how far each expansion reaches.

/** Lines shown on each side of the flagged range, and added by each expansion. */
export const PEEK_CONTEXT = 20;

/** The file's lines: split at line feeds, one trailing empty line dropped. */
export function fileLines(text: string): string[] {
  const lines = text.split("\n");
  if (lines.length > 0 && lines[lines.length - 1] === "") lines.pop();
  return lines;
}

export interface FlaggedRange {
  /** First and last line of the range, counted from 1. */
  start: number;
  end: number;
  /** The finding's line lies past the end of the file: the range is the last line, not highlighted. */
  beyondEnd: boolean;
}

export function flaggedRange(line: number, endLine: number | null | undefined, lineCount: number): FlaggedRange {
  const start = Math.max(1, line);
  if (start > lineCount) return { start: lineCount, end: lineCount, beyondEnd: true };
  return { start, end: Math.min(lineCount, Math.max(start, endLine ?? start)), beyondEnd: false };
}

export interface PeekWindow {
  /** First and last shown line, counted from 1; first > last for an empty file. */
  first: number;
  last: number;
  hiddenAbove: number;
  hiddenBelow: number;
}

/** The shown lines: the range with its context and the expansions on each side, clipped to the file. */
export function peekWindow(
  range: FlaggedRange,
  lineCount: number,
  expandedAbove: number,
  expandedBelow: number,
): PeekWindow {
  const first = Math.max(1, range.start - PEEK_CONTEXT - expandedAbove);
  const last = Math.min(lineCount, range.end + PEEK_CONTEXT + expandedBelow);
  return { first, last, hiddenAbove: first - 1, hiddenBelow: Math.max(0, lineCount - last) };
}

/** "<n> line" or "<n> lines". */
export const lineCount = (count: number): string => `${count} ${count === 1 ? "line" : "lines"}`;

/** The first seven characters of a commit id. */
export const shortCommit = (commit: string): string => commit.slice(0, 7);

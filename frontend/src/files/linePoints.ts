// Where a selection's ends fall in a windowed file, counted in the file's own lines, and
// the text between them: what a copy gives when some selected lines are not in the page.

export interface LinePoint {
  line: number;
  column: number;
}

/** The line-start gap or line element holding `node`, below `code`. */
const holderOf = (code: HTMLElement, node: Node): HTMLElement | null => {
  for (let at: Node | null = node; at && at !== code; at = at.parentNode) {
    if (at instanceof HTMLElement && (at.dataset.line !== undefined || at.dataset.lineGapEnd !== undefined)) return at;
  }
  return null;
};

/**
 * The place of a selection point in the file. Lines carry `data-line` (their index) and the
 * gaps standing for lines left out carry `data-line-gap-end` (the index of the line after
 * them). A point before the code is the file's start; one after it is the file's end.
 */
export function pointInLines(code: HTMLElement, node: Node, offset: number, lines: readonly string[]): LinePoint {
  const fileEnd = { line: lines.length - 1, column: lines.at(-1)?.length ?? 0 };
  const inside = document.createRange();
  inside.selectNodeContents(code);
  const side = inside.comparePoint(node, offset);
  if (side !== 0) return side < 0 ? { line: 0, column: 0 } : fileEnd;
  const holder = holderOf(code, node);
  if (!holder) {
    // The point sits between the code's own children: the child after it tells the place.
    const after = node.childNodes[offset];
    if (after instanceof HTMLElement && after.dataset.line !== undefined)
      return { line: Number(after.dataset.line), column: 0 };
    if (after instanceof HTMLElement && after.dataset.lineGapEnd !== undefined) return gapPoint(after, lines);
    return after ? { line: 0, column: 0 } : fileEnd;
  }
  if (holder.dataset.lineGapEnd !== undefined) return gapPoint(holder, lines);
  const line = Number(holder.dataset.line);
  const before = document.createRange();
  before.setStart(holder, 0);
  before.setEnd(node, offset);
  return { line, column: Math.min(before.toString().length, lines[line]?.length ?? 0) };
}

function gapPoint(gap: HTMLElement, lines: readonly string[]): LinePoint {
  const end = Number(gap.dataset.lineGapEnd);
  return end >= lines.length ? { line: lines.length - 1, column: lines.at(-1)?.length ?? 0 } : { line: end, column: 0 };
}

/** The file's text from one point to another, lines joined by line feeds. */
export function textBetween(lines: readonly string[], from: LinePoint, to: LinePoint): string {
  const [start, end] =
    from.line < to.line || (from.line === to.line && from.column <= to.column) ? [from, to] : [to, from];
  if (start.line === end.line) return (lines[start.line] ?? "").slice(start.column, end.column);
  const middle = lines.slice(start.line + 1, end.line);
  return [(lines[start.line] ?? "").slice(start.column), ...middle, (lines[end.line] ?? "").slice(0, end.column)].join(
    "\n",
  );
}

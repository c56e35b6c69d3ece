// Lays a hunk out as side-by-side rows: old file on the left, new file on the right.
import type { DiffHunk } from "./parseDiff";

export interface RowSide {
  lineNo: number;
  text: string;
  changed: boolean;
}

export interface SideBySideRow {
  left: RowSide | null;
  right: RowSide | null;
}

export function sideBySideRows(hunk: DiffHunk): SideBySideRow[] {
  const rows: SideBySideRow[] = [];
  const lines = hunk.lines;
  let index = 0;
  while (index < lines.length) {
    const line = lines[index]!;
    if (line.kind === "context") {
      rows.push({
        left: { lineNo: line.oldLineNo!, text: line.text, changed: false },
        right: { lineNo: line.newLineNo!, text: line.text, changed: false },
      });
      index++;
      continue;
    }
    // A run of deletions and the run of additions right after it pair up row by row.
    const deleted = [];
    while (index < lines.length && lines[index]!.kind === "del") deleted.push(lines[index++]!);
    const added = [];
    while (index < lines.length && lines[index]!.kind === "add") added.push(lines[index++]!);
    for (let pair = 0; pair < Math.max(deleted.length, added.length); pair++) {
      const del = deleted[pair];
      const add = added[pair];
      rows.push({
        left: del ? { lineNo: del.oldLineNo!, text: del.text, changed: true } : null,
        right: add ? { lineNo: add.newLineNo!, text: add.text, changed: true } : null,
      });
    }
  }
  return rows;
}

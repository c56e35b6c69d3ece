// The file tree as the flat list of rows it shows: each open folder's entries follow it,
// one level deeper, so a long tree can be windowed like any other list.
import type { ExplorerEntry } from "./explorerEntry";

export interface TreeRow {
  entry: ExplorerEntry;
  /** 1 for the project's top level. */
  level: number;
  /** The entry's place among its folder's entries, from 1, and their number. */
  position: number;
  siblings: number;
}

/** The rows in tree order; a folder's entries show once it is open, listed and no longer loading. */
export function treeRows(
  roots: readonly ExplorerEntry[],
  expanded: ReadonlySet<string>,
  children: ReadonlyMap<string, readonly ExplorerEntry[]>,
  loading: ReadonlySet<string>,
): TreeRow[] {
  const rows: TreeRow[] = [];
  // An explicit stack, so a deep tree cannot exhaust the call stack.
  const stack: { entries: readonly ExplorerEntry[]; next: number; level: number }[] = [
    { entries: roots, next: 0, level: 1 },
  ];
  while (stack.length > 0) {
    const top = stack.at(-1)!;
    if (top.next >= top.entries.length) {
      stack.pop();
      continue;
    }
    const entry = top.entries[top.next++]!;
    rows.push({ entry, level: top.level, position: top.next, siblings: top.entries.length });
    const kids =
      entry.isDir && expanded.has(entry.path) && !loading.has(entry.path) ? children.get(entry.path) : undefined;
    if (kids && kids.length > 0) stack.push({ entries: kids, next: 0, level: top.level + 1 });
  }
  return rows;
}

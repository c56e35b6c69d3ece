// The file tree's flat rows: which entries show, at what level and place among their siblings.
import { describe, expect, it } from "vitest";
import { treeRows } from "./treeRows";

const dir = (path: string) => ({ name: path.split("/").pop()!, path, isDir: true });
const file = (path: string) => ({ name: path.split("/").pop()!, path, isDir: false });

const ROOTS = [dir("a"), dir("b"), file("c.txt")];
const CHILDREN = new Map([
  ["a", [dir("a/x"), file("a/y.txt")]],
  ["a/x", [file("a/x/z.txt")]],
  ["b", [file("b/w.txt")]],
]);

const shown = (expanded: string[], loading: string[] = []) =>
  treeRows(ROOTS, new Set(expanded), CHILDREN, new Set(loading)).map(
    (row) => `${row.entry.path}@${row.level}:${row.position}/${row.siblings}`,
  );

describe("treeRows", () => {
  it.each([
    ["nothing open", [], [], ["a@1:1/3", "b@1:2/3", "c.txt@1:3/3"]],
    [
      "nested folders open, in tree order",
      ["a", "a/x", "b"],
      [],
      ["a@1:1/3", "a/x@2:1/2", "a/x/z.txt@3:1/1", "a/y.txt@2:2/2", "b@1:2/3", "b/w.txt@2:1/1", "c.txt@1:3/3"],
    ],
    ["an open folder inside a closed one", ["a/x"], [], ["a@1:1/3", "b@1:2/3", "c.txt@1:3/3"]],
    ["an open folder still loading", ["a", "a/x"], ["a"], ["a@1:1/3", "b@1:2/3", "c.txt@1:3/3"]],
    ["an open folder never listed", ["c.txt", "b"], [], ["a@1:1/3", "b@1:2/3", "b/w.txt@2:1/1", "c.txt@1:3/3"]],
  ])("with %s", (_case, expanded, loading, rows) => {
    expect(shown(expanded, loading)).toEqual(rows);
  });

  it("flattens a tree deeper than the call stack would allow", () => {
    const depth = 20_000;
    // Each folder holds the next; the paths need not spell out the nesting here.
    const chain = Array.from({ length: depth }, (_, i) => `d${i}`);
    const children = new Map(chain.slice(0, -1).map((path, i) => [path, [dir(chain[i + 1]!)]]));
    const rows = treeRows([dir(chain[0]!)], new Set(chain), children, new Set());
    expect(rows).toHaveLength(depth);
    expect(rows.at(-1)!.level).toBe(depth);
  });
});

// The flowchart label repair beyond the common cases: which statements it leaves alone,
// each shape's delimiters, and the lines where quoting would change what the author meant.
import { describe, expect, it } from "vitest";
import { repairFlowchart } from "./repairFlowchart";

describe("repairFlowchart", () => {
  it.each([
    [
      "stadium, cylinder and circle shapes",
      "flowchart LR\n  A([go, now]) --> B[(db, main)] --> C((x, y))",
      'flowchart LR\n  A(["go, now"]) --> B[("db, main")] --> C(("x, y"))',
    ],
    ["round and rhombus shapes", "graph TD\n  A(wait, then) --> B{ok?}", 'graph TD\n  A("wait, then") --> B{"ok?"}'],
    [
      "labels of plain words, paths and times",
      "graph TD\n  A[src/app.ts at 10:30] --> B[v1.2_beta-3]",
      "graph TD\n  A[src/app.ts at 10:30] --> B[v1.2_beta-3]",
    ],
    ["an empty or blank label", "graph TD\n  A[] --> B[  ]", "graph TD\n  A[] --> B[  ]"],
    [
      "an opener without a close, copied as it stands",
      "graph TD\n  A[never closed --> B",
      "graph TD\n  A[never closed --> B",
    ],
    ["a lone bar, copied as it stands", "graph TD\n  A --> B %% a|b", "graph TD\n  A --> B %% a|b"],
    [
      "nested brackets of the same kind, kept whole in one label",
      "graph TD\n  A[list [a, b] here]",
      'graph TD\n  A["list [a, b] here"]',
    ],
    [
      "click, linkStyle and class statements in any case",
      "flowchart TD\n  A[a] --> B\n  CLICK A call cb()\n  linkStyle 0 stroke:#f00\n  class A,B warn",
      "flowchart TD\n  A[a] --> B\n  CLICK A call cb()\n  linkStyle 0 stroke:#f00\n  class A,B warn",
    ],
    [
      "a node whose name only starts like a statement",
      "flowchart TD\n  classy[a, b] --> B",
      'flowchart TD\n  classy["a, b"] --> B',
    ],
    [
      "comment lines inside the chart",
      "flowchart TD\n  %% A[not, a node]\n  A[a, b]",
      'flowchart TD\n  %% A[not, a node]\n  A["a, b"]',
    ],
    [
      "a chart named after blank lines and comments",
      "\n\n%% intro\nFLOWCHART TD\n  A[a, b]",
      '\n\n%% intro\nFLOWCHART TD\n  A["a, b"]',
    ],
    [
      "other diagram kinds, untouched",
      "classDiagram\n  A : +run(x, y)\nstateDiagram\n  [*] --> S",
      "classDiagram\n  A : +run(x, y)\nstateDiagram\n  [*] --> S",
    ],
    [
      "an edge label and a node label on one line",
      "graph TD\n  A -->|why? because| B(done!)",
      'graph TD\n  A -->|"why? because"| B("done!")',
    ],
  ])("%s", (_name, source, repaired) => {
    expect(repairFlowchart(source)).toBe(repaired);
  });

  it("quotes every line of a long chart the same way as a short one", () => {
    const line = "  N[step (x)] --> M";
    const source = ["flowchart TD", ...Array.from({ length: 500 }, () => line)].join("\n");
    const repaired = repairFlowchart(source).split("\n");
    expect(repaired).toHaveLength(501);
    expect(new Set(repaired.slice(1))).toEqual(new Set(['  N["step (x)"] --> M']));
  });
});

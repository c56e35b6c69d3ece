// The memory view's rules: filters, category counts, orders, health bars,
// helpfulness, ages and which screen shows.
import { describe, expect, it } from "vitest";
import {
  ageText,
  averageHelpfulRate,
  categoryCounts,
  filterEntries,
  healthBars,
  shortTaskId,
  sortEntries,
  type MemoryEntry,
  type SortOrder,
} from "../models/memoryModel";
import { memoryScreen } from "./memoryScreen";
import { countCompletedTasks, unlockProgressPercent } from "./unlock";
import type { TaskSummary } from "../tasks/types";

const entry = (id: string, fields: Partial<MemoryEntry> = {}): MemoryEntry => ({
  id,
  file: "project-facts.md",
  category: "pattern",
  categoryLabel: "Patterns",
  summary: `summary ${id}`,
  content: `content ${id}`,
  importance: 0.5,
  sourceTaskId: "",
  createdAt: "2026-01-01T00:00:00Z",
  updatedAt: "2026-01-01T00:00:00Z",
  useCount: 0,
  archived: false,
  ...fields,
});

describe("filtering", () => {
  const entries = [
    entry("a", { summary: "Use Zustand stores", content: "one per area", importance: 0.9, category: "pattern" }),
    entry("b", { summary: "Tabs", content: "Prefer TABS over spaces", importance: 0.4, category: "preference" }),
    entry("c", { summary: "", content: "zustand again", importance: 0.2, category: "decision" }),
    entry("d", { summary: "Edge", content: "exactly the minimum", importance: 0.4, category: "pattern" }),
  ];
  it.each([
    ["no filter keeps all", "", 0, ["a", "b", "c", "d"]],
    ["search matches summary or content, any case", "ZUSTAND", 0, ["a", "c"]],
    ["search is trimmed; blanks are no search", "   ", 0, ["a", "b", "c", "d"]],
    ["search across the summary/content join", "stores one", 0, ["a"]],
    ["minimum is inclusive", "", 0.4, ["a", "b", "d"]],
    ["search and minimum together", "tabs", 0.5, []],
  ])("%s", (_name, search, minImportance, ids) => {
    expect(filterEntries(entries, { search, minImportance }).map((e) => e.id)).toEqual(ids);
  });

  it("counts categories after the filter, the total under all", () => {
    const filtered = filterEntries(entries, { search: "", minImportance: 0.3 });
    expect(categoryCounts(filtered)).toEqual({ all: 3, pattern: 2, preference: 1 });
  });
});

describe("sorting", () => {
  const entries = [
    entry("old-important", {
      importance: 0.9,
      createdAt: "2026-01-01",
      lastUsedAt: "2026-03-01",
      helpfulCount: 1,
      noiseCount: 1,
    }),
    entry("new-important", { importance: 0.9, createdAt: "2026-02-01", helpfulCount: 3, noiseCount: 1 }),
    entry("unused-low", { importance: 0.1, createdAt: "2026-01-15" }),
    entry("used-low", { importance: 0.2, createdAt: "2026-01-10", lastUsedAt: "2026-04-01", helpfulCount: 1 }),
  ];
  it.each<[SortOrder, string[]]>([
    ["importance", ["new-important", "old-important", "used-low", "unused-low"]],
    // Never used counts as the empty text and goes last; ties newest first.
    ["recency", ["used-low", "old-important", "new-important", "unused-low"]],
    ["created", ["new-important", "unused-low", "used-low", "old-important"]],
    // Without feedback the ratio is 0.
    ["helpfulness", ["used-low", "new-important", "old-important", "unused-low"]],
  ])("%s", (order, ids) => {
    expect(sortEntries(entries, order).map((e) => e.id)).toEqual(ids);
  });
});

describe("health bars", () => {
  it("sum categories per file in the fixed file order; a zero target gives an empty bar; fill capped at 100", () => {
    const bars = healthBars({
      categories: [
        { file: "mistakes.md", countActive: 3, softTarget: 0 },
        { file: "project-facts.md", countActive: 10, softTarget: 20 },
        { file: "project-facts.md", countActive: 5, softTarget: 40 },
        { file: "decisions.md", countActive: 50, softTarget: 40 },
        { file: "unknown.md", countActive: 1, softTarget: 1 },
      ],
    });
    expect(bars.map((bar) => [bar.label, bar.countActive, bar.softTarget, bar.fillPercent])).toEqual([
      ["Project facts", 15, 60, 25],
      ["Decisions", 50, 40, 100],
      ["Mistakes", 3, 0, 0],
    ]);
    expect(healthBars(null)).toEqual([]);
  });
});

describe("helpfulness", () => {
  it("averages the live entries with feedback only", () => {
    expect(
      averageHelpfulRate([
        entry("a", { helpfulCount: 3, noiseCount: 1, misleadingCount: 0 }),
        entry("b", { helpfulCount: 1, noiseCount: 1 }),
        entry("c"),
        entry("archived", { archived: true, helpfulCount: 0, misleadingCount: 9 }),
      ]),
    ).toBe(63);
    expect(averageHelpfulRate([entry("c"), entry("x", { archived: true, helpfulCount: 1 })])).toBeNull();
  });
});

describe("ages and ids", () => {
  const now = Date.parse("2026-06-01T12:00:00Z");
  const before = (seconds: number) => new Date(now - seconds * 1000).toISOString();
  it.each([
    [before(59), "just now"],
    [before(60), "1m"],
    [before(59 * 60 + 59), "59m"],
    [before(3600), "1h"],
    [before(23 * 3600 + 3599), "23h"],
    [before(86400), "1d"],
    [before(29 * 86400), "29d"],
    [before(30 * 86400), "1mo"],
    [before(359 * 86400), "11mo"],
    [before(360 * 86400), "1y"],
    [before(800 * 86400), "2y"],
    ["not a time", null],
    [null, null],
  ])("%s → %s", (time, text) => {
    expect(ageText(time, now)).toBe(text);
  });

  it.each([
    ["task-01HZXABCDEF", "01HZXABCDEF"],
    ["task-01HZXABCDEFGHJ", "01HZXABCDEFG…"],
    ["plain-id", "plain-id"],
  ])("chip text of %s", (id, text) => expect(shortTaskId(id)).toBe(text));
});

describe("the lock", () => {
  const tasks = (statuses: string[]): Record<string, TaskSummary> =>
    Object.fromEntries(
      statuses.map((status, i) => [`t${i}`, { id: `t${i}`, title: "", stage: "release", status, type: "task" }]),
    );

  it("counts completed tasks and fills the progress bar", () => {
    expect(countCompletedTasks(tasks(["completed", "active", "completed", "cancelled"]))).toBe(2);
    expect([0, 1, 2, 3, 7].map(unlockProgressPercent)).toEqual([0, 33, 67, 100, 100]);
  });

  it.each([
    ["two completed with entries stays locked", { completedTasks: 2, entryCount: 5 }, "locked"],
    ["three completed and no entry offers a consolidation", { completedTasks: 3, entryCount: 0 }, "empty"],
    ["three completed with entries shows them", { completedTasks: 3, entryCount: 2 }, "full"],
    [
      "the first task list still loading shows the full view",
      { completedTasks: 0, tasksLoading: true, taskCount: 0 },
      "full",
    ],
    ["a reload of a known list keeps the lock", { completedTasks: 1, tasksLoading: true, taskCount: 4 }, "locked"],
    [
      "memory still loading with nothing stored is not empty",
      { completedTasks: 3, memoryLoading: true, entryCount: 0 },
      "full",
    ],
  ])("%s", (_name, input, screen) => {
    expect(memoryScreen({ tasksLoading: false, taskCount: 3, memoryLoading: false, entryCount: 0, ...input })).toBe(
      screen,
    );
  });
});

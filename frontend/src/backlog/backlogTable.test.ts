// The backlog table's rules: dependency readiness, filters, grouping and order, the row texts,
// and the stored view settings read back field by field.
import { describe, expect, it } from "vitest";
import type { BacklogItem } from "../stores/backlogStore";
import {
  ageText,
  buildBacklogTable,
  duplicateTooltip,
  filterChoices,
  heading,
  labelChips,
  readiness,
} from "./backlogTable";
import { DEFAULT_BACKLOG_VIEW, parseBacklogView, type BacklogViewSettings } from "./backlogViewStore";
import { groomingLook } from "./itemFields";

const item = (id: string, fields: Partial<BacklogItem> = {}): BacklogItem => ({
  id,
  title: id,
  rawText: `raw ${id}`,
  type: "task",
  labels: [],
  groomingStatus: "completed",
  createdAt: "2026-05-01T00:00:00Z",
  ...fields,
});
const byId = (...list: BacklogItem[]) => Object.fromEntries(list.map((entry) => [entry.id, entry]));
const view = (patch: Partial<BacklogViewSettings> = {}): BacklogViewSettings => ({ ...DEFAULT_BACKLOG_VIEW, ...patch });
const ids = (list: readonly BacklogItem[]) => list.map((entry) => entry.id);

describe("dependency readiness", () => {
  const items = byId(
    item("bli-done", { promotedTaskId: "kv-1" }),
    item("bli-active", { promotedTaskId: "kv-2" }),
    item("bli-lost", { promotedTaskId: "kv-gone" }),
    item("bli-open"),
  );
  const tasks = {
    "kv-1": { status: "completed", title: "One" },
    "kv-2": { status: "active", title: "Two" },
    "kv-9": { status: "completed", title: "Nine" },
  };
  it.each([
    ["no dependencies", [], "none"],
    ["an id known to neither store", ["bli-nowhere"], "ready"],
    ["an item whose task is completed", ["bli-done"], "ready"],
    ["an item whose task is still active", ["bli-active"], "blocked"],
    ["an item whose task is not in the task store", ["bli-lost"], "blocked"],
    ["an item not promoted yet", ["bli-open"], "blocked"],
    ["a completed task named directly", ["kv-9"], "ready"],
    ["an active task named directly", ["kv-2"], "blocked"],
    ["one blocked among satisfied ones", ["bli-done", "kv-9", "bli-open"], "blocked"],
  ])("%s", (_, dependsOn, expected) => {
    expect(readiness(item("bli-x", { dependsOn }), items, tasks)).toBe(expected);
  });

  it("turns ready once the task of a promoted dependency completes, and a promoted item shows none", () => {
    const waiting = item("bli-x", { dependsOn: ["bli-active"] });
    expect(readiness(waiting, items, tasks)).toBe("blocked");
    expect(readiness(waiting, items, { ...tasks, "kv-2": { status: "completed", title: "Two" } })).toBe("ready");
    expect(readiness(item("bli-y", { dependsOn: ["bli-open"], promotedTaskId: "kv-5" }), items, tasks)).toBe("none");
  });
});

describe("the table's rows", () => {
  const all = [
    item("bli-old", {
      createdAt: "2026-04-01T00:00:00Z",
      epic: "Editor",
      size: "m",
      labels: ["ui"],
      title: "Undo stack",
    }),
    item("bli-new", {
      createdAt: "2026-05-03T00:00:00Z",
      type: "bug",
      module: "core",
      labels: ["perf", "ui"],
      rawText: "the editor stutters",
    }),
    item("bli-mid", { createdAt: "2026-05-02T00:00:00Z", type: "improvement", epic: "Sync", size: "xl" }),
    item("bli-promoted", { createdAt: "2026-05-04T00:00:00Z", promotedTaskId: "kv-1", epic: "Docs" }),
  ];

  it("is newest first and leaves promoted items out unless they are shown", () => {
    const hidden = buildBacklogTable(all, view());
    expect([ids(hidden.rows), hidden.shownCount, hidden.promotedCount]).toEqual([
      ["bli-new", "bli-mid", "bli-old"],
      3,
      1,
    ]);
    const shown = buildBacklogTable(all, view({ showPromoted: true }));
    expect([ids(shown.rows)[0], shown.shownCount]).toEqual(["bli-promoted", 4]);
  });

  it.each<[string, Partial<BacklogViewSettings>, string[]]>([
    ["type", { typeFilter: ["bug", "improvement"] }, ["bli-new", "bli-mid"]],
    ["epic: items without an epic never match real epics", { epicFilter: ["Editor", "Sync"] }, ["bli-mid", "bli-old"]],
    ["epic: the empty text picks the items without one", { epicFilter: [""] }, ["bli-new"]],
    ["module", { moduleFilter: ["core"] }, ["bli-new"]],
    ["size: items without a size disappear", { sizeFilter: ["m", "xl"] }, ["bli-mid", "bli-old"]],
    ["label: any one label matches", { labelFilter: ["perf"] }, ["bli-new"]],
    ["search in the title, trimmed and ignoring case", { search: "  UNDO " }, ["bli-old"]],
    ["search in the raw text", { search: "stutters" }, ["bli-new"]],
    ["all conditions together", { labelFilter: ["ui"], typeFilter: ["task"] }, ["bli-old"]],
    ["nothing matches", { search: "no such idea" }, []],
  ])("filters by %s", (_, patch, expected) => {
    expect(ids(buildBacklogTable(all, view(patch)).rows)).toEqual(expected);
  });

  it("offers the sorted distinct epics, modules and labels of every item, promoted ones included", () => {
    expect(filterChoices(all)).toEqual({
      epics: ["Docs", "Editor", "Sync"],
      modules: ["core"],
      labels: ["perf", "ui"],
    });
  });

  it("counts in the heading", () => {
    expect([heading(0), heading(1), heading(2)]).toEqual([
      "Backlog · 0 items",
      "Backlog · 1 item",
      "Backlog · 2 items",
    ]);
  });
});

describe("grouping", () => {
  const groups = (list: BacklogItem[], groupBy: BacklogViewSettings["groupBy"]) =>
    buildBacklogTable(list, view({ groupBy })).groups.map((group) => [group.label, ...ids(group.items)]);

  it.each<[BacklogViewSettings["groupBy"], BacklogItem[], string[][]]>([
    ["none", [item("a"), item("b", { epic: "E" })], [["All", "a", "b"]]],
    [
      "size",
      [
        item("a", { size: "xl" }),
        item("b"),
        item("c", { size: "xs" }),
        item("d", { size: "m" }),
        item("e", { size: "s" }),
        item("f", { size: "l" }),
      ],
      [
        ["XS", "c"],
        ["S", "e"],
        ["M", "d"],
        ["L", "f"],
        ["XL", "a"],
        ["Unassigned", "b"],
      ],
    ],
    [
      "epic",
      [item("a"), item("b", { epic: "Zoom" }), item("c", { epic: "Auth" }), item("d", { epic: "Zoom" })],
      [
        ["Auth", "c"],
        ["Zoom", "b", "d"],
        ["Unassigned", "a"],
      ],
    ],
    [
      "module",
      [item("a", { module: "ui" }), item("b", { module: null })],
      [
        ["ui", "a"],
        ["Unassigned", "b"],
      ],
    ],
    [
      "type",
      [item("a", { type: "task" }), item("b", { type: "bug" }), item("c", { type: "improvement" })],
      [
        ["bug", "b"],
        ["improvement", "c"],
        ["task", "a"],
      ],
    ],
  ])("by %s", (groupBy, list, expected) => {
    expect(groups(list, groupBy)).toEqual(expected);
  });
});

describe("row texts", () => {
  const now = Date.parse("2026-05-10T12:00:00Z");
  it.each([
    ["2026-05-10T11:59:30Z", "just now"],
    ["2026-05-10T12:00:30Z", "just now"],
    ["2026-05-10T11:59:00Z", "1m"],
    ["2026-05-10T11:00:01Z", "59m"],
    ["2026-05-10T11:00:00Z", "1h"],
    ["2026-05-09T12:00:01Z", "23h"],
    ["2026-05-09T12:00:00Z", "1d"],
    ["2026-04-10T12:00:01Z", "29d"],
    ["2026-04-10T12:00:00Z", "1mo"],
    ["2026-01-10T12:00:00Z", "4mo"],
    ["not a time", ""],
    [undefined, ""],
  ])("created %s is %s", (createdAt, expected) => {
    expect(ageText(createdAt, now)).toBe(expected);
  });

  it("shows three label chips shortened to 18 characters and the rest behind +n", () => {
    expect(labelChips(["exactly-eighteen-c", "nineteen-characters", "ok", "four", "five"])).toEqual({
      shown: ["exactly-eighteen-c", "nineteen-characte…", "ok"],
      more: { text: "+2", tooltip: "four, five" },
    });
    expect(labelChips(["one"]).more).toBeNull();
  });

  it("names the duplicate by the item's title, else the task's, else the id", () => {
    const items = byId(item("bli-a", { title: "Dark mode" }), item("bli-untitled", { title: "" }));
    const tasks = { "kv-3": { status: "active", title: "Theme task" } };
    expect(["bli-a", "kv-3", "bli-untitled", "x-9"].map((id) => duplicateTooltip(id, items, tasks))).toEqual([
      "Possible duplicate of Dark mode",
      "Possible duplicate of Theme task",
      "Possible duplicate of bli-untitled",
      "Possible duplicate of x-9",
    ]);
  });

  it.each([
    [{ groomingStatus: "pending" }, "pending", "Grooming in progress", true],
    [{ groomingStatus: "running" }, "pending", "Grooming in progress", true],
    [{ groomingStatus: "failed", groomingError: "boom" }, "warning", "Grooming failed", false],
    [{ groomingStatus: "completed" }, "success", "Groomed", false],
    [{ groomingStatus: "something new" }, "success", "Groomed", false],
    [{ groomingStatus: "failed", promotedTaskId: "kv-1" }, "arrow-r", "Scoping started", false],
  ])("grooming %j shows %s", (fields, icon, label, shimmer) => {
    const look = groomingLook(item("bli-g", fields));
    expect([look.icon, look.label, look.shimmer]).toEqual([icon, label, shimmer]);
  });
});

describe("stored view settings", () => {
  it.each<[string, string | null, Partial<BacklogViewSettings>]>([
    ["nothing stored", null, {}],
    ["unreadable JSON", "{not json", {}],
    ["a JSON list", "[1,2]", {}],
    [
      "lists keep only strings, type and size only known values",
      JSON.stringify({
        typeFilter: ["bug", 3, "epic"],
        sizeFilter: ["xl", "huge", null],
        epicFilter: ["Auth", 7],
        labelFilter: "ui",
        collapsedGroups: ["Auth", false],
      }),
      { typeFilter: ["bug"], sizeFilter: ["xl"], epicFilter: ["Auth"], labelFilter: ["ui"], collapsedGroups: ["Auth"] },
    ],
    [
      "a single known text is a one-element list",
      JSON.stringify({ typeFilter: "bug", sizeFilter: "s", moduleFilter: "core" }),
      { typeFilter: ["bug"], sizeFilter: ["s"], moduleFilter: ["core"] },
    ],
    [
      "the empty text and all mean no filter",
      JSON.stringify({ typeFilter: "all", sizeFilter: "all", epicFilter: "", moduleFilter: "all" }),
      { moduleFilter: ["all"] },
    ],
    ["an unknown groupBy is none", JSON.stringify({ groupBy: "owner" }), {}],
    [
      "known values survive",
      JSON.stringify({ groupBy: "size", search: "dark", showPromoted: true }),
      { groupBy: "size", search: "dark", showPromoted: true },
    ],
    ["foreign scalars fall back", JSON.stringify({ search: 5, showPromoted: "yes", groupBy: 2 }), {}],
  ])("%s", (_, stored, expected) => {
    expect(parseBacklogView(stored)).toEqual(view(expected));
  });
});

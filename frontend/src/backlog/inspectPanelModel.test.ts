// The inspect panel's readings of an item and its rules for what an edit sends.
import { describe, expect, it } from "vitest";
import type { BacklogItem } from "../stores/backlogStore";
import {
  chipKeyAction,
  inspectView,
  listToSave,
  textToSave,
  withEntry,
  withoutEntry,
  type TextRule,
} from "./inspectPanelModel";

const item = (fields: Partial<BacklogItem> = {}): BacklogItem => ({
  id: "bli-a",
  title: "Dark mode",
  rawText: "make it dark",
  groomingStatus: "completed",
  ...fields,
});

describe("what the panel shows", () => {
  it.each([
    ["groomed", item(), { footer: "open", groomingInProgress: false, groomingError: null, promotedTaskId: null }],
    ["grooming", item({ groomingStatus: "running" }), { footer: "open", groomingInProgress: true }],
    [
      "failed with a reason",
      item({ groomingStatus: "failed", groomingError: "timed out" }),
      { footer: "grooming_failed", groomingError: "timed out" },
    ],
    [
      "failed silently",
      item({ groomingStatus: "failed", groomingError: "" }),
      { footer: "grooming_failed", groomingError: null },
    ],
    [
      "promoted after grooming",
      item({ promotedTaskId: "t-9" }),
      { footer: "promoted", promotedTaskId: "t-9", promotedApart: true },
    ],
    [
      "promoted though grooming failed",
      item({ promotedTaskId: "t-9", groomingStatus: "failed", groomingError: "x" }),
      { footer: "promoted", promotedApart: false },
    ],
  ])("%s", (_case, shown, expected) => expect(inspectView(shown, { [shown.id]: shown }, {})).toMatchObject(expected));

  it("resolves dependencies and the duplicate against items and tasks, and offers only the others as choices", () => {
    const other = item({ id: "bli-b", title: "Light mode" });
    const third = item({ id: "bli-c", title: "  " });
    const shown = item({ dependsOn: ["bli-b", "t-1", "gone"], duplicateOf: "t-1" });
    const view = inspectView(
      shown,
      { [shown.id]: shown, [other.id]: other, [third.id]: third },
      { "t-1": { status: "active", title: "Theme task" } },
    );
    expect(view.dependencies).toEqual([
      { kind: "item", id: "bli-b", name: "Light mode" },
      { kind: "task", id: "t-1", name: "Theme task" },
      { kind: "unknown", id: "gone", name: "gone" },
    ]);
    expect(view.duplicate).toEqual({ kind: "task", id: "t-1", name: "Theme task" });
    expect(view.dependencyChoices).toEqual([{ id: "bli-c", text: "bli-c" }]);
  });

  it("reads an unknown type as a task and a size it does not know as none", () => {
    expect(inspectView(item({ type: "epic", size: "huge" }), {}, {})).toMatchObject({ type: "task", size: "none" });
    expect(inspectView(item({ type: "bug", size: "xl" }), {}, {})).toMatchObject({ type: "bug", size: "xl" });
  });
});

describe("what an edit sends", () => {
  it.each<[TextRule, string, string, string | null]>([
    ["raw", "  keep my spacing ", "old", "  keep my spacing "],
    ["raw", "old", "old", null],
    ["raw", "   ", "old", null],
    ["required", "  New title ", "Old", "New title"],
    ["required", " Old ", "Old", null],
    ["required", "  ", "Old", null],
    ["optional", "  ", "Theme", ""],
    ["optional", " Sync", "Theme", "Sync"],
    ["optional", "Theme ", "Theme", null],
  ])("a %s field left as %j over %j sends %j", (rule, typed, stored, sent) =>
    expect(textToSave(rule, typed, stored)).toBe(sent),
  );

  it("sends a list only when it changed", () => {
    expect(listToSave(["ui"], withEntry("ui")(["ui"]))).toBeNull();
    expect(listToSave(["ui"], withEntry("perf")(["ui"]))).toEqual(["ui", "perf"]);
    expect(listToSave(["ui"], withoutEntry("perf")(["ui"]))).toBeNull();
    expect(listToSave(["a", "b"], ["b", "a"])).toEqual(["b", "a"]);
  });

  it.each([
    ["Enter", "ui", "add"],
    ["Enter", "", "add"],
    ["Backspace", "", "remove_last"],
    ["Backspace", "u", null],
    ["a", "", null],
  ])("%s in a chip input holding %j does %s", (key, input, action) => expect(chipKeyAction(key, input)).toBe(action));
});

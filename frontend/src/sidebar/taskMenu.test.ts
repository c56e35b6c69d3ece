// The items of a task's context menus by the task's status, with their separators.
import { describe, expect, it } from "vitest";
import type { ContextMenuItem } from "../ui/ContextMenu";
import { taskRowMenuItems, taskTabMenuItems, type TaskMenuActions } from "./taskMenu";

const opened: string[] = [];
const actions: TaskMenuActions = {
  revealInFiles: () => opened.push("files"),
  revealParent: (id) => opened.push(`parent:${id}`),
  openDialog: (kind) => opened.push(kind),
};

// "|" marks a separator before the item, "!" a danger item.
const shape = (items: ContextMenuItem[]) =>
  items.map((item) => `${item.separatorBefore ? "|" : ""}${item.label}${item.variant === "danger" ? "!" : ""}`);

describe("task row menu", () => {
  it.each([
    ["in_progress", null, ["Reveal in files", "|Revert to backlog", "Cancel task", "|Delete task!"]],
    [
      "awaiting_merge",
      "kv-1",
      ["Reveal in files", "Reveal Parent", "|Revert to backlog", "Cancel task", "|Delete task!"],
    ],
    ["completed", null, ["Reveal in files", "|Create follow-up task", "Re-open task", "|Delete task!"]],
    ["archived", "kv-1", ["Reveal in files", "Reveal Parent", "|Re-open task", "|Delete task!"]],
    ["cancelled", null, ["Reveal in files", "|Re-open task", "|Delete task!"]],
  ])("a task %s following %s", (status, followsFrom, labels) => {
    expect(shape(taskRowMenuItems({ status, followsFrom }, actions))).toEqual(labels);
  });

  it("offers no Re-open for a task reverted to the backlog: its backlog item carries the work", () => {
    expect(shape(taskRowMenuItems({ status: "cancelled", revertedToBacklog: true }, actions))).toEqual([
      "Reveal in files",
      "|Delete task!",
    ]);
  });

  it("runs each item's action", () => {
    opened.length = 0;
    for (const item of taskRowMenuItems({ status: "completed", followsFrom: "kv-1" }, actions)) item.onClick();
    for (const item of taskRowMenuItems({ status: "in_progress" }, actions)) item.onClick();
    expect(opened).toEqual([
      "files",
      "parent:kv-1",
      "follow-up",
      "reopen",
      "delete",
      "files",
      "revert",
      "cancel",
      "delete",
    ]);
  });
});

describe("task tab menu", () => {
  it.each([
    ["in_progress", ["Reveal in files", "Revert to backlog", "Cancel task", "Delete task!"]],
    ["completed", ["Reveal in files", "|Cancel task", "Delete task!"]],
  ])("a task %s", (status, labels) => {
    expect(shape(taskTabMenuItems({ status }, actions))).toEqual(labels);
  });
});

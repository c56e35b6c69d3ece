// Which views the tab host keeps: the shown one first, left ones after it, closed and cheap ones never, at most a few.
import { describe, expect, it } from "vitest";
import type { Tab, TabType } from "../stores/appStore";
import { KEPT_HIDDEN_VIEWS, nextKeptViews } from "./keptViews";

const tab = (type: TabType, id: string = type): Tab => ({ id, title: id, type });
const backlog = tab("backlog");
const memory = tab("memory");
const reviews = tab("reviews");
const queue = tab("pull-requests");
const speed = tab("speed");
const task = tab("task", "task-1");
const file = tab("file", "src/a.ts");
const all = [backlog, memory, reviews, queue, speed, task, file];

describe("nextKeptViews", () => {
  it.each<[string, string[], Tab | null, Tab[], string[]]>([
    ["a costly view shown is kept", [], backlog, all, ["backlog"]],
    ["a cheap view shown keeps nothing new", [], task, all, []],
    ["the shown view moves to the front", ["memory", "backlog"], backlog, all, ["backlog", "memory"]],
    ["a task shown leaves the kept ones as they were", ["memory", "backlog"], task, all, ["memory", "backlog"]],
    ["no tab shown (the welcome state) leaves them too", ["memory"], null, all, ["memory"]],
    ["a closed tab's view is dropped", ["memory", "backlog"], task, [backlog, task], ["backlog"]],
    [
      "the least recently shown gives way past the bound",
      ["reviews", "memory", "backlog"],
      speed,
      all,
      ["speed", "reviews", "memory", "backlog"],
    ],
    [
      "and again at the next",
      ["speed", "reviews", "memory", "backlog"],
      queue,
      all,
      ["pull-requests", "speed", "reviews", "memory"],
    ],
    [
      "left views alone are cut to the bound",
      ["pull-requests", "speed", "reviews", "memory", "backlog"],
      file,
      all,
      ["pull-requests", "speed", "reviews"],
    ],
  ])("%s", (_, previous, active, open, expected) => {
    expect(nextKeptViews(previous, active, open)).toEqual(expected);
  });

  it("keeps the bound whatever the order of visits", () => {
    let kept: string[] = [];
    for (const shown of [backlog, memory, task, reviews, queue, file, speed, backlog, memory, reviews]) {
      kept = nextKeptViews(kept, shown, all);
      expect(kept.filter((id) => id !== shown.id).length).toBeLessThanOrEqual(KEPT_HIDDEN_VIEWS);
      expect(new Set(kept).size).toBe(kept.length);
    }
    expect(kept).toEqual(["reviews", "memory", "backlog", "speed"]);
  });
});

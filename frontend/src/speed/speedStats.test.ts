// The speed statistics: sizes, windows, the contributor filter, weeks, the
// snapshot and its delta, chart buckets, texts and the remembered preferences.
// Times are built in local time so the rules hold in any time zone.
import { describe, expect, it, vi } from "vitest";
import type { TaskSummary } from "../tasks/types";
import { parseStoredRange } from "./speedPrefs";
import {
  buildWeeks,
  chartBuckets,
  deltaLabel,
  deltaText,
  durationText,
  filterByContributor,
  rangeCaption,
  rangeWindow,
  speedSnapshot,
  taskSize,
  type SpeedRange,
} from "./speedStats";

/** A local time as the ISO text the task store holds. */
const at = (y: number, m: number, d: number, h = 12, min = 0) => new Date(y, m - 1, d, h, min).toISOString();
const local = (y: number, m: number, d: number, h = 0, min = 0, s = 0, ms = 0) =>
  new Date(y, m - 1, d, h, min, s, ms).getTime();

let serial = 0;
function done(updatedAt: string, fields: Partial<TaskSummary> = {}): TaskSummary {
  serial += 1;
  const end = Date.parse(updatedAt);
  return {
    id: `t${serial}`,
    title: `Task ${serial}`,
    stage: "release",
    status: "completed",
    type: "task",
    createdAt: Number.isNaN(end) ? updatedAt : new Date(end - 3600_000).toISOString(),
    updatedAt,
    totalPhases: 3,
    sizePoints: 2,
    sizeBucket: "S",
    ...fields,
  };
}

describe("task size", () => {
  const took = (hours: number, totalPhases?: number, extra: Partial<TaskSummary> = {}) => ({
    createdAt: "2026-05-01T00:00:00Z",
    updatedAt: new Date(Date.parse("2026-05-01T00:00:00Z") + hours * 3600_000).toISOString(),
    totalPhases,
    ...extra,
  });
  it.each([
    ["recorded size wins, points as recorded", took(1, 1, { sizePoints: 13, sizeBucket: "XL" }), "XL", 13],
    ["an unknown recorded bucket is estimated", took(24, 3, { sizePoints: 5, sizeBucket: "XXL" }), "S", 2],
    ["3 phases in 24 hours: 3 + 1 − 1", took(24, 3), "S", 2],
    ["1 phase in 1 hour", took(1, 1), "XS", 1],
    ["just under 2 hours still takes one off", took(1.99, 5), "S", 2],
    ["2 to 12 hours adds nothing", took(11, 4), "S", 2],
    ["6 phases in 5 hours", took(5, 6), "M", 3],
    ["under 96 hours adds two", took(50, 6), "L", 5],
    ["from 96 hours adds three", took(96, 6), "XL", 8],
    ["no phases and no times", { createdAt: "x", updatedAt: "y" }, "XS", 1],
    [
      "an end before the start counts as no time",
      { createdAt: "2026-05-02T00:00:00Z", updatedAt: "2026-05-01T00:00:00Z", totalPhases: 4 },
      "S",
      2,
    ],
  ])("%s", (_name, task, bucket, points) => {
    expect(taskSize(task)).toEqual({ bucket, points });
  });
});

describe("range window", () => {
  const now = new Date(2026, 5, 10, 15, 30);
  it.each<[string, SpeedRange, number | null, number | null]>([
    [
      "7d runs from midnight six days back to the end of today",
      { kind: "preset", value: "7d" },
      local(2026, 6, 4),
      local(2026, 6, 10, 23, 59, 59, 999),
    ],
    ["30d", { kind: "preset", value: "30d" }, local(2026, 5, 12), local(2026, 6, 10, 23, 59, 59, 999)],
    ["all has no bounds", { kind: "preset", value: "all" }, null, null],
    [
      "custom covers whole days",
      { kind: "custom", from: "2026-05-01", to: "2026-05-03" },
      local(2026, 5, 1),
      local(2026, 5, 3, 23, 59, 59, 999),
    ],
    [
      "custom From after To is swapped",
      { kind: "custom", from: "2026-05-09", to: "2026-05-02" },
      local(2026, 5, 2),
      local(2026, 5, 9, 23, 59, 59, 999),
    ],
    [
      "an empty side gives no bound",
      { kind: "custom", from: "", to: "2026-05-02" },
      null,
      local(2026, 5, 2, 23, 59, 59, 999),
    ],
    ["a malformed or impossible date gives no bound", { kind: "custom", from: "2026-02-30", to: "May 2" }, null, null],
  ])("%s", (_name, range, from, to) => {
    expect(rangeWindow(range, now)).toEqual({ from, to });
  });
});

describe("contributor filter", () => {
  const tasks = [
    done(at(2026, 5, 4), { id: "nobody" }),
    done(at(2026, 5, 4), { id: "mine-created", createdBy: "octo" }),
    done(at(2026, 5, 4), { id: "mine-assigned", createdBy: "hubot", assignee: "octo" }),
    done(at(2026, 5, 4), { id: "theirs", createdBy: "hubot" }),
  ];
  it.each<["everyone" | "me", string | null, string[]]>([
    ["everyone", null, ["nobody", "mine-created", "mine-assigned", "theirs"]],
    ["me", "octo", ["nobody", "mine-created", "mine-assigned"]],
    ["me", null, ["nobody"]],
  ])("%s with handle %s", (mode, handle, ids) => {
    expect(filterByContributor(tasks, mode, handle).map((t) => t.id)).toEqual(ids);
  });
});

describe("weeks", () => {
  it("groups completions by the Monday of their local week, a Sunday with the Monday before", () => {
    // 2026-05-04 is a Monday, 2026-05-10 the Sunday after it.
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const weeks = buildWeeks(
      [
        done(at(2026, 5, 4, 9), { id: "mon" }),
        done(at(2026, 5, 10, 23, 30), { id: "sun", type: "bug" }),
        done(at(2026, 5, 10, 8), { id: "sun-early", type: "other" }),
        done(at(2026, 5, 11, 0, 10), { id: "next-mon" }),
        done("not a time", { id: "broken" }),
        done(at(2026, 5, 5), { id: "open", status: "active" }),
      ],
      { from: null, to: null },
    );
    expect(weeks.map((w) => [w.weekStart, w.taskCount, w.activeDays, w.tasks.map((t) => t.id)])).toEqual([
      ["2026-05-04", 3, 2, ["sun", "sun-early", "mon"]],
      ["2026-05-11", 1, 1, ["next-mon"]],
    ]);
    expect(weeks[0].typeMix).toEqual({ task: 2, bug: 1, improvement: 0 });
    expect(warn).toHaveBeenCalledWith("speed: task broken has unparseable updatedAt; skipping");
  });

  it("leaves out completions outside the window, with inclusive bounds", () => {
    const window = { from: local(2026, 5, 4), to: local(2026, 5, 4, 23, 59, 59, 999) };
    const ids = buildWeeks(
      [
        done(new Date(local(2026, 5, 4)).toISOString(), { id: "first-ms" }),
        done(new Date(local(2026, 5, 3, 23, 59, 59, 999)).toISOString(), { id: "before" }),
        done(new Date(local(2026, 5, 5)).toISOString(), { id: "after" }),
      ],
      window,
    ).flatMap((w) => w.tasks.map((t) => t.id));
    expect(ids).toEqual(["first-ms"]);
  });
});

describe("snapshot", () => {
  const all: SpeedRange = { kind: "preset", value: "all" };

  it("a recorded 13-point XL adds 13 to its week while the distribution counts XL at 8", () => {
    const snap = speedSnapshot({
      tasks: [
        done(at(2026, 5, 4), { sizePoints: 13, sizeBucket: "XL" }),
        done(at(2026, 5, 5), { sizePoints: 2, sizeBucket: "S" }),
      ],
      range: all,
      mode: "everyone",
      handle: null,
    });
    expect(snap.weeks[0].pointsTotal).toBe(15);
    expect(snap.totalPoints).toBe(15);
    expect(snap.sizeDistribution.XL).toEqual({ tasks: 1, points: 8, share: 8 / 15 });
    expect(snap.sizeDistribution.S).toEqual({ tasks: 1, points: 2, share: 2 / 15 });
    expect(snap.sizeDistribution.XL.share + snap.sizeDistribution.S.share).toBeLessThan(1);
  });

  it("averages over weeks with completions only; the earlier of two equal weeks is the peak", () => {
    const snap = speedSnapshot({
      tasks: [
        done(at(2026, 5, 4), { sizePoints: 5, sizeBucket: "L", type: "bug" }),
        done(at(2026, 5, 4, 15), { sizePoints: 3, sizeBucket: "M" }),
        done(at(2026, 6, 1), { sizePoints: 8, sizeBucket: "XL", type: "improvement" }),
      ],
      range: all,
      mode: "everyone",
      handle: null,
    });
    expect(snap.weeks.map((w) => w.weekStart)).toEqual(["2026-05-04", "2026-06-01"]);
    expect([
      snap.totalPoints,
      snap.totalTasks,
      snap.avgPointsPerWeek,
      snap.totalActiveDays,
      snap.avgPointsPerActiveDay,
    ]).toEqual([16, 3, 8, 2, 8]);
    expect(snap.peak?.weekStart).toBe("2026-05-04");
    // The first week's 8 points are shared between its bug and its task by count.
    expect(snap.typeDistribution).toEqual({
      task: { tasks: 1, points: 4, share: 0.25 },
      bug: { tasks: 1, points: 4, share: 0.25 },
      improvement: { tasks: 1, points: 8, share: 0.5 },
    });
    expect(snap.filteredTasks.map((t) => t.updatedAt)).toEqual([at(2026, 6, 1), at(2026, 5, 4, 15), at(2026, 5, 4)]);
  });

  it("with no completions the snapshot is empty, without peak or shares", () => {
    const snap = speedSnapshot({ tasks: [], range: all, mode: "everyone", handle: null });
    expect([snap.empty, snap.peak, snap.avgPointsPerWeek, snap.sizeDistribution.M.share, snap.delta]).toEqual([
      true,
      null,
      0,
      0,
      null,
    ]);
  });

  describe("delta against the previous period", () => {
    const now = new Date(2026, 5, 10, 12);
    const week: SpeedRange = { kind: "preset", value: "7d" };
    const point = (m: number, d: number, points: number) =>
      done(at(2026, m, d), { sizePoints: points, sizeBucket: "S" });
    // The previous 7 days run from 2026-05-28 to 2026-06-03.
    const previous = [point(5, 28, 4), point(6, 3, 4), point(5, 27, 100)];
    it.each<[string, SpeedRange, TaskSummary[], { delta: number; percent: number } | null]>([
      [
        "three active days against 8 before",
        week,
        [...previous, point(6, 4, 4), point(6, 5, 3), point(6, 10, 3)],
        { delta: 2, percent: 25 },
      ],
      [
        "a drop shows as negative",
        week,
        [...previous, point(6, 4, 2), point(6, 5, 2), point(6, 6, 2)],
        { delta: -2, percent: -25 },
      ],
      [
        "two active days never show a delta",
        week,
        [...previous, point(6, 4, 4), point(6, 4, 4), point(6, 5, 30)],
        null,
      ],
      ["nothing before gives no delta", week, [point(6, 4, 1), point(6, 5, 1), point(6, 6, 1)], null],
      [
        "the range all never has one",
        { kind: "preset", value: "all" },
        [...previous, point(6, 4, 4), point(6, 5, 3), point(6, 10, 3)],
        null,
      ],
      [
        "a custom range compares with the same number of days before",
        { kind: "custom", from: "2026-06-04", to: "2026-06-06" },
        [point(6, 1, 2), point(6, 4, 1), point(6, 5, 1), point(6, 6, 1), point(5, 31, 9)],
        { delta: 1, percent: 50 },
      ],
    ])("%s", (_name, range, tasks, delta) => {
      expect(speedSnapshot({ tasks, range, mode: "everyone", handle: null, now }).delta).toEqual(delta);
    });

    it("uses the same contributor filter for the previous period", () => {
      const theirs = (m: number, d: number) =>
        done(at(2026, m, d), { sizePoints: 50, sizeBucket: "XL", createdBy: "hubot" });
      const tasks = [point(5, 30, 10), theirs(5, 30), point(6, 4, 5), point(6, 5, 5), point(6, 6, 5)];
      expect(speedSnapshot({ tasks, range: week, mode: "me", handle: "octo", now }).delta).toEqual({
        delta: 5,
        percent: 50,
      });
    });
  });

  it("in me mode without creators or assignees the figures equal everyone's", () => {
    const tasks = [done(at(2026, 5, 4)), done(at(2026, 5, 12))];
    const me = speedSnapshot({ tasks, range: all, mode: "me", handle: null });
    const everyone = speedSnapshot({ tasks, range: all, mode: "everyone", handle: null });
    expect(me).toEqual(everyone);
  });
});

describe("chart buckets", () => {
  const weeks = buildWeeks(
    [
      done(at(2026, 3, 30), { sizePoints: 2, sizeBucket: "S" }),
      done(at(2026, 4, 2), { sizePoints: 99, sizeBucket: "M" }),
      done(at(2026, 4, 2, 18), { sizePoints: 1, sizeBucket: "XS" }),
      done(at(2026, 5, 4), { sizePoints: 5, sizeBucket: "L" }),
    ],
    { from: null, to: null },
  );
  it.each([
    [
      "week",
      [
        ["2026-03-30", "Mar 30", "Week of Mar 30", 102, 3, 2],
        ["2026-05-04", "May 4", "Week of May 4", 5, 1, 1],
      ],
    ],
    [
      "day",
      [
        ["2026-03-30", "Mar 30", "Mar 30", 2, 1, 1],
        ["2026-04-02", "Apr 2", "Apr 2", 100, 2, 1],
        ["2026-05-04", "May 4", "May 4", 5, 1, 1],
      ],
    ],
    [
      "month",
      [
        ["2026-03", "Mar 26", "Mar 26", 2, 1, 1],
        ["2026-04", "Apr 26", "Apr 26", 100, 2, 1],
        ["2026-05", "May 26", "May 26", 5, 1, 1],
      ],
    ],
    [
      "quarter",
      [
        ["2026-Q1", "2026 Q1", "2026 Q1", 2, 1, 1],
        ["2026-Q2", "2026 Q2", "2026 Q2", 105, 3, 2],
      ],
    ],
  ] as const)("%s", (granularity, expected) => {
    expect(
      chartBuckets(weeks, granularity).map((b) => [b.key, b.label, b.title, b.points, b.tasks, b.activeDays]),
    ).toEqual(expected);
  });
});

describe("texts", () => {
  it.each([
    [{ delta: 2, percent: 25 }, "+25% vs prev", "prior period delta +25%"],
    [{ delta: -1, percent: -10.4 }, "-10% vs prev", "prior period delta -10%"],
    [{ delta: 0, percent: 0 }, "+0% vs prev", "prior period delta +0%"],
    [{ delta: -0.1, percent: -0.2 }, "0% vs prev", "prior period delta 0%"],
  ])("delta %j", (delta, text, label) => {
    expect([deltaText(delta), deltaLabel(delta)]).toEqual([text, label]);
  });

  it.each([
    [0, "—"],
    [0.001, "1m"],
    [0.75, "45m"],
    [1, "1.0h"],
    [3.25, "3.3h"],
    [14.4, "14h"],
    [24, "1.0d"],
    [60, "2.5d"],
    [7 * 24, "1.0w"],
    [34 * 24, "4.9w"],
    [35 * 24, "1.2mo"],
    [400 * 24, "13mo"],
  ])("%s hours read %s", (hours, text) => {
    expect(durationText(hours)).toBe(text);
  });

  it.each<[SpeedRange, string]>([
    [{ kind: "preset", value: "7d" }, "last 7 days"],
    [{ kind: "preset", value: "90d" }, "last 90 days"],
    [{ kind: "preset", value: "all" }, "all time"],
    [{ kind: "custom", from: "2026-05-01", to: "2026-05-09" }, "2026-05-01 → 2026-05-09"],
  ])("caption of %j", (range, caption) => expect(rangeCaption(range)).toBe(caption));
});

describe("stored range", () => {
  it.each<[string | null, SpeedRange]>([
    [null, { kind: "preset", value: "30d" }],
    ["not json", { kind: "preset", value: "30d" }],
    ['"7d"', { kind: "preset", value: "30d" }],
    ['{"kind":"preset","value":"7d"}', { kind: "preset", value: "7d" }],
    ['{"kind":"preset","value":"365d"}', { kind: "preset", value: "30d" }],
    [
      '{"kind":"custom","from":"2026-05-01","to":"2026-05-09"}',
      { kind: "custom", from: "2026-05-01", to: "2026-05-09" },
    ],
    ['{"kind":"custom","from":1}', { kind: "preset", value: "30d" }],
  ])("%s", (text, range) => expect(parseStoredRange(text)).toEqual(range));
});

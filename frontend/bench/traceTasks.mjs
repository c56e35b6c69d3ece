// Reads the page's main-thread tasks from a Chromium trace: each task's wall time, its thread
// time (what it ran on a core; the rest it waited for one or slept) and the garbage collections
// inside it, which together tell a task the scheduler stretched from one that did more work.

/** `{ pid, tid }` of the page's main thread: the renderer of the page traced, else of its frames. */
export function pageMainThread(events) {
  const started = events.find((e) => e.name === "TracingStartedInBrowser")?.args?.data?.frames;
  const pid =
    started?.find((frame) => frame.isOutermostMainFrame)?.processId ??
    events.find((e) => e.name === "FireAnimationFrame")?.pid;
  if (pid === undefined) return null;
  const named = events.find(
    (e) => e.ph === "M" && e.name === "thread_name" && e.pid === pid && e.args?.name === "CrRendererMain",
  );
  return { pid, tid: named?.tid ?? events.find((e) => e.name === "FireAnimationFrame" && e.pid === pid)?.tid };
}

const TASK_NAMES = new Set(["RunTask", "ThreadControllerImpl::RunTask"]);
const isCollection = (e) => /^(MinorGC|MajorGC|V8\.GC|BlinkGC|CppGC)/.test(e.name);

/** The outermost of `events` (complete ones, sorted by start): those no other one holds. */
function outermost(events) {
  const kept = [];
  for (const e of events) {
    const holder = kept.at(-1);
    if (holder && e.ts + e.dur <= holder.ts + holder.dur) continue;
    kept.push(e);
  }
  return kept;
}

/**
 * The main thread's tasks over `overMs` of wall time, within [fromUs, toUs] of trace time where
 * given, each `{ ts, dur, tdur, event }` in microseconds as the trace keeps them (`tdur` null
 * where the trace records no thread time), with `collections(task)` to tell what collected in it.
 */
export function mainThreadTasks(events, { overMs = 0, fromUs = -Infinity, toUs = Infinity } = {}) {
  const main = pageMainThread(events);
  if (!main) return { main: null, tasks: [], collections: () => null };
  const onMain = events
    .filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === "X" && e.dur !== undefined)
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const tasks = outermost(onMain.filter((e) => TASK_NAMES.has(e.name)))
    .filter((e) => e.dur / 1000 > overMs && e.ts >= fromUs && e.ts <= toUs)
    .map((e) => ({ ts: e.ts, dur: e.dur, tdur: e.tdur ?? null, event: e }));
  const gcs = outermost(onMain.filter(isCollection));
  return {
    main,
    tasks,
    /**
     * The collections inside `task`: how many, their wall and thread time, and their names with
     * their wall time (a scavenge, a mark-compact, its incremental steps).
     */
    collections(task) {
      const inside = gcs.filter((e) => e.ts >= task.ts && e.ts + e.dur <= task.ts + task.dur);
      const names = new Map();
      for (const e of inside) names.set(e.name, (names.get(e.name) ?? 0) + e.dur / 1000);
      return {
        count: inside.length,
        ms: inside.reduce((sum, e) => sum + e.dur, 0) / 1000,
        threadMs: inside.reduce((sum, e) => sum + (e.tdur ?? 0), 0) / 1000,
        names: [...names].map(([name, ms]) => `${name} ${ms.toFixed(1)}`).join(", "),
      };
    },
    /**
     * What started `task`, or collection where that took half of it: tells the widget's drawing
     * (a frame) from its parsing (a message), the arriving output (a timer) and the collector.
     */
    kind(task) {
      if (this.collections(task).ms * 1000 > task.dur / 2) return "collection";
      const names = new Set(
        onMain.filter((e) => e.ts >= task.ts && e.ts + e.dur <= task.ts + task.dur).map((e) => e.name),
      );
      if (names.has("FireAnimationFrame")) return "frame";
      if (names.has("TimerFire")) return "timer";
      if (names.has("EventDispatch") || names.has("HandlePostMessage")) return "message";
      return "other";
    },
  };
}

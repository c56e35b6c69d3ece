// Records a Chromium performance trace of the page bench's terminal burst and tells,
// for each task over 50 ms on the page's main thread, what it spent its time on: the
// trace events (layout, style, paint, collection) and the script functions sampled
// within it. Finds which of a long task is the page's own code and which the widget's;
// not a test. Tracing itself makes timers dear: setTimeout and clearTimeout weigh more
// here than in the page bench.
//   node bench/terminalTrace.mjs [megabytes] [trace.json]   (records, and keeps the trace there; KORVANE_BENCH_TERMINAL_TEXT=styled as for the page bench)
//   (KORVANE_BENCH_BEFORE=<git ref> traces that commit's page instead of this tree's;
//   KORVANE_BENCH_BUSY=1 runs a busy loop per core beside it, =N: N loops, as for the page bench;
//   KORVANE_TRACE_SAMPLES=0 leaves the script sampler out, the dearest part of tracing: the events
//   still tell layout, paint and collection, and each call's function)
//   node bench/terminalTrace.mjs --read trace.json          (tells about a trace kept before)
import { readFileSync, writeFileSync } from "node:fs";
import { launchBenchBrowser, serveBenchPage } from "./benchBrowser.mjs";
import { loadNow, startBusyLoops } from "./busyLoops.mjs";
import { mainThreadTasks } from "./traceTasks.mjs";

const LONG_TASK_MS = 50;
const trace =
  process.argv[2] === "--read"
    ? JSON.parse(readFileSync(process.argv[3], "utf8"))
    : await record(Number(process.argv[2] ?? 20), process.argv[3]);

async function record(megabytes, keepTrace) {
  // Unminified, so the sampled functions keep their names.
  const server = await serveBenchPage({ before: process.env.KORVANE_BENCH_BEFORE, minify: false });
  const browser = await launchBenchBrowser();
  let trace;
  let figures;
  const busyAsked = process.env.KORVANE_BENCH_BUSY;
  const busy = busyAsked ? startBusyLoops(busyAsked === "1" ? undefined : Number(busyAsked)) : null;
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    page.on("pageerror", (error) => console.error(`page error: ${error.message}`));
    await page.goto(server.url);
    await page.waitForSelector("body[data-bench-ready=true]");
    await browser.startTracing(page, {
      categories: [
        "devtools.timeline",
        "disabled-by-default-devtools.timeline",
        "v8",
        "v8.execute",
        "disabled-by-default-v8.gc",
        "blink_gc",
        ...(process.env.KORVANE_TRACE_SAMPLES === "0" ? [] : ["disabled-by-default-v8.cpu_profiler"]),
        "blink.user_timing",
      ],
    });
    figures = await page.evaluate(
      ([size, text]) => window.__pageBench.terminal(size, text),
      [megabytes, process.env.KORVANE_BENCH_TERMINAL_TEXT ?? "plain"],
    );
    trace = JSON.parse((await browser.stopTracing()).toString("utf8"));
    if (busy) Object.assign(figures, { busyLoops: busy.count, load: loadNow() });
  } finally {
    busy?.stop();
    await browser.close();
    server.close();
  }
  if (keepTrace) writeFileSync(keepTrace, JSON.stringify(trace));
  console.log(JSON.stringify(figures, null, 2));
  return trace;
}

const events = trace.traceEvents ?? trace;
const mainTasks = mainThreadTasks(events, { overMs: LONG_TASK_MS });
const mainThread = mainTasks.main;
const onMain = (e) => e.pid === mainThread.pid && e.tid === mainThread.tid;
const tasks = mainTasks.tasks;

// Script samples with their trace times: each profile starts at its "Profile" event and
// its chunks carry the time since the sample before.
const nodes = new Map();
const samples = [];
const clock = new Map();
for (const e of events.filter((e) => e.pid === mainThread.pid && (e.name === "Profile" || e.name === "ProfileChunk"))) {
  const data = e.args.data;
  if (e.name === "Profile") {
    clock.set(e.id, data.startTime);
    continue;
  }
  for (const node of data.cpuProfile?.nodes ?? []) nodes.set(`${e.id}:${node.id}`, node);
  let at = clock.get(e.id) ?? e.ts;
  (data.cpuProfile?.samples ?? []).forEach((id, i) => {
    at += data.timeDeltas?.[i] ?? 0;
    samples.push({ node: `${e.id}:${id}`, ts: at });
  });
  clock.set(e.id, at);
}
samples.sort((a, b) => a.ts - b.ts);
const frameName = (node) => {
  const frame = node.callFrame;
  return `${frame.functionName || "(anonymous)"} ${(frame.url ?? "").split("/").pop()}:${frame.lineNumber}`;
};

const top = (map, count) =>
  [...map]
    .sort((a, b) => b[1] - a[1])
    .slice(0, count)
    .map(([key, ms]) => `${ms.toFixed(1).padStart(7)} ms  ${key}`);
console.log(
  `${tasks.length} tasks over ${LONG_TASK_MS} ms on the main thread, in order (ms from the first; length, its thread time and collections; what took most of it):`,
);
const selfTimes = (task) => {
  const self = new Map();
  const within = samples.filter((s) => s.ts >= task.ts && s.ts <= task.ts + task.dur);
  within.forEach((s, i) => {
    const node = nodes.get(s.node);
    if (node)
      self.set(
        frameName(node),
        (self.get(frameName(node)) ?? 0) + ((within[i + 1]?.ts ?? task.ts + task.dur) - s.ts) / 1000,
      );
  });
  return self;
};
// Trace events that only wrap others say nothing of where the time went.
const WRAPPERS = new Set([
  "RunTask",
  "ThreadControllerImpl::RunTask",
  "v8.callFunction",
  "FunctionCall",
  "TimerFire",
  "FireAnimationFrame",
  "RunMicrotasks",
  "V8.StackGuard",
  "V8.HandleInterrupts",
  "PageAnimator::serviceScriptedAnimations",
  "V8.InvokeApiInterruptCallbacks",
]);
const eventTimes = (task) => {
  const byName = new Map();
  for (const e of events) {
    if (!onMain(e) || e.ph !== "X" || e === task.event || e.ts < task.ts || e.ts + (e.dur ?? 0) > task.ts + task.dur)
      continue;
    byName.set(e.name, (byName.get(e.name) ?? 0) + e.dur / 1000);
  }
  return byName;
};
const heaviest = (map, count, skip = new Set()) =>
  [...map]
    .filter(([name]) => !skip.has(name))
    .sort((a, b) => b[1] - a[1])
    .slice(0, count)
    .map(([name, ms]) => `${name} ${ms.toFixed(0)}`)
    .join(", ");
const kinds = new Map();
for (const task of tasks) {
  const kind = mainTasks.kind(task);
  const seen = kinds.get(kind) ?? { count: 0, longestMs: 0 };
  kinds.set(kind, { count: seen.count + 1, longestMs: Math.max(seen.longestMs, Math.round(task.dur / 1000)) });
  // Its thread time beside it: well under its length, the thread waited for a core the rest.
  const gc = mainTasks.collections(task);
  const thread = task.tdur === null ? "?" : (task.tdur / 1000).toFixed(0);
  console.log(
    `  ${((task.ts - tasks[0].ts) / 1000).toFixed(0).padStart(7)} ${(task.dur / 1000).toFixed(0).padStart(5)} ms (thread ${thread.padStart(3)}, collected ${gc.ms.toFixed(0).padStart(2)})  ${kind.padEnd(10)} ${heaviest(selfTimes(task), 3)} | ${heaviest(eventTimes(task), 3, WRAPPERS)}`,
  );
}
console.log(
  `by kind: ${[...kinds].map(([kind, { count, longestMs }]) => `${kind} ${count} (longest ${longestMs} ms)`).join(", ")}`,
);
for (const task of [...tasks].sort((a, b) => b.dur - a.dur).slice(0, Number(process.env.KORVANE_TRACE_TASKS ?? 6))) {
  const end = task.ts + task.dur;
  const inside = events.filter(
    (e) => onMain(e) && e.ph === "X" && e.ts >= task.ts && e.ts + (e.dur ?? 0) <= end && e !== task.event,
  );
  const byName = new Map();
  for (const e of inside) byName.set(e.name, (byName.get(e.name) ?? 0) + e.dur / 1000);
  const self = new Map();
  const inclusive = new Map();
  const within = samples.filter((s) => s.ts >= task.ts && s.ts <= end);
  within.forEach((s, i) => {
    const node = nodes.get(s.node);
    if (!node) return;
    const ms = ((within[i + 1]?.ts ?? end) - s.ts) / 1000;
    self.set(frameName(node), (self.get(frameName(node)) ?? 0) + ms);
    const seen = new Set();
    for (
      let at = node;
      at;
      at = at.parent === undefined ? undefined : nodes.get(`${s.node.split(":")[0]}:${at.parent}`)
    ) {
      const name = frameName(at);
      if (seen.has(name)) continue;
      seen.add(name);
      inclusive.set(name, (inclusive.get(name) ?? 0) + ms);
    }
  });
  console.log(
    `\ntask of ${(task.dur / 1000).toFixed(0)} ms at ${((task.ts - tasks[0].ts) / 1000).toFixed(0)} ms; events inside (nested ones counted in their parents too):`,
  );
  for (const line of top(byName, 12)) console.log(`  ${line}`);
  console.log("  script sampled, time of its own:");
  for (const line of top(self, 14)) console.log(`  ${line}`);
  console.log("  script sampled, with what it called:");
  for (const line of top(inclusive, 14)) console.log(`  ${line}`);
}

// Tells what made each long task of the page bench's terminal burst long: the page's own work
// (its thread ran over 50 ms, collections among it) or the scheduler (the thread ran less, and
// waited for a core the rest of the task). The page's main thread's time on a core and waiting
// for one are sampled from the kernel every millisecond through each burst; runs alternate with
// and without a Chromium trace (which costs the page time of its own), and a traced run adds
// each task's thread time and the collections inside it from the trace. Not a test.
//   node bench/terminalLongTaskCauses.mjs [megabytes] [runs] > runs.jsonl   (a JSON line a run, then a summary line)
//   node bench/terminalLongTaskCauses.mjs --summarise runs.jsonl ...        (the summary of runs kept before)
// KORVANE_BENCH_TERMINAL_TEXT=styled and KORVANE_BENCH_BUSY=N as for the pacing bench (a busy loop
// per core by default); KORVANE_BENCH_BEFORE=<git ref> measures that commit's page instead.
import { readFileSync } from "node:fs";
import { launchBenchBrowser, serveBenchPage } from "./benchBrowser.mjs";
import { loadNow, startBusyLoops } from "./busyLoops.mjs";
import { mainThreadTasks, pageMainThread } from "./traceTasks.mjs";
import { stepWindows } from "./traceSteps.mjs";
import { monotonicMs, readSchedule, sampleSchedule, scheduleWithin } from "./threadSchedule.mjs";

const LONG_TASK_MS = 50;
/** Traced tasks over this long are told too: the same stretching, seen more often than past 50 ms. */
const TOLD_TASK_MS = 30;
const round1 = (ms) => (ms === null || ms === undefined ? null : Math.round(ms * 10) / 10);

if (process.argv[2] === "--summarise") {
  const runs = process.argv
    .slice(3)
    .flatMap((file) => readFileSync(file, "utf8").split("\n"))
    .filter((line) => line.startsWith('{"run"'))
    .map((line) => JSON.parse(line));
  console.log(JSON.stringify(summarise(runs), null, 2));
} else await measure(Number(process.argv[2] ?? 20), Number(process.argv[3] ?? 20));

async function measure(megabytes, runCount) {
  const text = process.env.KORVANE_BENCH_TERMINAL_TEXT ?? "plain";
  const server = await serveBenchPage({ before: process.env.KORVANE_BENCH_BEFORE });
  const browser = await launchBenchBrowser();
  const busyAsked = process.env.KORVANE_BENCH_BUSY;
  const busy = busyAsked === "0" ? null : startBusyLoops(busyAsked ? Number(busyAsked) : undefined);
  const runs = [];
  try {
    for (let run = 0; run < runCount; run++) {
      const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
      page.on("pageerror", (error) => console.error(`page error: ${error.message}`));
      await page.goto(server.url);
      await page.waitForSelector("body[data-bench-ready=true]");
      const record = await burst(browser, page, { run, megabytes, text, traced: run % 2 === 1 });
      runs.push(record);
      console.log(JSON.stringify({ ...record, busyLoops: busy?.count ?? 0 }));
      await page.close();
    }
  } finally {
    busy?.stop();
    await browser.close();
    server.close();
  }
  console.log(JSON.stringify({ summary: summarise(runs) }));
}

/** The page's main thread, from a trace of a moment: Chromium names the page's renderer there. */
async function mainThreadOf(browser, page) {
  await browser.startTracing(page, { categories: ["disabled-by-default-devtools.timeline"] });
  return pageMainThread(JSON.parse((await browser.stopTracing()).toString("utf8")).traceEvents);
}

/** What to add to the page's performance.now() for the monotonic clock: the closest of a few round trips. */
async function pageClockOffset(page) {
  let best = null;
  for (let i = 0; i < 8; i++) {
    const sent = monotonicMs();
    const pageNow = await page.evaluate(() => performance.now());
    const back = monotonicMs();
    if (!best || back - sent < best.roundTripMs)
      best = { roundTripMs: back - sent, offset: (sent + back) / 2 - pageNow };
  }
  return best;
}

async function burst(browser, page, { run, megabytes, text, traced }) {
  const main = await mainThreadOf(browser, page);
  const clock = await pageClockOffset(page);
  const sampler = sampleSchedule(main.pid, main.tid);
  if (traced)
    await browser.startTracing(page, {
      categories: [
        "devtools.timeline",
        "disabled-by-default-devtools.timeline",
        "v8",
        "disabled-by-default-v8.gc",
        "blink.user_timing",
      ],
    });
  const loadBefore = loadNow();
  const startedAt = monotonicMs();
  const whole = readSchedule(main.pid, main.tid);
  const figures = await page.evaluate(([size, kind]) => window.__pageBench.terminal(size, kind), [megabytes, text]);
  const wholeAfter = readSchedule(main.pid, main.tid);
  const endedAt = monotonicMs();
  const loadAfter = loadNow();
  const events = traced ? JSON.parse((await browser.stopTracing()).toString("utf8")).traceEvents : null;
  const samples = await sampler.stop();

  // The traced tasks of the burst itself, not the widget's making before it.
  const burstSpan = events && stepWindows(events).find((step) => step.name === "terminal burst");
  const traceTasks = events
    ? mainThreadTasks(events, { overMs: TOLD_TASK_MS, fromUs: burstSpan?.start, toUs: burstSpan?.end })
    : null;
  const toldTask = (task) => {
    const gc = traceTasks.collections(task);
    return {
      atMs: Math.round(task.ts / 1000 - startedAt),
      wallMs: round1(task.dur / 1000),
      threadMs: round1(task.tdur === null ? null : task.tdur / 1000),
      kind: traceTasks.kind(task),
      collections: gc.count,
      collectionMs: round1(gc.ms),
      collectionThreadMs: round1(gc.threadMs),
      collectionNames: gc.names,
      schedule: rounded(scheduleWithin(samples, task.ts / 1000, (task.ts + task.dur) / 1000)),
    };
  };
  const longTasks = figures.longTaskSpans.map(({ startMs, ms }) => {
    const from = startMs + clock.offset;
    const schedule = rounded(scheduleWithin(samples, from, from + ms));
    // The traced task that is this one: the one it overlaps most (the clocks agree to a millisecond or so).
    const overlap = (task) => Math.min(from + ms, (task.ts + task.dur) / 1000) - Math.max(from, task.ts / 1000);
    const match = traceTasks?.tasks.reduce(
      (best, task) => (overlap(task) > (best ? overlap(best) : 0) ? task : best),
      null,
    );
    const trace = match ? toldTask(match) : null;
    // How far the trace's start of it is from the page's, mapped to the monotonic clock: the mapping's check.
    if (trace) trace.startsLaterMs = round1(match.ts / 1000 - from);
    return { ms: round1(ms), atMs: Math.round(from - startedAt), schedule, trace, cause: causeOf(ms, schedule, trace) };
  });
  return {
    run,
    traced,
    text,
    megabytes,
    loadBefore,
    loadAfter,
    shownAllMs: figures.shownAllMs,
    longestTaskMs: figures.longestTaskMs,
    longestFrameMs: figures.longestFrameMs,
    clockRoundTripMs: round1(clock.roundTripMs),
    burst: rounded({
      windowMs: endedAt - startedAt,
      runMs: wholeAfter.runMs - whole.runMs,
      waitMs: wholeAfter.waitMs - whole.waitMs,
      asleepMs: endedAt - startedAt - (wholeAfter.runMs - whole.runMs) - (wholeAfter.waitMs - whole.waitMs),
    }),
    samples: samples.length,
    longTasks,
    // The page's account of the frames that held them: which step (a frame's drawing, a script) ran long.
    longFrames: figures.longFrames,
    // Each drawing task's [ms into the burst, rows drawn, ms drawing them] around the long tasks.
    drawnNearLongTasks: figures.drawnFrames.filter(([atMs]) =>
      figures.longTaskSpans.some(({ startMs }) => Math.abs(figures.burstStartMs + atMs - startMs) < 120),
    ),
    longTasksIntoBurstMs: figures.longTaskSpans.map(({ startMs, ms }) => [
      Math.round(startMs - figures.burstStartMs),
      Math.round(ms),
    ]),
    firstDrawn: figures.drawnFrames.slice(0, 12),
    tracedOver30: traceTasks ? traceTasks.tasks.map(toldTask) : null,
  };
}

function rounded(schedule) {
  return schedule && Object.fromEntries(Object.entries(schedule).map(([key, ms]) => [key, round1(ms)]));
}

/**
 * A long task's cause. Its thread time is the trace's where traced, else the kernel's over the
 * sampled stretch that holds it (a little wider than the task, so never an undercount). Under
 * 50 ms of it, the task was long for want of a core (`preempted`) or for sleeping (`asleep`,
 * e.g. waiting on a helper thread); over, for its work: `collection` where it would be under
 * 50 ms without its collections, else `own work`.
 */
function causeOf(ms, schedule, trace) {
  const threadMs = trace?.threadMs ?? schedule?.runMs;
  if (threadMs === undefined || threadMs === null) return "unknown";
  if (threadMs < LONG_TASK_MS) {
    const rest = ms - threadMs;
    const asleep = trace ? rest - (schedule?.waitMs ?? 0) : (schedule?.asleepMs ?? 0);
    return asleep > rest / 2 ? "asleep" : "preempted";
  }
  return trace && threadMs - trace.collectionThreadMs < LONG_TASK_MS ? "collection" : "own work";
}

function median(values) {
  const sorted = values.filter((v) => v !== null && v !== undefined).sort((a, b) => a - b);
  return sorted.length === 0 ? null : sorted[Math.floor(sorted.length / 2)];
}

function summarise(runs) {
  const group = (traced) => {
    const mine = runs.filter((run) => run.traced === traced);
    const tasks = mine.flatMap((run) => run.longTasks);
    const causes = {};
    for (const task of tasks) causes[task.cause] = (causes[task.cause] ?? 0) + 1;
    const told = mine.flatMap((run) => run.tracedOver30 ?? []);
    return {
      runs: mine.length,
      runsWithALongTask: mine.filter((run) => run.longTasks.length > 0).length,
      longTasks: tasks.length,
      causes,
      // Each long task: wall ms = time on a core + waiting for one + asleep (kernel), trace's thread and collection ms.
      each: tasks.map(
        (task) =>
          `${task.ms} ms: ${task.cause}; kernel ${task.schedule?.runMs} run + ${task.schedule?.waitMs} wait + ${task.schedule?.asleepMs} asleep over ${task.schedule?.windowMs}` +
          (task.trace
            ? `; trace ${task.trace.threadMs} thread, ${task.trace.collections} collections ${task.trace.collectionMs} ms (${task.trace.collectionThreadMs} thread) ${task.trace.kind}`
            : ""),
      ),
      load: mine.map((run) => `${run.loadBefore}-${run.loadAfter}`),
      medianLoad: median(mine.map((run) => (run.loadBefore + run.loadAfter) / 2)),
      // The burst as a whole: the share of the main thread's runnable time spent waiting for a core.
      medianBurstWaitShare:
        Math.round(100 * median(mine.map((run) => run.burst.waitMs / (run.burst.runMs + run.burst.waitMs)))) / 100,
      medianShownAllMs: median(mine.map((run) => run.shownAllMs)),
      ...(traced
        ? {
            tasksOver30: told.length,
            tasksOver30WithThreadUnder30: told.filter((task) => task.threadMs < TOLD_TASK_MS).length,
            tasksOver30WithACollection: told.filter((task) => task.collections > 0).length,
            medianWallPerThreadOver30: round1(median(told.map((task) => task.wallMs / Math.max(task.threadMs, 0.1)))),
            longestThreadMsOver30: Math.max(0, ...told.map((task) => task.threadMs ?? 0)),
            tasksOver30ByKind: told.reduce(
              (kinds, task) => ({ ...kinds, [task.kind]: (kinds[task.kind] ?? 0) + 1 }),
              {},
            ),
          }
        : {}),
    };
  };
  return { untraced: group(false), traced: group(true) };
}

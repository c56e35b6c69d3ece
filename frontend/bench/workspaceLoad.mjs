// The workspace of a project with many tasks, through the real page and the real back end
// (korvane-test-bridge) in headless Debian chromium: page load to the workspace shown and to
// every sidebar section rendered, the longest main-thread task meanwhile, then "Idle"
// expanded, a search typed and cleared. Also every back-end command the page called at load,
// with its time and answer size. Not a test: it prints figures.
//   node bench/workspaceLoad.mjs <korvane-test-bridge> [tasks] [runs]
// Serve a front end built after the back end with KORVANE_TEST_ASSETS=$PWD/dist, as the browser
// scenarios do. KORVANE_BENCH_PROFILE=1 prints where the page's script time went in the load's
// busiest stretches (=<file>.cpuprofile keeps the profile); KORVANE_BENCH_TRACE=1 prints each long task's main-thread time by kind of work
// (script, style, layout, paint) from a Chromium trace (=<file>.json keeps the trace); KORVANE_BENCH_TIMELINE=1 prints when each
// command of the load started and ended; KORVANE_BENCH_SHOT=<file>.png keeps a picture of the loaded page.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchBrowser, openAppPage } from "../e2e/browser.mjs";
import { makeWorld, startBackend } from "../e2e/world.mjs";
import { printProfile } from "./printProfile.mjs";
import { stepCosts } from "./traceSteps.mjs";

const [bridge, tasksArg, runsArg] = process.argv.slice(2);
if (!bridge) throw new Error("usage: node bench/workspaceLoad.mjs <korvane-test-bridge> [tasks] [runs]");
const taskCount = Number(tasksArg ?? 1000);
const runs = Number(runsArg ?? 3);
const STAGES = ["scope", "design", "architecture", "implementation", "review", "release"];
const SECTIONS = ["Needs you", "Idle", "Archive"];

/**
 * A task store as a long-lived project has it: one task in twenty waits on the builder (its
 * stage's work complete), one in five is completed, the rest idle in a stage not started yet;
 * each with 24 events of the stages before its own.
 */
function growTasks(world) {
  const root = join(world.repo, ".korvane", "tasks");
  const at = (e) => `2026-01-${String(1 + (e % 28)).padStart(2, "0")}T10:${String(e % 60).padStart(2, "0")}:00Z`;
  for (let n = 1; n <= taskCount; n += 1) {
    const id = `task-bench-${n}`;
    const stage = STAGES[n % 6];
    const waiting = n % 20 === 0;
    const completed = !waiting && n % 5 === 0;
    const earlier = STAGES.slice(0, STAGES.indexOf(stage));
    const events = [];
    for (let e = 0; e < 24; e += 1) {
      if (earlier.length === 0)
        events.push({ type: "stage_content_updated", stage: "scope", revision: e + 1, timestamp: at(e) });
      else
        events.push({
          type: e % 2 === 0 ? "stage_agent_started" : "stage_work_complete",
          stage: earlier[Math.floor(e / 2) % earlier.length],
          timestamp: at(e),
        });
    }
    if (waiting)
      events.push(
        { type: "stage_agent_started", stage, timestamp: "2026-02-01T09:00:00Z" },
        { type: "stage_work_complete", stage, timestamp: "2026-02-01T10:00:00Z" },
      );
    const status = completed ? "completed" : "active";
    const day = String(1 + (n % 28)).padStart(2, "0");
    const state = {
      id,
      status,
      stage,
      phase: 1,
      totalPhases: 3,
      createdAt: "2026-01-01T00:00:00Z",
      updatedAt: `2026-02-${day}T00:00:00Z`,
      events,
    };
    const folder = join(root, id);
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "state.json"), JSON.stringify(state, null, 2));
    writeFileSync(
      join(folder, "task.md"),
      `---\nkorvane:\n  id: ${id}\n  type: feature\n  status: ${status}\n  stage: ${stage}\n  phase: 1\n  total_phases: 3\n  priority: normal\n---\n\n# Bench task number ${n} of the big project\n\n## Story\n\nAs a builder I want a long task list to stay quick.\n`,
    );
  }
}

/** Before any script of the page: long tasks and the moments the workspace and its sections first show. */
function watchLoad(sections) {
  const load = { longTasks: [], shownMs: null, sectionsMs: null };
  window.__workspaceLoad = load;
  new PerformanceObserver((list) =>
    list.getEntries().forEach((entry) => {
      load.longTasks.push({ at: entry.startTime, ms: entry.duration });
      // Marked for the bench's trace, which breaks each one down.
      performance.measure(`step:long task at ${Math.round(entry.startTime)} ms`, {
        start: entry.startTime,
        duration: entry.duration,
      });
    }),
  ).observe({ type: "longtask" });
  const headerOf = (label) => document.querySelector(`[data-testid=sidebar] section[aria-label="${label}"]`);
  const check = () => {
    if (load.shownMs === null && document.querySelector("[data-testid=workspace-frame]"))
      load.shownMs = performance.now();
    // Every section with its header, and the open one with its rows.
    const rendered =
      sections.every((label) => headerOf(label)) && headerOf(sections[0]).querySelector("[data-task-id]");
    if (load.sectionsMs === null && rendered) load.sectionsMs = performance.now();
    if (load.sectionsMs === null) requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
}

/** In the page: the time from `step` to its second painted frame, with the long tasks meanwhile. */
async function interact() {
  const frames = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const longTasks = [];
  const observer = new PerformanceObserver((list) =>
    list.getEntries().forEach((entry) => longTasks.push(entry.duration)),
  );
  observer.observe({ type: "longtask" });
  const timed = async (name, step) => {
    const start = performance.now();
    step();
    await frames();
    performance.measure(`step:${name}`, { start });
    return Math.round(performance.now() - start);
  };
  const input = document.querySelector('input[aria-label="Search tasks"]');
  const setSearch = (value) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  };
  const rows = () => document.querySelectorAll("[data-testid=sidebar] [data-task-id]").length;
  await frames();
  const figures = {};
  figures.expandIdleMs = await timed("expandIdle", () => document.querySelector('[aria-label="Expand Idle"]').click());
  figures.rowsWithIdleOpen = rows();
  figures.searchMs = await timed("search", () => setSearch("number 7"));
  figures.rowsFound = rows();
  figures.clearSearchMs = await timed("clearSearch", () => setSearch(""));
  figures.rowsAfterClear = rows();
  await new Promise((resolve) => setTimeout(resolve, 0));
  observer.disconnect();
  figures.longestTaskMs = Math.round(Math.max(0, ...longTasks));
  return figures;
}

/** The profile's longest stretches of work without idle time, each printed as a profile of its own. */
function printBusiest(profile, count = 3) {
  const idle = new Set(profile.nodes.filter((node) => node.callFrame.functionName === "(idle)").map((node) => node.id));
  const stretches = [];
  let current = null;
  profile.samples.forEach((id, i) => {
    const ms = (profile.timeDeltas[i] ?? 0) / 1000;
    if (idle.has(id)) {
      current = null;
      return;
    }
    if (!current) stretches.push((current = { from: i, to: i, ms: 0 }));
    current.to = i;
    current.ms += ms;
  });
  for (const stretch of stretches.sort((a, b) => b.ms - a.ms).slice(0, count)) {
    console.log(`== a stretch of ${stretch.ms.toFixed(0)} ms of work`);
    printProfile(
      {
        ...profile,
        samples: profile.samples.slice(stretch.from, stretch.to + 1),
        timeDeltas: profile.timeDeltas.slice(stretch.from, stretch.to + 1),
      },
      15,
    );
  }
}

/**
 * One task file written again unchanged, as an agent's tool may: the back end reports the
 * change and the page refreshes the whole list. The longest frame from the write until half a
 * second after the list's answer.
 */
async function refreshAfterWrite(page, world) {
  await page.evaluate(() => {
    const watch = { longest: 0, watching: true, start: performance.now() };
    window.__refreshWatch = watch;
    let last = watch.start;
    const tick = (now) => {
      watch.longest = Math.max(watch.longest, now - last);
      last = now;
      if (watch.watching) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const answered = page.waitForResponse(
    (response) =>
      response.url().endsWith("/__ipc/invoke") && response.request().postData()?.includes('"cmd":"list_tasks"'),
    { timeout: 20_000 },
  );
  const file = join(world.repo, ".korvane", "tasks", "task-bench-1", "state.json");
  writeFileSync(file, readFileSync(file));
  await answered;
  await page.waitForTimeout(500);
  return page.evaluate(() => {
    const watch = window.__refreshWatch;
    watch.watching = false;
    performance.measure("step:refresh", { start: watch.start });
    return Math.round(watch.longest);
  });
}

/** Resolves once no task read has been asked for or answered for `quietMs`: the strand recovery's reads are done. */
async function readsSettled(commands, pending, quietMs = 500) {
  for (;;) {
    const last = Math.max(0, ...commands.filter((c) => c.cmd === "read_task").map((c) => c.endedAt));
    if (pending.size === 0 && performance.now() - last > quietMs) return last;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

async function stopTracing(tracer) {
  const complete = new Promise((resolve) => tracer.once("Tracing.tracingComplete", resolve));
  await tracer.send("Tracing.end");
  const { stream } = await complete;
  let text = "";
  for (;;) {
    const chunk = await tracer.send("IO.read", { handle: stream });
    text += chunk.base64Encoded ? Buffer.from(chunk.data, "base64").toString() : chunk.data;
    if (chunk.eof) break;
  }
  await tracer.send("IO.close", { handle: stream });
  // A file name keeps the whole trace, to open in a trace viewer.
  if (process.env.KORVANE_BENCH_TRACE.endsWith(".json")) writeFileSync(process.env.KORVANE_BENCH_TRACE, text);
  const trace = JSON.parse(text);
  return Array.isArray(trace) ? trace : trace.traceEvents;
}

function printLongTasks(events) {
  // The page's renderer is the one its measures came from; the blank page's has its own.
  const pid = events.find((event) => event.name?.startsWith("step:"))?.pid;
  const ofPage = events.filter((event) => event.pid === pid);
  for (const [step, cpu, costs] of stepCosts(ofPage))
    console.log(
      `${step}: cpu ${cpu.toFixed(1)} ms; ${costs.map(([name, ms]) => `${name} ${ms.toFixed(1)}`).join(", ")}`,
    );
}

async function oneRun() {
  const world = makeWorld();
  growTasks(world);
  const backend = await startBackend(bridge, world);
  const context = await launchBrowser(world);
  const commands = [];
  try {
    const started = new Map();
    context.on("request", (request) => {
      if (!request.url().endsWith("/__ipc/invoke")) return;
      started.set(request, { cmd: JSON.parse(request.postData() ?? "{}").cmd, at: performance.now() });
    });
    context.on("requestfinished", async (request) => {
      const entry = started.get(request);
      if (!entry) return;
      const ms = performance.now() - entry.at;
      const sizes = await request.sizes().catch(() => ({ responseBodySize: 0 }));
      started.delete(request);
      commands.push({
        cmd: entry.cmd,
        ms,
        bytes: sizes.responseBodySize,
        startedAt: request.timing().startTime,
        endedAt: performance.now(),
      });
    });
    let profiler = null;
    let tracer = null;
    const { page, problems } = await openAppPage(context, backend, async (page) => {
      await page.addInitScript(watchLoad, SECTIONS);
      if (process.env.KORVANE_BENCH_PROFILE) {
        profiler = await context.newCDPSession(page);
        await profiler.send("Profiler.enable");
        await profiler.send("Profiler.start");
      }
      if (process.env.KORVANE_BENCH_TRACE) {
        tracer = await context.newCDPSession(page);
        await tracer.send("Tracing.start", {
          categories: "devtools.timeline,blink.user_timing,v8.execute,disabled-by-default-devtools.timeline",
          transferMode: "ReturnAsStream",
        });
      }
    });
    await page.waitForFunction(() => window.__workspaceLoad?.sectionsMs != null, null, {
      timeout: 120_000,
      polling: 100,
    });
    // The load's long tasks include those just after the sections show (an effect's or an idle callback's).
    await page.waitForTimeout(1000);
    const load = await page.evaluate(() => ({ ...window.__workspaceLoad, timeOrigin: performance.timeOrigin }));
    if (process.env.KORVANE_BENCH_TIMELINE) {
      // When each command of the load started and ended, from the page's navigation start.
      for (const { cmd, ms, startedAt } of [...commands].sort((a, b) => a.startedAt - b.startedAt)) {
        const at = startedAt - load.timeOrigin;
        if (at < load.sectionsMs + 1000)
          console.log(`  ${String(Math.round(at)).padStart(6)} → ${String(Math.round(at + ms)).padStart(6)}  ${cmd}`);
      }
      for (const task of load.longTasks)
        console.log(`  ${String(Math.round(task.at)).padStart(6)} long task of ${Math.round(task.ms)} ms`);
      console.log(
        `  ${String(Math.round(load.shownMs)).padStart(6)} workspace shown; ${String(Math.round(load.sectionsMs))} sections rendered`,
      );
    }
    if (profiler) {
      const { profile } = await profiler.send("Profiler.stop");
      // A file name keeps the whole profile, to open in a profile viewer.
      if (process.env.KORVANE_BENCH_PROFILE.endsWith(".cpuprofile"))
        writeFileSync(process.env.KORVANE_BENCH_PROFILE, JSON.stringify(profile));
      printBusiest(profile);
    }
    if (process.env.KORVANE_BENCH_SHOT) await page.screenshot({ path: process.env.KORVANE_BENCH_SHOT });
    const readsDoneAt = await readsSettled(commands, started);
    const figures = await page.evaluate(interact);
    figures.refreshLongestFrameMs = await refreshAfterWrite(page, world);
    if (tracer) printLongTasks(await stopTracing(tracer));
    if (problems.length > 0) console.error(`the page reported problems:\n  ${problems.join("\n  ")}`);
    const longest = load.longTasks.reduce((most, task) => (task.ms > most.ms ? task : most), { at: 0, ms: 0 });
    return {
      shownMs: Math.round(load.shownMs),
      sectionsMs: Math.round(load.sectionsMs),
      longestLoadTaskMs: Math.round(longest.ms),
      longestLoadTaskAtMs: Math.round(longest.at),
      loadLongTasks: load.longTasks.map((task) => `${Math.round(task.ms)}@${Math.round(task.at)}`).join("/"),
      readsDoneMs: Math.round(readsDoneAt + performance.timeOrigin - load.timeOrigin),
      ...figures,
      commands,
    };
  } finally {
    await context.close();
    await backend.stop();
    world.cleanup();
  }
}

const median = (values) =>
  typeof values[0] === "string" ? "" : [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const results = [];
for (let run = 0; run < runs; run += 1) results.push(await oneRun());
console.log(
  `${taskCount} tasks; ${runs} runs; medians in ms from the page's navigation start (each run's figures after the colon)`,
);
for (const key of [
  "shownMs",
  "sectionsMs",
  "longestLoadTaskMs",
  "longestLoadTaskAtMs",
  "loadLongTasks",
  "expandIdleMs",
  "searchMs",
  "clearSearchMs",
  "longestTaskMs",
  "refreshLongestFrameMs",
  "readsDoneMs",
  "rowsWithIdleOpen",
  "rowsFound",
  "rowsAfterClear",
]) {
  const values = results.map((result) => result[key]);
  console.log(`${key.padEnd(20)} ${String(median(values)).padStart(7)}  : ${values.join(" ")}`);
}
const byCommand = new Map();
for (const result of results)
  for (const { cmd, ms, bytes } of result.commands) byCommand.set(cmd, [...(byCommand.get(cmd) ?? []), { ms, bytes }]);
console.log("commands the page called (median ms, median answer bytes, calls over all runs):");
for (const [cmd, calls] of [...byCommand].sort((a, b) => median(b[1].map((c) => c.ms)) - median(a[1].map((c) => c.ms))))
  console.log(
    `  ${cmd.padEnd(36)} ${String(Math.round(median(calls.map((c) => c.ms)))).padStart(7)} ${String(median(calls.map((c) => c.bytes))).padStart(9)}  x${calls.length}`,
  );

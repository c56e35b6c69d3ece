// Builds the page bench (bench/pageBench/benchPage.tsx) and runs it in headless Debian
// chromium from a loopback server: the sidebar with 1,000 tasks, a terminal taking a
// 20 MB burst, a file of 50,000 lines in the file viewer, and the long list views: the backlog
// with 500 items grooming, 500 findings and 1,000 memory entries, and switches between the backlog
// and memory tabs (500 items each). Prints the figures as JSON; not a test.
//   node bench/pageBench.mjs [tasks] [megabytes] [file lines] [backlog items] [findings] [memory entries]
// KORVANE_BENCH_ONLY=sidebar|terminal|viewer|backlog|findings|memory|tabs runs one part; KORVANE_BENCH_REDUCED_MOTION=1
// asks for reduced motion, as a builder may; KORVANE_BENCH_PROFILE=1 prints where the
// script's time went (=<step>, such as expandIdle, for that step alone); KORVANE_BENCH_TRACE=1 (or =<file>.json to keep the trace) prints, for each timed step, the main
// thread's own time by kind of work (script, style, layout, paint) from a Chromium trace.
// KORVANE_BENCH_TERMINAL_TEXT=styled gives the terminal lines with a colour change at every cell.
// KORVANE_BENCH_BUSY=1 runs a busy loop per core beside the page (=N: N loops), as a loaded CI
// machine has; start it under `taskset -c 0,1` to load two cores alone. The figures then carry
// the load average before and after.
import { rmSync, writeFileSync } from "node:fs";
import { chromium } from "playwright-core";
import { buildBenchPage } from "./buildBenchPage.mjs";
import { serveFolder } from "./serveFolder.mjs";
import { printProfile } from "./printProfile.mjs";
import { stepCosts } from "./traceSteps.mjs";
import { loadNow, startBusyLoops } from "./busyLoops.mjs";

const tasks = Number(process.argv[2] ?? 1000);
const megabytes = Number(process.argv[3] ?? 20);
const fileLines = Number(process.argv[4] ?? 50_000);
const backlogItems = Number(process.argv[5] ?? 500);
const findingCount = Number(process.argv[6] ?? 500);
const memoryEntries = Number(process.argv[7] ?? 1000);
const terminalText = process.env.KORVANE_BENCH_TERMINAL_TEXT ?? "plain";
const out = await buildBenchPage("pageBench", "benchPage.tsx", { minify: !process.env.KORVANE_BENCH_PROFILE });

const server = await serveFolder(out);
const busyAsked = process.env.KORVANE_BENCH_BUSY;
let busy = null;
const browser = await chromium.launch({
  executablePath: process.env.KORVANE_CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-webgl"],
});
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  if (process.env.KORVANE_BENCH_REDUCED_MOTION) await page.emulateMedia({ reducedMotion: "reduce" });
  page.on("pageerror", (error) => console.error(`page error: ${error.message}`));
  await page.goto(`${server.url}${process.env.KORVANE_BENCH_HIDDEN ? "?hidden" : ""}`);
  await page.waitForSelector("body[data-bench-ready=true]");
  if (process.env.KORVANE_BENCH_SHOT) {
    // A picture of the sidebar scrolled into the middle of a long section, to see no row is missing.
    const rows = await page.evaluate(() => window.__pageBench.showSidebar(1000, 20_000));
    await page.screenshot({ path: process.env.KORVANE_BENCH_SHOT, clip: { x: 0, y: 0, width: 300, height: 800 } });
    console.log(`screenshot with ${rows} rows in the page: ${process.env.KORVANE_BENCH_SHOT}`);
  }
  const profileStep = process.env.KORVANE_BENCH_PROFILE;
  const profiling = profileStep ? await page.context().newCDPSession(page) : null;
  if (profiling) {
    await profiling.send("Profiler.enable");
    if (profileStep === "1") await profiling.send("Profiler.start");
    // A step named instead is profiled alone: the page calls this on each step's edges.
    else
      await page.exposeFunction(
        "__benchStep",
        (name, edge) =>
          name === profileStep &&
          profiling
            .send(edge === "start" ? "Profiler.start" : "Profiler.stop")
            .then((answer) => answer.profile && printProfile(answer.profile)),
      );
  }
  const tracing = Boolean(process.env.KORVANE_BENCH_TRACE);
  if (tracing)
    await browser.startTracing(page, {
      categories: ["devtools.timeline", "blink.user_timing", "v8.execute", "disabled-by-default-devtools.timeline"],
    });
  busy = busyAsked ? startBusyLoops(busyAsked === "1" ? undefined : Number(busyAsked)) : null;
  const loadBefore = loadNow();
  const runs = (part) => !process.env.KORVANE_BENCH_SHOT && (process.env.KORVANE_BENCH_ONLY ?? part) === part;
  const figures = {
    sidebar: runs("sidebar") ? await page.evaluate((count) => window.__pageBench.sidebar(count), tasks) : null,
    terminal: runs("terminal")
      ? await page.evaluate(([size, text]) => window.__pageBench.terminal(size, text), [megabytes, terminalText])
      : null,
    viewer: runs("viewer") ? await page.evaluate((count) => window.__pageBench.fileViewer(count), fileLines) : null,
    backlog: runs("backlog") ? await page.evaluate((count) => window.__pageBench.backlog(count), backlogItems) : null,
    findings: runs("findings")
      ? await page.evaluate((count) => window.__pageBench.findings(count), findingCount)
      : null,
    memory: runs("memory") ? await page.evaluate((count) => window.__pageBench.memory(count), memoryEntries) : null,
    tabs: runs("tabs") ? await page.evaluate((count) => window.__pageBench.tabs(count), backlogItems) : null,
  };
  if (busy) Object.assign(figures, { busyLoops: busy.count, loadBefore, loadAfter: loadNow() });
  console.log(JSON.stringify(figures, null, 2));
  if (tracing) {
    const trace = (await browser.stopTracing()).toString();
    // A file name keeps the whole trace, to open in a trace viewer.
    if (process.env.KORVANE_BENCH_TRACE.endsWith(".json")) writeFileSync(process.env.KORVANE_BENCH_TRACE, trace);
    for (const [step, cpu, costs] of stepCosts(JSON.parse(trace).traceEvents)) {
      console.log(
        `${step}: cpu ${cpu.toFixed(1)} ms; ${costs.map(([name, ms]) => `${name} ${ms.toFixed(1)}`).join(", ")}`,
      );
    }
  }
  if (profiling && profileStep === "1") printProfile((await profiling.send("Profiler.stop")).profile);
} finally {
  busy?.stop();
  await browser.close();
  server.close();
  rmSync(out, { recursive: true, force: true });
}

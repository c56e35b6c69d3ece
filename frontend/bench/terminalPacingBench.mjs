// The page bench's terminal burst as this tree paces it beside an older commit's pacing (the same
// bench page over each tree's source), in one browser in turns, a busy loop per core running
// beside both: the long tasks, their total and the longest, and the frame times of each run with
// the load it ran at. Prints the figures as JSON; not a test.
//   node bench/terminalPacingBench.mjs [megabytes] [rounds]
// KORVANE_BENCH_BEFORE=<git ref> names the commit to compare with (origin/main by default);
// KORVANE_BENCH_BUSY=N runs N busy loops (one per core the bench may use by default, 0 for none);
// KORVANE_BENCH_TERMINAL_TEXT=styled as for the page bench; KORVANE_BENCH_MINIFY=0 keeps the
// functions' names in the long frames' scripts.
import { cpSync, rmSync } from "node:fs";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { checkOutBench } from "./beforeTree.mjs";
import { buildBenchPage } from "./buildBenchPage.mjs";
import { loadNow, startBusyLoops } from "./busyLoops.mjs";
import { serveFolder } from "./serveFolder.mjs";

const megabytes = Number(process.argv[2] ?? 20);
const rounds = Number(process.argv[3] ?? 3);
const before = process.env.KORVANE_BENCH_BEFORE ?? "origin/main";
const text = process.env.KORVANE_BENCH_TERMINAL_TEXT ?? "plain";
const beforeTree = checkOutBench(before);
// This tree's bench page drives the older source too, so both are measured to the same end.
cpSync(join(import.meta.dirname, "pageBench"), join(beforeTree.benchRoot, "pageBench"), { recursive: true });
const builds = [];
const servers = [];
let busy = null;
let browser = null;
try {
  const minify = process.env.KORVANE_BENCH_MINIFY !== "0";
  builds.push(await buildBenchPage("pageBench", "benchPage.tsx", { benchRoot: beforeTree.benchRoot, minify }));
  builds.push(await buildBenchPage("pageBench", "benchPage.tsx", { minify }));
  for (const build of builds) servers.push(await serveFolder(build));
  const pages = [
    { pacing: `before (${before})`, url: servers[0].url },
    { pacing: "this tree", url: servers[1].url },
  ];
  browser = await chromium.launch({
    executablePath: process.env.KORVANE_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-webgl"],
  });
  const busyAsked = process.env.KORVANE_BENCH_BUSY;
  busy = busyAsked === "0" ? null : startBusyLoops(busyAsked ? Number(busyAsked) : undefined);
  const runs = [];
  for (let round = 0; round < rounds; round++) {
    // Each round starts with the other pacing, so neither always runs on a machine the other warmed.
    for (const { pacing, url } of round % 2 === 0 ? pages : [...pages].reverse()) {
      const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
      page.on("pageerror", (error) => console.error(`page error: ${error.message}`));
      await page.goto(url);
      await page.waitForSelector("body[data-bench-ready=true]");
      const loadBefore = loadNow();
      const figures = await page.evaluate(([size, kind]) => window.__pageBench.terminal(size, kind), [megabytes, text]);
      runs.push({ pacing, round, loadBefore, loadAfter: loadNow(), ...figures });
      await page.close();
    }
  }
  const columns = [
    "longTasks",
    "longTaskTotalMs",
    "longestTaskMs",
    "longestFrameMs",
    "medianFrameMs",
    "p95FrameMs",
    "shownAllMs",
  ];
  const side = pages.map(({ pacing }) => {
    const mine = runs.filter((run) => run.pacing === pacing);
    return {
      pacing,
      ...Object.fromEntries(columns.map((column) => [column, mine.map((run) => run[column])])),
      load: mine.map((run) => `${run.loadBefore}-${run.loadAfter}`),
    };
  });
  console.log(JSON.stringify({ megabytes, text, busyLoops: busy?.count ?? 0, sideBySide: side, runs }, null, 2));
} finally {
  busy?.stop();
  await browser?.close();
  for (const server of servers) server.close();
  for (const build of builds) rmSync(build, { recursive: true, force: true });
  rmSync(beforeTree.folder, { recursive: true, force: true });
}

// Builds the page bench (bench/pageBench/benchPage.tsx) and runs it in headless Debian
// chromium from a loopback server: the sidebar with 1,000 tasks and a terminal taking
// a 20 MB burst. Prints the figures as JSON; not a test.
//   node bench/pageBench.mjs [tasks] [megabytes]
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { serveFolder } from "./serveFolder.mjs";
import { build } from "vite";

const tasks = Number(process.argv[2] ?? 1000);
const megabytes = Number(process.argv[3] ?? 20);
const here = join(import.meta.dirname, "pageBench");
const out = mkdtempSync(join(tmpdir(), "korvane-page-bench-"));
writeFileSync(join(here, "index.html"), '<!doctype html><html><head><meta charset="utf-8"></head><body><div id="root"></div><script type="module" src="./benchPage.tsx"></script></body></html>');
try {
  await build({
    configFile: false,
    root: here,
    base: "./",
    logLevel: "warn",
    esbuild: { jsx: "automatic" },
    build: { outDir: out, emptyOutDir: true, target: "es2022", chunkSizeWarningLimit: 8192, minify: !process.env.KORVANE_BENCH_PROFILE },
  });
} finally {
  rmSync(join(here, "index.html"), { force: true });
}

const server = await serveFolder(out);
const browser = await chromium.launch({ executablePath: process.env.KORVANE_CHROMIUM ?? "/usr/bin/chromium", headless: true, args: ["--no-sandbox", "--disable-gpu", "--disable-webgl"] });
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.on("pageerror", (error) => console.error(`page error: ${error.message}`));
  await page.goto(`${server.url}${process.env.KORVANE_BENCH_HIDDEN ? "?hidden" : ""}`);
  await page.waitForSelector("body[data-bench-ready=true]");
  if (process.env.KORVANE_BENCH_SHOT) {
    // A picture of the sidebar scrolled into the middle of a long section, to see no row is missing.
    const rows = await page.evaluate(() => window.__pageBench.showSidebar(1000, 20_000));
    await page.screenshot({ path: process.env.KORVANE_BENCH_SHOT, clip: { x: 0, y: 0, width: 300, height: 800 } });
    console.log(`screenshot with ${rows} rows in the page: ${process.env.KORVANE_BENCH_SHOT}`);
  }
  const profiling = process.env.KORVANE_BENCH_PROFILE ? await page.context().newCDPSession(page) : null;
  if (profiling) {
    await profiling.send("Profiler.enable");
    await profiling.send("Profiler.start");
  }
  const figures = {
    sidebar: process.env.KORVANE_BENCH_ONLY === "terminal" || process.env.KORVANE_BENCH_SHOT ? null : await page.evaluate((count) => window.__pageBench.sidebar(count), tasks),
    terminal: process.env.KORVANE_BENCH_ONLY === "sidebar" || process.env.KORVANE_BENCH_SHOT ? null : await page.evaluate((size) => window.__pageBench.terminal(size), megabytes),
  };
  console.log(JSON.stringify(figures, null, 2));
  if (profiling) {
    // The functions that took the most time of their own, to find what a long task spends.
    const { profile } = await profiling.send("Profiler.stop");
    const self = new Map();
    const dt = profile.timeDeltas;
    const byId = new Map(profile.nodes.map((node) => [node.id, node]));
    profile.samples.forEach((id, i) => {
      const frame = byId.get(id).callFrame;
      const key = `${frame.functionName || "(anonymous)"} ${frame.url.split("/").pop()}:${frame.lineNumber}`;
      self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
    });
    for (const [key, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)) console.log(`${ms.toFixed(0).padStart(7)} ms  ${key}`);
    // And the time under each function, its callees included.
    const parent = new Map();
    for (const node of profile.nodes) for (const child of node.children ?? []) parent.set(child, node.id);
    const total = new Map();
    profile.samples.forEach((id, i) => {
      const seen = new Set();
      for (let at = id; at !== undefined; at = parent.get(at)) {
        const frame = byId.get(at).callFrame;
        const key = `${frame.functionName || "(anonymous)"} ${frame.url.split("/").pop()}:${frame.lineNumber}`;
        if (seen.has(key)) continue;
        seen.add(key);
        total.set(key, (total.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
      }
    });
    console.log("inclusive:");
    for (const [key, ms] of [...total].sort((a, b) => b[1] - a[1]).slice(0, 30)) console.log(`${ms.toFixed(0).padStart(7)} ms  ${key}`);
  }
} finally {
  await browser.close();
  server.close();
  rmSync(out, { recursive: true, force: true });
}

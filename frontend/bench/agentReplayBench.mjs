// Builds the agent-replay bench page (bench/agentReplay/replayPage.ts) and runs it in
// headless Debian chromium from a loopback server: an agent's kept history of some
// megabytes put before its live output, with the page's long tasks meanwhile.
// Prints the figures as JSON; not a test.
//   node bench/agentReplayBench.mjs [megabytes]
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { build } from "vite";
import { serveFolder } from "./serveFolder.mjs";

const megabytes = Number(process.argv[2] ?? 8);
const here = join(import.meta.dirname, "agentReplay");
const out = mkdtempSync(join(tmpdir(), "korvane-replay-bench-"));
writeFileSync(
  join(here, "index.html"),
  '<!doctype html><html><head><meta charset="utf-8"></head><body><script type="module" src="./replayPage.ts"></script></body></html>',
);
try {
  await build({
    configFile: false,
    root: here,
    base: "./",
    logLevel: "warn",
    build: { outDir: out, emptyOutDir: true, target: "es2022", minify: !process.env.KORVANE_BENCH_PROFILE },
  });
} finally {
  rmSync(join(here, "index.html"), { force: true });
}
const server = await serveFolder(out);
const browser = await chromium.launch({
  executablePath: process.env.KORVANE_CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu"],
});
try {
  const page = await browser.newPage();
  page.on("pageerror", (error) => console.error(`page error: ${error.message}`));
  await page.goto(server.url);
  await page.waitForSelector("body[data-bench-ready=true]", { state: "attached" });
  const profiling = process.env.KORVANE_BENCH_PROFILE ? await page.context().newCDPSession(page) : null;
  if (profiling) await profiling.send("Profiler.enable").then(() => profiling.send("Profiler.start"));
  console.log(JSON.stringify(await page.evaluate((size) => window.__replayBench.seed(size), megabytes), null, 2));
  if (profiling) {
    // The functions that took the most time of their own.
    const { profile } = await profiling.send("Profiler.stop");
    const byId = new Map(profile.nodes.map((node) => [node.id, node]));
    const self = new Map();
    profile.samples.forEach((id, i) => {
      const frame = byId.get(id).callFrame;
      const key = `${frame.functionName || "(anonymous)"} ${frame.url.split("/").pop()}:${frame.lineNumber}`;
      self.set(key, (self.get(key) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
    });
    for (const [key, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 15))
      console.log(`${ms.toFixed(0).padStart(7)} ms  ${key}`);
  }
} finally {
  await browser.close();
  server.close();
  rmSync(out, { recursive: true, force: true });
}

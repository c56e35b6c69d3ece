// The first set-up of a fresh repository through the real page and the real back end
// (korvane-test-bridge) in headless Debian chromium: page load to the setting-up view,
// "Set up korvane in this repository" to its answer, Continue to the next view, and every
// back-end command the page called on that road with its time. Not a test: it prints figures.
//   node bench/firstSetup.mjs <korvane-test-bridge> [folders] [files per folder] [runs]
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { launchBrowser, openAppPage } from "../e2e/browser.mjs";
import { makeWorld, startBackend } from "../e2e/world.mjs";

const [bridge, foldersArg, perFolderArg, runsArg] = process.argv.slice(2);
if (!bridge)
  throw new Error("usage: node bench/firstSetup.mjs <korvane-test-bridge> [folders] [files per folder] [runs]");
const folders = Number(foldersArg ?? 200);
const perFolder = Number(perFolderArg ?? 10);
const runs = Number(runsArg ?? 3);

/** A repository the size of a small product: source folders committed and pushed. */
function growRepository(world) {
  for (let folder = 0; folder < folders; folder += 1) {
    const dir = join(world.repo, "src", `m${Math.floor(folder / 50)}`, `d${folder}`);
    mkdirSync(dir, { recursive: true });
    for (let file = 0; file < perFolder; file += 1)
      writeFileSync(join(dir, `f${file}.ts`), `export const v${file} = ${folder};\n`);
  }
  writeFileSync(
    join(world.repo, "package.json"),
    '{"scripts":{"dev":"vite"},"dependencies":{"react":"18"},"devDependencies":{"typescript":"5","vitest":"1"}}\n',
  );
  const env = { ...process.env, ...world.env };
  for (const args of [
    ["add", "-A"],
    ["commit", "-qm", "Grow"],
    ["push", "-q", "origin", "main"],
  ])
    execFileSync("git", args, { cwd: world.repo, env, stdio: "pipe" });
}

const since = (start) => Math.round(performance.now() - start);

async function oneRun() {
  const world = makeWorld();
  growRepository(world);
  const backend = await startBackend(bridge, world);
  const context = await launchBrowser(world);
  const commands = [];
  const events = [];
  try {
    const started = new Map();
    context.on("request", (request) => {
      if (!request.url().endsWith("/__ipc/invoke")) return;
      started.set(request, { cmd: JSON.parse(request.postData() ?? "{}").cmd, at: performance.now() });
    });
    context.on("requestfinished", (request) => {
      const entry = started.get(request);
      if (entry) commands.push({ cmd: entry.cmd, ms: since(entry.at) });
    });
    const start = performance.now();
    const { page } = await openAppPage(context, backend, async (page) => {
      await page.exposeBinding("__benchEvent", (_source, name) => events.push({ name, at: since(start) }));
    });
    await page.getByTestId("view-setting-up").waitFor({ timeout: 120_000 });
    const settingUp = since(start);
    const clicked = performance.now();
    await page.getByRole("button", { name: "Set up korvane in this repository" }).click();
    await page.getByRole("button", { name: "Continue" }).waitFor({ timeout: 120_000 });
    const setUp = since(clicked);
    const continued = performance.now();
    await page.getByRole("button", { name: "Continue" }).click();
    await page
      .locator('[data-testid="view-first-task"], [data-testid="view-main"]')
      .first()
      .waitFor({ timeout: 120_000 });
    const next = since(continued);
    return { settingUp, setUp, continue: next, total: since(start), commands };
  } finally {
    await context.close();
    await backend.stop();
    world.cleanup();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const results = [];
for (let run = 0; run < runs; run += 1) results.push(await oneRun());
console.log(
  `repository: ${folders} folders x ${perFolder} files; ${runs} runs; medians in ms (each run's figures after the colon)`,
);
for (const key of ["settingUp", "setUp", "continue", "total"]) {
  const values = results.map((result) => result[key]);
  console.log(`${key.padEnd(12)} ${String(median(values)).padStart(7)}  : ${values.join(" ")}`);
}
const byCommand = new Map();
for (const result of results)
  for (const { cmd, ms } of result.commands) byCommand.set(cmd, [...(byCommand.get(cmd) ?? []), ms]);
console.log("commands the page called (median ms, calls over all runs):");
for (const [cmd, values] of [...byCommand].sort((a, b) => median(b[1]) - median(a[1])))
  console.log(`  ${cmd.padEnd(36)} ${String(median(values)).padStart(7)}  x${values.length}`);

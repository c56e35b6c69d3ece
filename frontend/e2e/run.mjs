// Runs the browser tests one after another in one world and one back end, and
// ends with the line CI reads: "N passed, N failed". Exits 77 (skipped) when
// Debian's chromium is not installed. Screenshots go to the folder given (a new
// temporary one when none is).
// Each file of e2e/panes/ adds the tests it exports as `tests`. KORVANE_E2E_ONLY, when set,
// runs only the tests whose names contain it.
//   node e2e/run.mjs <korvane-test-bridge> [<screenshot folder>]
import { mkdirSync, mkdtempSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { tests as appTests } from "./app.e2e.mjs";
import { roadTests } from "./road.e2e.mjs";
import { liveSessionTests } from "./liveSession.e2e.mjs";
import { newTaskTests } from "./newTask.e2e.mjs";
import { syncTests } from "./sync.e2e.mjs";
import { chromiumPresent, CHROMIUM, launchBrowser } from "./browser.mjs";
import { buildHarness } from "./harness/buildHarness.mjs";
import { makeWorld, startBackend } from "./world.mjs";

const TEST_TIMEOUT_MS = 60_000;
const paneFolder = join(import.meta.dirname, "panes");
const paneTests = [];
for (const file of readdirSync(paneFolder).filter((name) => name.endsWith(".e2e.mjs")).sort())
  paneTests.push(...(await import(join(paneFolder, file))).tests);
const only = process.env.KORVANE_E2E_ONLY ?? "";
const tests = [...appTests, ...roadTests, ...newTaskTests, ...liveSessionTests, ...paneTests, ...syncTests].filter((test) => test.name.includes(only));

async function main() {
  const executable = process.argv[2];
  if (!executable) throw new Error("usage: node e2e/run.mjs <korvane-test-bridge>");
  if (!chromiumPresent()) {
    console.log(`skipped: ${CHROMIUM} is not installed`);
    console.log("0 passed, 0 failed");
    return 77;
  }
  const screenshots = process.argv[3] ? resolve(process.argv[3]) : mkdtempSync(join(tmpdir(), "korvane-e2e-screenshots-"));
  mkdirSync(screenshots, { recursive: true });
  const world = makeWorld();
  let backend = null;
  let context = null;
  let passed = 0;
  let failed = 0;
  try {
    const harness = await buildHarness(mkdtempSync(join(world.root, "harness-")));
    backend = await startBackend(executable, world);
    context = await launchBrowser(world);
    for (const test of tests) {
      let timer;
      try {
        const problems = await Promise.race([
          test.run({ context, backend, world, harness, screenshots }),
          new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`timed out after ${TEST_TIMEOUT_MS} ms`)), TEST_TIMEOUT_MS))),
        ]);
        if (problems.length > 0) throw new Error(`the page reported problems:\n  ${problems.join("\n  ")}`);
        passed += 1;
        console.log(`ok: ${test.name}`);
      } catch (error) {
        failed += 1;
        console.log(`FAILED: ${test.name}\n  ${String(error?.stack ?? error).replaceAll("\n", "\n  ")}`);
      } finally {
        clearTimeout(timer);
        for (const page of context.pages()) await page.close().catch(() => {});
      }
    }
  } catch (error) {
    failed += 1;
    console.log(`FAILED: the browser tests could not start\n  ${String(error?.stack ?? error)}`);
  } finally {
    await context?.close().catch(() => {});
    await backend?.stop();
    if (failed > 0 && backend) console.log(`back end log:\n${backend.log()}`);
    world.cleanup();
  }
  console.log(`screenshots in ${screenshots}`);
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0 ? 0 : 1;
}

process.exitCode = await main();

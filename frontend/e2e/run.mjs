// Runs the browser tests one after another in one world and one back end, and
// ends with the line CI reads: "N passed, N failed". Exits 77 (skipped) when
// Debian's chromium is not installed. Screenshots go to the folder given (a new
// temporary one when none is).
// Each file of e2e/panes/ adds the tests it exports as `tests`. KORVANE_E2E_ONLY, when set,
// runs only the tests whose names contain it. KORVANE_E2E_SHARD="k/n" runs only the k-th of
// n shards, so that n runners (each with a world and a back end of its own) share the
// scenarios: the tests of one file stay together and in order in one shard, and the
// start-up, road, new-task and live-session files (which walk a fresh world first) stay in
// the first. The shards are balanced by the seconds each file took in a measured run
// (scenarioSeconds.mjs); a runner ends by printing those of the files it ran whole.
//   node e2e/run.mjs <korvane-test-bridge> [<screenshot folder>]
import { mkdtempSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { tests as appTests, usesHarness as appUsesHarness } from "./app.e2e.mjs";
import { roadTests } from "./road.e2e.mjs";
import { liveSessionTests } from "./liveSession.e2e.mjs";
import { newTaskTests } from "./newTask.e2e.mjs";
import { syncTests } from "./sync.e2e.mjs";
import { launchBrowser } from "./browser.mjs";
import { buildHarness } from "./harness/buildHarness.mjs";
import { makeWorld, startBackend } from "./world.mjs";
import { runnerArguments, runScenarios } from "./scenarioLoop.mjs";
import { groupSeconds, shardOf } from "./shards.mjs";
import { groupSecondsMeasured } from "./scenarioSeconds.mjs";

const paneFolder = join(import.meta.dirname, "panes");
const groups = [
  {
    name: "start-up and road",
    tests: [...appTests, ...roadTests, ...newTaskTests, ...liveSessionTests],
    usesHarness: appUsesHarness,
  },
];
for (const file of readdirSync(paneFolder)
  .filter((name) => name.endsWith(".e2e.mjs"))
  .sort()) {
  const { tests, usesHarness = false } = await import(join(paneFolder, file));
  groups.push({ name: file, tests, usesHarness });
}
groups.push({ name: "sync", tests: syncTests });
const only = process.env.KORVANE_E2E_ONLY ?? "";
const tests = shardOf(groups, process.env.KORVANE_E2E_SHARD, groupSecondsMeasured).filter((test) =>
  test.name.includes(only),
);

async function main() {
  const args = runnerArguments("node e2e/run.mjs <korvane-test-bridge>", "korvane-e2e-screenshots-");
  if (!args) return 77;
  const { executable, screenshots } = args;
  const world = makeWorld();
  let backend = null;
  let context = null;
  let passed = 0;
  let failed = 0;
  let failures = [];
  let seconds = new Map();
  let harnessSeconds = 0;
  try {
    // Only a few files' terminal scenarios load the harness, and its build takes a minute or
    // more on a busy machine: a shard without them does not build it.
    const harnessStarted = performance.now();
    const harness = groups.some((group) => group.usesHarness && group.tests.some((test) => tests.includes(test)))
      ? await buildHarness(mkdtempSync(join(world.root, "harness-")))
      : null;
    harnessSeconds = (performance.now() - harnessStarted) / 1000;
    backend = await startBackend(executable, world);
    context = await launchBrowser(world);
    ({ passed, failed, failures, seconds } = await runScenarios(tests, {
      context,
      backend,
      executable,
      world,
      harness,
      screenshots,
    }));
  } catch (error) {
    failed += 1;
    failures.push("the browser tests could not start");
    console.log(`FAILED: the browser tests could not start\n  ${String(error?.stack ?? error)}`);
  } finally {
    await context?.close().catch(() => {});
    await backend?.stop();
    if (failed > 0 && backend) console.log(`back end log:\n${backend.log()}`);
    world.cleanup();
  }
  // The back end log above can be long; the failed scenarios are named again where a
  // shortened log still shows them, at its end.
  if (failures.length > 0) console.log(`failed scenarios:\n  ${failures.join("\n  ")}`);
  // The harness's build is part of what the first group that loads it costs its shard.
  const record = groupSeconds(groups, seconds);
  const builder = groups.find((group) => group.usesHarness && group.name in record);
  if (builder) record[builder.name] += Math.round(harnessSeconds);
  console.log(`group seconds: ${JSON.stringify(record)}`);
  console.log(`screenshots in ${screenshots}`);
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0 ? 0 : 1;
}

process.exitCode = await main();

// The page's own crash-report and analytics channels in headless chromium, against a back end
// of their own whose served document points the page at a loopback stand-in of both services
// (the test transport's KORVANE_TEST_PAGE_* settings). Ends with the line CI reads: "N passed,
// N failed"; exits 77 (skipped) when Debian's chromium is not installed.
//   node e2e/reporting/run.mjs <korvane-test-bridge> [<screenshot folder>]
// KORVANE_TEST_ASSETS, when set, names the built front end to serve in place of the embedded one.
import { launchBrowser } from "../browser.mjs";
import { makeWorld, startBackend } from "../world.mjs";
import { startLoopbackIngest } from "./loopbackIngest.mjs";
import { tests } from "./reporting.e2e.mjs";
import { runnerArguments, runScenarios } from "../scenarioLoop.mjs";

// What a project's settings at the analytics service say: record sessions, sent to "/s/".
const REMOTE_SETTINGS = { sessionRecording: { endpoint: "/s/" } };

async function main() {
  const args = runnerArguments(
    "node e2e/reporting/run.mjs <korvane-test-bridge> [<screenshot folder>]",
    "korvane-reporting-screenshots-",
  );
  if (!args) return 77;
  const { executable, screenshots } = args;
  const world = makeWorld();
  let ingest = null;
  let backend = null;
  let context = null;
  let passed = 0;
  let failed = 0;
  try {
    ingest = await startLoopbackIngest({ remoteConfig: REMOTE_SETTINGS });
    world.env.KORVANE_TEST_PAGE_SENTRY_DSN = `http://0123456789abcdef0123456789abcdef@127.0.0.1:${ingest.port}/1`;
    world.env.KORVANE_TEST_PAGE_POSTHOG_HOST = ingest.origin;
    world.env.KORVANE_TEST_PAGE_POSTHOG_API_KEY = "phc_loopback";
    backend = await startBackend(executable, world);
    context = await launchBrowser(world);
    ({ passed, failed } = await runScenarios(tests, { context, backend, world, ingest, screenshots }));
  } catch (error) {
    failed += 1;
    console.log(`FAILED: the reporting browser tests could not start\n  ${String(error?.stack ?? error)}`);
  } finally {
    await context?.close().catch(() => {});
    await backend?.stop();
    await ingest?.close();
    if (failed > 0 && backend) console.log(`back end log:\n${backend.log()}`);
    world.cleanup();
  }
  console.log(`screenshots in ${screenshots}`);
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0 ? 0 : 1;
}

process.exitCode = await main();

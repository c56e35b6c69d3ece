// Runs browser scenarios one after another in one browser context, each bounded in time, and
// prints "ok:" or "FAILED:" per scenario; a scenario fails on a throw or on any problem the page
// reported (console errors, page errors, policy violations, and the accessibility of each page's
// last view); and reads a runner's command line.
import { mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { checkLastViews, chromiumPresent, CHROMIUM } from "./browser.mjs";

// A safety net for a scenario that hangs, not a timing check: a loaded machine is slow.
const SCENARIO_TIMEOUT_MS = 240_000;

/**
 * `inputs` is what every scenario's run receives; returns the counts of passed and failed ones,
 * for each failed one its name and the first line of its error, for the run's last lines, and
 * the seconds each scenario took (`seconds`, by name).
 */
export async function runScenarios(tests, inputs) {
  let passed = 0;
  let failed = 0;
  const failures = [];
  const seconds = new Map();
  for (const test of tests) {
    let timer;
    const started = performance.now();
    // Each line carries the scenario's time, so the shards can be balanced by what they take.
    const took = () => {
      const spent = (performance.now() - started) / 1000;
      seconds.set(test.name, spent);
      return `(${spent.toFixed(1)} s)`;
    };
    try {
      const problems = await Promise.race([
        test.run(inputs).then(async (found) => [...found, ...(await checkLastViews(inputs.context))]),
        new Promise(
          (_, reject) =>
            (timer = setTimeout(
              () => reject(new Error(`timed out after ${SCENARIO_TIMEOUT_MS} ms`)),
              SCENARIO_TIMEOUT_MS,
            )),
        ),
      ]);
      if (problems.length > 0) throw new Error(`the page reported problems:\n  ${problems.join("\n  ")}`);
      passed += 1;
      console.log(`ok: ${test.name} ${took()}`);
    } catch (error) {
      failed += 1;
      failures.push(`${test.name}\n    ${String(error?.message ?? error).split("\n")[0]}`);
      console.log(`FAILED: ${test.name} ${took()}\n  ${String(error?.stack ?? error).replaceAll("\n", "\n  ")}`);
    } finally {
      clearTimeout(timer);
      for (const page of inputs.context.pages()) await page.close().catch(() => {});
    }
  }
  return { passed, failed, failures, seconds };
}

/**
 * The runner's command line: the test bridge and the screenshot folder (made when missing, a
 * temporary one when not given). Null when Debian's chromium is missing: the run is skipped then,
 * and the caller exits with 77 after the line CI reads.
 */
export function runnerArguments(usage, screenshotPrefix) {
  const executable = process.argv[2];
  if (!executable) throw new Error(`usage: ${usage}`);
  if (!chromiumPresent()) {
    console.log(`skipped: ${CHROMIUM} is not installed`);
    console.log("0 passed, 0 failed");
    return null;
  }
  const screenshots = process.argv[3] ? resolve(process.argv[3]) : mkdtempSync(join(tmpdir(), screenshotPrefix));
  mkdirSync(screenshots, { recursive: true });
  return { executable, screenshots };
}

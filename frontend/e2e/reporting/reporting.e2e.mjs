// The page's reporting channels at work, against the loopback stand-in that run.mjs points the
// served document at: an unhandled error arrives as a crash event with its paths scrubbed, an
// ended terminal session is never reported, korvane's analytics events arrive under its library
// name, the session recording runs from the page's own recorder with typed text masked, and no
// request leaves the machine.
import assert from "node:assert/strict";
import { invoke, openAppPage } from "../browser.mjs";
import { screenshot, until } from "../road.e2e.mjs";
import { recordingRecords } from "./loopbackIngest.mjs";

const TYPED_TASK = "Rename the payroll export for Jane Doe";
const FAILURE = "open /home/builder/korvane-notes.md: permission denied";
const ENDED_SESSION = "pty_write failed: Session not found";

// What the page logs and throws on purpose below; anything else it reports stays a problem.
const EXPECTED_PROBLEMS = [
  /^console error: \[korvane\] Unhandled (error|promise rejection):/,
  new RegExp(`^page error: (${FAILURE}|${ENDED_SESSION})$`),
];

/** The items of the crash-report envelopes received: a header line, then header and payload lines. */
function crashItems(ingest) {
  return ingest.requests
    .filter((request) => request.path === "/api/1/envelope/")
    .flatMap((request) => {
      const lines = request.body.split("\n").filter((line) => line !== "");
      const items = [];
      for (let i = 1; i + 1 < lines.length; i += 2)
        items.push({ type: JSON.parse(lines[i]).type, payload: JSON.parse(lines[i + 1]) });
      return items;
    });
}

const crashEvents = (ingest) =>
  crashItems(ingest)
    .filter((item) => item.type === "event")
    .map((item) => item.payload);
const exceptionValues = (event) => (event.exception?.values ?? []).map((value) => value.value);

/** The analytics events received at a path, in the batches the client sends them in. */
function analyticsEvents(ingest, path) {
  return ingest.requests
    .filter((request) => request.path === path && request.method === "POST")
    .flatMap((request) => {
      const body = JSON.parse(request.body);
      return Array.isArray(body) ? body : (body.batch ?? [body]);
    });
}

const recording = (ingest) => ingest.requests.flatMap(recordingRecords);

// rrweb's incremental snapshot (3) of an input (source 5).
const inputRecords = (ingest) => recording(ingest).filter((record) => record.type === 3 && record.data?.source === 5);

// The analytics client drops what an automated headless browser sends, as a bot's; the page
// runs as in the desktop webview, which names no headless browser and is not driven.
async function asDesktopWebview(page) {
  const userAgent = (await page.evaluate(() => navigator.userAgent)).replace("HeadlessChrome", "Chrome");
  const session = await page.context().newCDPSession(page);
  await session.send("Emulation.setUserAgentOverride", { userAgent });
  await page.addInitScript(() => Object.defineProperty(Navigator.prototype, "webdriver", { get: () => false }));
}

async function passSettingUp(page) {
  const view = page.getByTestId("view-setting-up");
  await view.getByRole("list", { name: "Setup steps" }).waitFor();
  for (const step of ["profile", "design"])
    await view
      .locator(`[data-step="${step}"][data-state="completed"], [data-step="${step}"][data-state="failed"]`)
      .waitFor();
  const proceed = view.getByRole("button", { name: /^(Continue to korvane|Continue anyway)$/ });
  await until(async () => (await proceed.count()) === 1 && (await proceed.isEnabled()));
  await proceed.click();
  await view.waitFor({ state: "detached" });
  // The first view past set-up asks for the tool consent that was never given; this builder declines.
  await page.getByTestId("view-first-task").waitFor();
  const consent = await invoke(page, "get_mcp_consent_status");
  if (consent.status === "not-asked" && consent.claudeCodeDetected === true && consent.settingsWritable === true) {
    const dialog = page.getByRole("dialog", { name: "Allow korvane to run its own tools" });
    await dialog.getByRole("button", { name: "Not now", exact: true }).click();
    await dialog.waitFor({ state: "detached" });
  }
}

export const tests = [
  {
    name: "the page's crash reports and analytics reach the configured services, scrubbed, and nothing else leaves",
    async run({ context, backend, ingest, screenshots }) {
      const requested = [];
      context.on("request", (request) => requested.push({ url: request.url(), type: request.resourceType() }));
      const { page, problems } = await openAppPage(context, backend, asDesktopWebview);
      await passSettingUp(page);

      // Analytics events of the onboarding, captured as the builder picks a path and back.
      const firstTask = page.getByTestId("view-first-task");
      await firstTask.getByRole("tab", { name: /Import a task/ }).click();
      await firstTask.getByRole("tab", { name: /Write your own/ }).click();
      const pathsPicked = () =>
        analyticsEvents(ingest, "/e/").filter((candidate) => candidate.event === "onboarding_first_task_path_selected");
      await until(async () => pathsPicked().length === 2);
      assert.deepEqual(
        pathsPicked().map((event) => event.properties.path),
        ["import", "write"],
      );
      for (const event of pathsPicked()) {
        assert.equal(event.properties.$lib, "korvane-desktop");
        assert.equal(event.properties.token, "phc_loopback");
      }

      // The recording runs from the page's own recorder and masks what the builder types.
      await firstTask.getByRole("textbox", { name: "Describe your task" }).fill(TYPED_TASK);
      await until(async () => inputRecords(ingest).some((record) => record.data.text));
      const recorded = JSON.stringify(recording(ingest));
      assert.ok(recorded.includes("Write your own"), "the recording shows the page");
      assert.ok(!recorded.includes(TYPED_TASK), "the typed task stays out of the recording");
      assert.ok(
        inputRecords(ingest).every((record) => /^\**$/.test(record.data.text ?? "")),
        "typed text is recorded masked",
      );
      await screenshot(page, screenshots, "reporting-first-task");

      // An ended terminal session is rejected first, then an error is thrown; only the error arrives.
      await page.evaluate(
        ({ ended, failure }) => {
          Promise.reject(new Error(ended));
          setTimeout(() => {
            throw new Error(failure);
          });
        },
        { ended: ENDED_SESSION, failure: FAILURE },
      );
      await until(async () =>
        crashEvents(ingest).some((candidate) => exceptionValues(candidate).includes("open <path>: permission denied")),
      );
      const crash = crashEvents(ingest).find((candidate) =>
        exceptionValues(candidate).includes("open <path>: permission denied"),
      );
      assert.equal(crash.release, "korvane@1.3.0");
      assert.equal(crash.environment, "production");
      const reported = crashEvents(ingest).flatMap((candidate) => [
        candidate.message ?? "",
        ...exceptionValues(candidate),
      ]);
      assert.deepEqual(
        reported.filter((text) => text.includes("Session not found") || text.includes("/home/builder")),
        [],
      );

      // Nothing went anywhere but the back end and the stand-in, and no script came from the stand-in.
      const outside = requested.filter(({ url }) => !/^(http:\/\/127\.0\.0\.1:\d+\/|data:|blob:)/.test(url));
      assert.deepEqual(outside, []);
      assert.deepEqual(
        requested.filter(({ url, type }) => type === "script" && url.startsWith(ingest.origin)),
        [],
      );
      return problems.filter((problem) => !EXPECTED_PROBLEMS.some((expected) => expected.test(problem)));
    },
  },
];

// Headless Debian chromium through playwright-core, and pages that fail their
// test on any content-security-policy violation, console error, page error or
// serious accessibility violation (or content outside the landmarks, a view without its top
// heading, a skipped heading level) in a view the test reaches: each view it checks,
// each one it takes a picture of, and the last one of each page.
import { chromium } from "playwright-core";
import { existsSync, mkdtempSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { basename, join } from "node:path";

export const CHROMIUM = process.env.KORVANE_CHROMIUM ?? "/usr/bin/chromium";

export function chromiumPresent() {
  return existsSync(CHROMIUM);
}

/** A persistent context in a fresh user-data folder of the world. */
export async function launchBrowser(world) {
  const userData = mkdtempSync(join(world.root, "chromium-"));
  const context = await chromium.launchPersistentContext(userData, {
    executablePath: CHROMIUM,
    headless: true,
    // Without WebGL the terminal widget draws its rows in the page, where a test can read them.
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-webgl",
      "--disable-background-networking",
      "--no-first-run",
      "--disable-sync",
      "--disable-extensions",
    ],
    env: { ...process.env, HOME: world.home },
    viewport: { width: 1280, height: 800 },
    // Attention pulses hold still, so a pulsing button can be clicked and screenshots are steady.
    reducedMotion: "reduce",
  });
  // What a scenario waits for is mostly the work of a stand-in agent through the back end, and
  // with the shards beside the rest of the suite a start alone can take tens of seconds: the
  // limit is a safety net for what never comes, as long as the stage terminal's own.
  context.setDefaultTimeout(ELEMENT_WAIT_MS);
  return context;
}

/** How long an element, a navigation or an action is waited for before the scenario fails. */
export const ELEMENT_WAIT_MS = 90_000;

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

// What keeps a builder out: lesser findings are left to review, these fail the test.
const BLOCKING_IMPACTS = new Set(["serious", "critical"]);
// Content outside every landmark is lost to a screen reader's landmark jumps, and a view
// without its one top heading, or with headings that skip a level, is lost to its heading
// jumps, whatever impact axe gives them.
const BLOCKING_RULES = new Set(["region", "heading-order", "page-has-heading-one"]);
// A control whose name lacks the words it shows cannot be reached by saying them; axe
// counts the check as experimental and leaves it off unless asked.
const EXTRA_RULES = { "label-content-name-mismatch": { enabled: true } };

/**
 * Runs axe-core over what the page shows now and records each serious or critical
 * violation, and content outside the landmarks, with the view's name, as a problem of the page.
 */
export async function checkAccessibility(page, problems, view) {
  // Evaluated through the debugging protocol, which the page's script policy does not govern.
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(axeSource);
  // The view as it settles, not a frame of a transition: finite animations run out
  // (bounded, as a stuck one must not hold the scenario) and the page paints twice.
  await page.evaluate(async () => {
    const finite = document
      .getAnimations()
      .filter(
        (animation) => animation.playState === "running" && animation.effect?.getTiming().iterations !== Infinity,
      );
    const ended = Promise.all(finite.map((animation) => animation.finished.catch(() => undefined)));
    await Promise.race([ended, new Promise((resolve) => setTimeout(resolve, 2000))]);
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  });
  const violations = await page.evaluate(async (rules) => {
    const result = await window.axe.run(document, { resultTypes: ["violations"], rules });
    return result.violations.map((violation) => ({
      id: violation.id,
      impact: violation.impact,
      help: violation.help,
      // A contrast finding names its colours, and a heading finding the heading's markup, which
      // a selector alone ("h3") does not tell.
      targets: violation.nodes.map((node) => {
        const colours = node.any.map((check) => check.data).find((data) => data?.contrastRatio);
        return (
          node.target.join(" ") +
          (colours ? ` (${colours.fgColor} on ${colours.bgColor}, ${colours.contrastRatio}:1)` : "") +
          (violation.id.includes("heading") ? ` (${node.html.slice(0, 120)})` : "")
        );
      }),
    }));
  }, EXTRA_RULES);
  for (const violation of violations) {
    if (!BLOCKING_IMPACTS.has(violation.impact) && !BLOCKING_RULES.has(violation.id)) continue;
    const targets =
      violation.targets.slice(0, 5).join(", ") +
      (violation.targets.length > 5 ? `, and ${violation.targets.length - 5} more` : "");
    problems.push(`accessibility in ${view}: ${violation.id} (${violation.impact}, ${violation.help}) at ${targets}`);
  }
}

// A one-pixel PNG: the answer to every avatar a page asks github.com for.
const AVATAR_PIXEL = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
  "base64",
);

/**
 * A page with the test transport's settings set before any script of the app,
 * and a record of every problem the page reports; `checkAccessibility(view)` adds
 * the serious accessibility violations of what it shows at that moment.
 */
export async function openAppPage(context, backend, beforeLoad = async () => {}) {
  const page = await context.newPage();
  // A builder's GitHub avatar is a picture from github.com; a scenario that set a handle leaves
  // it in the project the runner's later scenarios share, so every page is answered here and no
  // page reaches the network.
  await page.route("https://github.com/**", (route) =>
    route.fulfill({ status: 200, contentType: "image/png", body: AVATAR_PIXEL }),
  );
  await beforeLoad(page);
  const problems = [];
  page.on("console", (message) => {
    // A failed load names only its error; the address it was for says where to look.
    const where = message.location()?.url;
    if (message.type() === "error") problems.push(`console error: ${message.text()}${where ? ` (${where})` : ""}`);
  });
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  await page.exposeBinding("__korvaneReportViolation", (_source, text) => problems.push(`CSP violation: ${text}`));
  await page.addInitScript(
    (settings) => {
      window.__KORVANE_TEST_BRIDGE__ = settings;
      document.addEventListener("securitypolicyviolation", (event) => {
        window.__korvaneReportViolation(`${event.violatedDirective} blocked ${event.blockedURI || "inline"}`);
      });
    },
    { baseUrl: backend.baseUrl, token: backend.token },
  );
  // A picture is taken of a view worth keeping: that view is checked as well, under the
  // picture's name, so no state a scenario shows escapes the check.
  const takePicture = page.screenshot.bind(page);
  page.screenshot = async (options = {}) => {
    if (appPages.has(page) && !page.isClosed()) {
      const view = options.path ? `the view pictured in ${basename(options.path)}` : "a pictured view";
      await checkAccessibility(page, problems, view).catch((error) => {
        if (!page.isClosed()) problems.push(`accessibility in ${view}: axe could not run: ${error.message}`);
      });
    }
    return takePicture(options);
  };
  appPages.add(page);
  await page.goto(`${backend.baseUrl}/`);
  return { page, problems, checkAccessibility: (view) => checkAccessibility(page, problems, view) };
}

// The app's pages a scenario opened, so that its end can check the last view of each.
const appPages = new WeakSet();

/** A page that serves a test harness in place of the app: its views are the harness's, not the app's. */
export function servesHarness(page) {
  appPages.delete(page);
}

/**
 * The serious accessibility violations of the last view of each app page still open in the
 * context, whatever the scenario checked on its way there.
 */
export async function checkLastViews(context) {
  const problems = [];
  for (const page of context.pages()) {
    if (!appPages.has(page) || page.isClosed()) continue;
    await checkAccessibility(page, problems, "the last view of the page").catch((error) => {
      if (!page.isClosed()) problems.push(`accessibility in the last view: axe could not run: ${error.message}`);
    });
  }
  return problems;
}

/** Calls a back-end command from inside the page, through the page's own origin. */
export async function invoke(page, cmd, args = {}) {
  const reply = await page.evaluate(
    async ({ cmd, args }) => {
      const settings = window.__KORVANE_TEST_BRIDGE__;
      const response = await fetch(`${settings.baseUrl}/__ipc/invoke`, {
        method: "POST",
        headers: { Authorization: `Bearer ${settings.token}`, "Content-Type": "application/json" },
        body: JSON.stringify({ id: 0, cmd, args }),
      });
      return response.json();
    },
    { cmd, args },
  );
  if (!reply.ok) throw new Error(`${cmd} failed: ${JSON.stringify(reply.error)}`);
  return reply.value;
}

// Starting reviews from the Reviews view in the real app against the real back end: a review
// built by hand in the wizard runs its lens agent (the stand-in CLI) to a report that heads
// Recent reports and opens in its drawer; a request in plain words goes to the review planner
// agent, whose plan opens the wizard; a planner request cancelled while it works stays dropped.
import assert from "node:assert/strict";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, screenshot, until } from "../road.e2e.mjs";
import {
  ensureReviewMap,
  lensPass,
  openReviews,
  readmeLocator,
  reviewScriptsFolder,
  scriptReviewAgent,
  summaryPass,
} from "./reviewFixtures.mjs";

const tool = (name, args) => ({ toolCall: { name, arguments: args } });

/** The planner's pass: it reads its context, waits `delay` ms, then submits the plan it was given. */
function scriptPlanner(world, plan, gate = null) {
  scriptReviewAgent(world, "planner", [
    { print: "planning the review\r\n" },
    tool("korvane_get_review_planner_context", {}),
    // Held until the scenario writes the gate file, so the order of two planners is the scenario's.
    ...(gate ? [{ waitForFile: gate }] : []),
    tool("korvane_submit_review_plan", { planId: "{plan_id}", ...plan }),
  ]);
}

/**
 * True once the planner asked with `request` had its plan accepted by the MCP tool, which announces
 * it as it accepts it. Every planner keeps the one record, rewritten whole, so it is told by its request.
 */
function plannerSubmitted(world, request) {
  return plannerRecorded(world, request, "korvane_submit_review_plan");
}

/** True once the planner asked with `request` had a successful answer from the tool `tool`. */
function plannerRecorded(world, request, tool) {
  const record = join(reviewScriptsFolder(world), "planner.record.json");
  if (!existsSync(record)) return false;
  const { argv = [], toolResults = [] } = JSON.parse(readFileSync(record, "utf8"));
  if (!argv.some((arg) => arg.includes(request))) return false;
  return toolResults.some(({ name, result }) => name === tool && !result?.isError);
}

const plannerSessions = async (page) =>
  (await invoke(page, "list_pty_sessions")).filter(
    (session) => session.stage === "review-planner" && session.status === "running",
  );

export const tests = [
  {
    name: "reviews wizard: a review built by hand runs to a report that heads Recent reports and opens in its drawer",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      await ensureReviewMap(page, world);
      const assertion = "The read-me's first line names no supported platforms.";
      const summary = "One low finding in the read-me: its opening line names no supported platforms.";
      // The lens agent holds before it reports until the run was seen in flight.
      const seenInFlight = join(world.root, "reviews-wizard-manual-seen-in-flight");
      const pass = lensPass("architecture", [
        {
          severity: "low",
          confidence: "medium",
          locator: readmeLocator(world),
          assertion,
          rationale: "Readers cannot tell where the tool runs.",
        },
      ]);
      scriptReviewAgent(world, "architecture", [pass[0], { waitForFile: seenInFlight }, ...pass.slice(1)]);
      scriptReviewAgent(world, "summary", summaryPass(summary));

      const view = await openReviews(page);
      await view.getByRole("button", { name: "Start a review" }).click();
      const panel = page.getByRole("dialog", { name: "Start a review" });
      await panel.getByText("Describe what you want reviewed in plain English.", { exact: false }).waitFor();
      await panel.getByRole("button", { name: "Build manually" }).click();

      const wizard = page.getByRole("dialog", { name: "Confirm review" });
      await wizard.getByRole("heading", { name: "Build a review" }).waitFor();
      await wizard.getByText("Select a scope and at least one lens to continue").waitFor();
      await wizard.getByRole("group", { name: "Scope kind" }).getByRole("button", { name: "Paths" }).click();
      await wizard.getByRole("textbox", { name: "Paths" }).fill("README.md");
      await wizard.getByRole("group", { name: "Review lenses" }).getByRole("button", { name: "Architecture" }).click();
      // The back end's preview answers: one file, so a small review.
      await wizard.getByText("~1 file · 1 lens").waitFor();
      await wizard.getByText("Small", { exact: true }).waitFor();
      await screenshot(page, screenshots, "reviews-wizard-manual");
      await checkAccessibility("the review wizard");
      const before = new Set((await invoke(page, "list_reviews")).map((review) => review.id));
      await wizard.getByRole("button", { name: "Start review" }).click();
      await wizard.waitFor({ state: "detached" });

      const started = (await invoke(page, "list_reviews")).find((review) => !before.has(review.id));
      assert.ok(started, "the wizard started a run");
      assert.deepEqual(started.scope, { kind: "paths", paths: ["README.md"] });
      assert.deepEqual(started.lenses, ["architecture"]);
      assert.equal(started.trigger, "manual");

      const inFlight = view.getByRole("region", { name: /In-flight reviews/ });
      const flying = inFlight.locator(`[data-review="${started.id}"]`);
      await flying.waitFor();
      await flying.getByText(/^(Running|Pending)$/).waitFor();
      await screenshot(page, screenshots, "reviews-in-flight");
      writeFileSync(seenInFlight, "");

      // Once the agent reported and ended its pass, the view's reload moves the run to the reports.
      const recent = view.getByRole("region", { name: /Recent reports/ });
      const report = recent.locator(`[data-report="${started.id}"]`);
      await report.waitFor();
      await flying.waitFor({ state: "detached" });
      assert.equal(
        await recent.locator("[data-report]").first().getAttribute("data-report"),
        started.id,
        "the new report heads the list",
      );
      assert.equal(await report.getAttribute("aria-label"), "Open the report for README.md");
      await report.locator("xpath=ancestor::li[1]").getByText("1 finding", { exact: true }).waitFor();
      await screenshot(page, screenshots, "reviews-recent-reports");

      await report.click();
      const drawer = page.getByRole("dialog", { name: "Report for README.md" });
      await drawer.waitFor();
      await drawer.getByText("Paths · Architecture").waitFor();
      await drawer.getByText("started manually").waitFor();
      await drawer.getByText(summary).waitFor();
      const group = drawer.getByRole("region", { name: "Architecture" });
      await group.getByText(assertion).waitFor();
      assert.equal(await report.getAttribute("aria-pressed"), "true");
      await screenshot(page, screenshots, "reviews-report-drawer");
      await checkAccessibility("the report drawer");
      await page.keyboard.press("Escape");
      await drawer.waitFor({ state: "detached" });
      return problems;
    },
  },
  {
    name: "reviews wizard: a request in plain words goes to the review planner, whose plan opens the wizard",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      await ensureReviewMap(page, world);
      const restatement = "Review the read-me for security issues.";
      scriptPlanner(world, { scope: { kind: "paths", paths: ["README.md"] }, lenses: ["security"], restatement });

      const view = await openReviews(page);
      await view.getByRole("button", { name: "Start a review" }).click();
      const panel = page.getByRole("dialog", { name: "Start a review" });
      await panel.getByRole("textbox", { name: "Review request" }).fill("Is the read-me safe to publish?");
      await screenshot(page, screenshots, "reviews-entry-panel");
      await checkAccessibility("the entry panel");
      await panel.getByRole("button", { name: "Start" }).click();

      const wizard = page.getByRole("dialog", { name: "Confirm review" });
      await wizard.getByRole("heading", { name: "Confirm review" }).waitFor();
      await wizard.getByText(restatement).waitFor();
      assert.equal(await wizard.getByRole("textbox", { name: "Paths" }).inputValue(), "README.md");
      assert.equal(
        await wizard
          .getByRole("group", { name: "Review lenses" })
          .getByRole("button", { name: "Security" })
          .getAttribute("aria-pressed"),
        "true",
      );
      await wizard.getByText("~1 file · 1 lens").waitFor();
      await screenshot(page, screenshots, "reviews-wizard-plan");

      // Cancelling the plan goes back to the panel with the request kept; cancelling that ends it.
      await wizard.getByRole("button", { name: "Cancel" }).click();
      await wizard.waitFor({ state: "detached" });
      assert.equal(
        await panel.getByRole("textbox", { name: "Review request" }).inputValue(),
        "Is the read-me safe to publish?",
      );
      await panel.getByRole("button", { name: "Cancel" }).click();
      await panel.waitFor({ state: "detached" });
      return problems;
    },
  },
  {
    name: "reviews wizard: a planner request cancelled while it works is dropped when its plan comes",
    async run({ context, backend, world, screenshots }) {
      const { page, problems } = await openMainView(context, backend);
      await ensureReviewMap(page, world);
      const record = join(reviewScriptsFolder(world), "planner.record.json");
      const late = "A plan nobody waits for any more.";
      const cancelled = "Review everything, slowly.";
      const firstGate = join(reviewScriptsFolder(world), "first-planner.go");
      const secondGate = join(reviewScriptsFolder(world), "second-planner.go");
      rmSync(firstGate, { force: true });
      rmSync(secondGate, { force: true });
      scriptPlanner(
        world,
        { scope: { kind: "paths", paths: ["README.md"] }, lenses: ["security"], restatement: late },
        firstGate,
      );
      rmSync(record, { force: true });

      const view = await openReviews(page);
      await view.getByRole("button", { name: "Start a review" }).click();
      const panel = page.getByRole("dialog", { name: "Start a review" });
      const request = panel.getByRole("textbox", { name: "Review request" });
      await request.fill(cancelled);
      await panel.getByRole("button", { name: "Start" }).click();
      await panel.getByText("Reading…").waitFor();
      await screenshot(page, screenshots, "reviews-entry-parsing");
      // The stand-in has read its steps once it keeps its record; the next planner gets other steps,
      // and is held until the cancelled one has submitted.
      await until(async () => existsSync(record));
      const [first] = await plannerSessions(page);
      assert.ok(first, "the first planner runs");
      const current = "Review the read-me's architecture.";
      scriptPlanner(
        world,
        { scope: { kind: "paths", paths: ["README.md"] }, lenses: ["architecture"], restatement: current },
        secondGate,
      );
      // Whatever the page shows from now on, the cancelled request's plan must never show up in it.
      await page.evaluate((text) => {
        window.__latePlanShown = false;
        window.__latePlanWatch = new MutationObserver(() => {
          if (document.body.textContent.includes(text)) window.__latePlanShown = true;
        });
        window.__latePlanWatch.observe(document.body, { subtree: true, childList: true, characterData: true });
      }, late);
      await panel.getByRole("button", { name: "Cancel" }).click();
      await panel.waitFor({ state: "detached" });

      // Asked again at once, while the cancelled planner still works: the panel is usable again.
      await view.getByRole("button", { name: "Start a review" }).click();
      assert.equal(await request.inputValue(), "");
      await request.fill("What about the architecture?");
      await panel.getByRole("button", { name: "Start" }).click();
      await panel.getByText("Reading…").waitFor();

      // The cancelled planner submits its plan and ends while the new request is still being read.
      // The new planner is held at its gate once its briefing is in its record; it writes the record
      // no more until released, so the cancelled one's record below is not overwritten.
      await until(async () =>
        plannerRecorded(world, "What about the architecture?", "korvane_get_review_planner_context"),
      );
      writeFileSync(firstGate, "");
      await until(async () => plannerSubmitted(world, cancelled));
      await until(async () => !(await plannerSessions(page)).some((session) => session.sessionId === first.sessionId));
      assert.ok((await plannerSessions(page)).length > 0, "the second planner still works as the late plan lands");
      await panel.getByText("Reading…").waitFor();
      assert.equal(
        await page.getByRole("dialog", { name: "Confirm review" }).count(),
        0,
        "the late plan opens no wizard",
      );

      // Events reach the page in the order they were sent, so the late plan came before this one.
      writeFileSync(secondGate, "");
      const wizard = page.getByRole("dialog", { name: "Confirm review" });
      await wizard.getByText(current).waitFor();
      assert.equal(
        await wizard
          .getByRole("group", { name: "Review lenses" })
          .getByRole("button", { name: "Architecture" })
          .getAttribute("aria-pressed"),
        "true",
      );
      const lateShown = await page.evaluate(() => {
        window.__latePlanWatch.disconnect();
        return window.__latePlanShown;
      });
      assert.equal(lateShown, false, "the cancelled request's plan never stands in");
      await wizard.getByRole("button", { name: "Cancel" }).click();
      await panel.getByRole("button", { name: "Cancel" }).click();
      await panel.waitFor({ state: "detached" });
      rmSync(record, { force: true });
      rmSync(firstGate, { force: true });
      rmSync(secondGate, { force: true });
      return problems;
    },
  },
];

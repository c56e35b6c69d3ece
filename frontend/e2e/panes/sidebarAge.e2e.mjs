// A running task's sidebar age in the real app while its agent works for minutes: the page's clock
// is moved on (playwright's fake clock, installed before the app loads so the sidebar's minute timer
// is one it drives) while the stand-in agent keeps calling korvane, and the row's age follows the
// run's start, not the task's last write. The clock holds for a whole browser context, so this
// scenario has a browser of its own and the others keep the real clock.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke, launchBrowser } from "../browser.mjs";
import { openMainView, openTaskPage, scriptAgent, terminalShows } from "../road.e2e.mjs";

/** The minutes at the end of a running row's subtitle, such as 5 for "5m". */
async function rowMinutes(row) {
  const text = (await row.innerText()).trim();
  const age = /(\d+)m$/.exec(text);
  assert.ok(age, `the row names no age in minutes: ${JSON.stringify(text)}`);
  return Number(age[1]);
}

/**
 * Waits until the row reads at least `minutes`. The page reads the age when its minute timer
 * fires, which the fake clock does at once; the limit is a safety net for an age that never moves.
 */
async function ageReaches(row, minutes) {
  const deadline = Date.now() + 90_000;
  for (;;) {
    const shown = await rowMinutes(row);
    if (shown >= minutes) return;
    assert.ok(Date.now() < deadline, `the row's age stays at ${shown}m, short of ${minutes}m`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

export const tests = [
  {
    name: "sidebar age: a running task's age moves with the clock while its agent keeps calling korvane",
    async run({ backend, world, screenshots }) {
      const browser = await launchBrowser(world);
      try {
        await browser.clock.install();
        return await ageFollowsTheRun(await openMainView(browser, backend), world, screenshots);
      } finally {
        await browser.close().catch(() => {});
      }
    },
  },
];

async function ageFollowsTheRun({ page, problems, checkAccessibility }, world, screenshots) {
  await page.setViewportSize({ width: 1280, height: 800 });

  const task = await invoke(page, "create_task", { title: "Long scope" });
  // The agent reports twice, each after the scenario lets it, and then works on.
  const gate = (step) => join(world.root, `${task.id}-age-${step}`);
  const report = (step) => ({
    toolCall: {
      name: "korvane_update_scope",
      arguments: {
        task_id: "{task_id}",
        revision: step,
        total_phases: 0,
        change_summary: `step ${step}`,
        content: [
          "## What We're Building",
          `A long scope, step ${step}.`,
          "",
          "## Expected Outcome",
          "- the row's age moves",
          "",
          "## Out of Scope",
          "- everything else",
          "",
        ].join("\n"),
      },
    },
  });
  scriptAgent(world, task.id, [
    { print: "long-scope-agent\r\n" },
    { waitForFile: gate(1) },
    report(1),
    { waitForFile: gate(2) },
    report(2),
    { waitForever: true },
  ]);
  const content = await openTaskPage(page, task);
  const pane = content.locator('[data-testid="stage-pane"][data-stage="scope"]');
  try {
    await pane.getByRole("button", { name: "Start Scoping" }).click();
    await terminalShows(content, "long-scope-agent");
    const row = page
      .getByTestId("sidebar")
      .getByRole("region", { name: "Running" })
      .locator(`[data-task-id="${task.id}"]`);
    await row.waitFor();
    assert.equal(await rowMinutes(row), 1);

    for (const [step, minutes] of [
      [1, 3],
      [2, 6],
    ]) {
      // Three minutes on the page's clock, then a korvane call that writes the task, which the
      // page reads again.
      await page.clock.fastForward("03:00");
      writeFileSync(gate(step), "");
      await pane.getByText(`A long scope, step ${step}.`).waitFor();
      await ageReaches(row, minutes);
    }
    await page.screenshot({ path: join(screenshots, "sidebar-age-running.png") });
    await checkAccessibility("a running task's sidebar row after six minutes");
  } catch (error) {
    await page.screenshot({ path: join(screenshots, "sidebar-age-failure.png") }).catch(() => {});
    throw error;
  } finally {
    for (const step of [1, 2]) writeFileSync(gate(step), "");
  }
  return problems;
}

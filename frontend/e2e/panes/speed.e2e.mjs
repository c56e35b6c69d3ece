// The speed panel in the real app against the real back end: its first-run card before three
// tasks are completed, then the figures of tasks completed through the commands.
import assert from "node:assert/strict";
import { invoke } from "../browser.mjs";
import { openMainView, screenshot, until } from "../road.e2e.mjs";
import { completeTask } from "./memory.e2e.mjs";

const completedTasks = async (page) => (await invoke(page, "list_tasks")).filter((task) => task.status === "completed");

export const tests = [
  {
    name: "speed panel: a first-run card until three tasks are completed, then points, weeks and the timeline of shipped tasks",
    async run({ context, backend, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      await page.getByTestId("sidebar").getByRole("button", { name: "Toggle Speed panel" }).click();
      const panel = page.getByRole("region", { name: "Speed metrics" });
      await panel.waitFor();

      let done = (await completedTasks(page)).length;
      if (done < 3) {
        await panel.getByText("Ship 3 tasks to start collecting statistics").waitFor();
        await panel.getByText(`${done} of 3 tasks shipped to start collecting statistics`).waitFor();
        await screenshot(page, screenshots, "speed-first-run");
        await checkAccessibility("the speed panel's first-run card");
      }
      let made = 0;
      while (done < 3) {
        await completeTask(page, `Speed sample ${++made}`);
        done = (await completedTasks(page)).length;
      }

      // The figures follow the task store: every completed task counts this week.
      const shipped = await completedTasks(page);
      await panel.getByRole("group", { name: /^Total points: \d+$/ }).waitFor();
      await panel.getByRole("radiogroup", { name: "Range filter" }).getByRole("radio", { name: "All" }).click();
      const timeline = panel.getByRole("table", { name: "Timeline" });
      await until(async () => (await timeline.getByRole("row").count()) - 1 === shipped.length);
      for (const task of shipped.slice(0, 3))
        await timeline.locator(`tr[data-task-id="${task.id}"]`).getByRole("button", { name: task.title }).waitFor();
      await panel.getByText("all time").waitFor();
      assert.equal(
        await page.evaluate(() => localStorage.getItem("korvane.speed.range")),
        '{"kind":"preset","value":"all"}',
      );
      await panel
        .getByRole("img", { name: /^Points and tasks over \d+ weekly buckets\. Peak \d+(\.\d)? points\.$/ })
        .waitFor();

      // A week of the breakdown anchors the timeline to its tasks.
      const weekly = panel.getByRole("table", { name: "Weekly breakdown" });
      const newest = weekly.getByRole("button").first();
      await newest.click();
      assert.equal(await newest.getAttribute("aria-pressed"), "true");
      await panel.getByText(/^Showing week of .+ · \d+ tasks?$/).waitFor();
      await screenshot(page, screenshots, "speed-panel");
      await checkAccessibility("the speed panel with figures");
      await panel.getByRole("button", { name: "Show all in range" }).click();

      // A timeline row opens its task.
      const first = shipped[0];
      await timeline.locator(`tr[data-task-id="${first.id}"]`).getByRole("button").click();
      await page.locator(`[data-testid="task-tab-content"][data-task-id="${first.id}"]`).waitFor();
      await page.evaluate(() => localStorage.removeItem("korvane.speed.range"));
      return problems;
    },
  },
];

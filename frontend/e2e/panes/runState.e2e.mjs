// A stage run's state against the real back end, with the run limits shortened for this scenario:
// a scope agent that never calls korvane is named as such and restarted by a click, and the
// restarted agent whose korvane call fails and then goes quiet shows as failed with the reason.
import assert from "node:assert/strict";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, openTaskPage, scriptAgent, terminalShows } from "../road.e2e.mjs";

export const tests = [
  {
    name: "stage run state: an agent that never reaches korvane is seen and restarted, and a failed call shows with its reason",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      await page.setViewportSize({ width: 1440, height: 900 });
      // Every run of this back end is now past its limits at once; the scenario puts them back.
      await invoke(page, "test_set_stage_run_limits", { firstCallLimitMs: 1, idleLimitMs: 1 });
      try {
        const task = await invoke(page, "create_task", { title: "Stalled scope" });
        // An agent that started without korvane's tools: it prints and waits, calling nothing.
        scriptAgent(world, task.id, [{ print: "scope-agent-without-tools\r\n" }, { waitForever: true }]);
        const content = await openTaskPage(page, task);
        const pane = content.locator('[data-testid="stage-pane"][data-stage="scope"]');
        await pane.getByRole("button", { name: "Start Scoping" }).click();
        await terminalShows(content, "scope-agent-without-tools");

        const notice = pane.getByTestId("stage-run-state");
        await notice.and(page.locator('[data-state="no_first_call"]')).waitFor();
        assert.match(await notice.innerText(), /The agent has not reached korvane/);
        assert.match(await notice.innerText(), /No call to korvane in the 1 minute since it started/);
        await checkAccessibility("a scope run that never reached korvane");

        // The restarted agent reaches korvane, but its one call fails and it goes quiet.
        scriptAgent(world, task.id, [
          { print: "scope-agent-restarted\r\n" },
          { toolCall: { name: "korvane_update_scope", arguments: { task_id: "{task_id}" } } },
          { waitForever: true },
        ]);
        await notice.getByRole("button", { name: "Restart this stage" }).click();
        await terminalShows(content, "scope-agent-restarted");
        const failed = pane.locator('[data-testid="stage-run-state"][data-state="failed"]');
        await failed.waitFor();
        assert.equal(await failed.getAttribute("role"), "alert");
        const said = await failed.innerText();
        assert.match(said, /This run failed/);
        assert.match(said, /korvane_update_scope: /, "the reason names the call that failed and its error");
        await failed.getByRole("button", { name: "Open terminal" }).waitFor();
        await failed.getByRole("button", { name: "Restart this stage" }).waitFor();
        await checkAccessibility("a scope run that failed on a korvane call");
      } catch (error) {
        await page.screenshot({ path: join(screenshots, "run-state-failure.png") }).catch(() => {});
        throw error;
      } finally {
        // A page already gone (the scenario failed) leaves the limits to the next one's own setting.
        await invoke(page, "test_set_stage_run_limits", {}).catch(() => {});
      }
      return problems;
    },
  },
];

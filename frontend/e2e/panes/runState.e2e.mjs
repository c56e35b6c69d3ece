// A stage run's state against the real back end, with the run limits shortened for this scenario:
// a scope agent that never calls korvane is named as such and restarted by a click, and the
// restarted agent whose korvane call fails and then goes quiet shows as failed with the reason; an
// agent that crashes at every start is shown retried, then failed, and a click restarts it.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { bufferHolds, openMainView, openTaskPage, scriptAgent, terminalShows, until } from "../road.e2e.mjs";

/** The session the back end runs for the task's scope stage, once there is one other than `before`. */
async function runningScopeSession(page, taskId, before) {
  let found = null;
  await until(async () => {
    const sessions = await invoke(page, "list_pty_sessions");
    found = sessions.find(
      (s) => s.taskId === taskId && s.stage === "scope" && s.status === "running" && !before.includes(s.sessionId),
    );
    return found !== undefined;
  });
  return found.sessionId;
}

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
  {
    name: "stage run state: an agent that crashes at every start is shown retried, then failed with its reason, and Restart starts a session the terminal follows",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      await page.setViewportSize({ width: 1440, height: 900 });
      const task = await invoke(page, "create_task", { title: "Crashing scope" });
      // Each start says which it is and holds until the scenario lets it crash, as a killed CLI ends
      // (137); the next start's script is written before the crash is let go, so no start misses it.
      const gate = (start) => join(world.root, `${task.id}-crash-${start}`);
      const crashing = (start) => [{ print: `crash-start-${start}\r\n` }, { waitForFile: gate(start) }, { exit: 137 }];
      scriptAgent(world, task.id, crashing(0));
      const content = await openTaskPage(page, task);
      const pane = content.locator('[data-testid="stage-pane"][data-stage="scope"]');
      const column = pane.locator("[data-session]");
      const notice = pane.getByTestId("stage-run-state");
      try {
        await pane.getByRole("button", { name: "Start Scoping" }).click();
        await terminalShows(content, "crash-start-0");
        const sessions = [await runningScopeSession(page, task.id, [])];
        for (const attempt of [1, 2]) {
          scriptAgent(world, task.id, crashing(attempt));
          writeFileSync(gate(attempt - 1), "");
          const retried = await runningScopeSession(page, task.id, sessions);
          sessions.push(retried);
          await notice.filter({ hasText: `The agent stopped (exit 137) · retrying (${attempt} of 2)` }).waitFor();
          // The pane follows the retry: its terminal is the new session's, showing what that agent prints.
          await until(async () => (await column.getAttribute("data-session")) === retried);
          await terminalShows(content, `crash-start-${attempt}`);
          // On a clean screen: nothing the dead agent drew is left in sight to mix with the new one's;
          // its words went up into the scrollback, where the builder can still read them.
          const rows = content.locator('[data-testid="stage-terminal"] .xterm-rows');
          assert.equal(await rows.filter({ hasText: `crash-start-${attempt - 1}` }).count(), 0);
          assert.equal(await bufferHolds(content, `crash-start-${attempt - 1}`), true);
          // The retried agent is at work: the task is running, not idle.
          await page.getByTestId("agent-state").filter({ hasText: "Scope · Running" }).waitFor();
          await page
            .getByTestId("sidebar")
            .getByRole("region", { name: "Running" })
            .locator(`[data-task-id="${task.id}"]`)
            .waitFor();
        }
        await page.screenshot({ path: join(screenshots, "run-state-retrying.png") });

        scriptAgent(world, task.id, [{ print: "restarted-after-crashes\r\n" }, { waitForever: true }]);
        writeFileSync(gate(2), "");
        const failed = pane.locator('[data-testid="stage-run-state"][data-state="failed"]');
        await failed.waitFor();
        const said = await failed.innerText();
        assert.match(said, /This run failed/);
        assert.match(said, /The agent stopped \(exit 137\) after 2 retries\./);
        // One restart on the page, the notice's: no second failure card or header start beside it.
        const restarts = content.getByRole("button", {
          name: /^(Restart this stage|Retry Stage|Retry|Start Scoping|Resume Scoping|Resume)$/,
        });
        assert.deepEqual(await restarts.allInnerTexts(), ["Restart this stage"]);
        // The status bar says the run failed; "Idle" would say nothing is wrong.
        await page.getByTestId("agent-state").filter({ hasText: "Scope · Run failed" }).waitFor();
        // It waits on the builder, and the sidebar says why; Idle would say nothing is wrong.
        const needing = page
          .getByTestId("sidebar")
          .getByRole("region", { name: "Needs you" })
          .locator(`[data-task-id="${task.id}"]`);
        await needing.waitFor();
        assert.match(await needing.innerText(), /agent failed/);
        await page.screenshot({ path: join(screenshots, "run-state-crashed.png") });
        await checkAccessibility("a scope run whose agent crashed after its last retry");

        await failed.getByRole("button", { name: "Restart this stage" }).click();
        const restarted = await runningScopeSession(page, task.id, sessions);
        await until(async () => (await column.getAttribute("data-session")) === restarted);
        await terminalShows(content, "restarted-after-crashes");
        await failed.waitFor({ state: "detached" });
        // At work again: out of Needs you, under Running.
        await page
          .getByTestId("sidebar")
          .getByRole("region", { name: "Running" })
          .locator(`[data-task-id="${task.id}"]`)
          .waitFor();
        await needing.waitFor({ state: "detached" });
      } catch (error) {
        await page.screenshot({ path: join(screenshots, "run-state-crash-failure.png") }).catch(() => {});
        throw error;
      } finally {
        // A scenario that failed midway leaves no agent held at its gate.
        for (const start of [0, 1, 2]) writeFileSync(gate(start), "");
      }
      return problems;
    },
  },
];

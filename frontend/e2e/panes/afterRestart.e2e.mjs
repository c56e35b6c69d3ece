// A task page after the app quit and started again (a new back end on the same project, as a
// builder's every morning): the terminal of a stage whose agent ran and ended shows what the
// agent printed, read back from what its session left on disk; a stage whose agent the quit cut
// short waits under Needs you, saying so.
import assert from "node:assert/strict";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openTaskPage, openMainView, scriptAgent, terminalShows, until } from "../road.e2e.mjs";
import { restartBackend } from "../world.mjs";
import { bringToRelease, releaseSteps } from "./release.e2e.mjs";

export const tests = [
  {
    name: "after a restart: a stage whose agent the quit stopped is listed under Needs you with its reason",
    async run({ context, backend, executable, world, screenshots }) {
      const before = await openMainView(context, backend);
      await before.page.setViewportSize({ width: 1440, height: 900 });
      const task = await invoke(before.page, "create_task", { title: "Cut short by the quit" });
      scriptAgent(world, task.id, [{ print: "scope-agent-at-work\r\n" }, { waitForever: true }]);
      const content = await openTaskPage(before.page, task);
      await content.getByRole("button", { name: "Start Scoping" }).click();
      await terminalShows(content, "scope-agent-at-work");
      // The page goes with the back end it talked to, as the window does when the app quits.
      await before.page.close();

      await restartBackend(backend, executable, world);
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      try {
        await page.setViewportSize({ width: 1440, height: 900 });
        const sidebar = page.getByTestId("sidebar");
        const row = sidebar.getByRole("region", { name: "Needs you" }).locator(`[data-task-id="${task.id}"]`);
        await row.waitFor();
        assert.match(await row.innerText(), /stopped when korvane closed/);
        assert.equal(await sidebar.getByText("All caught up").count(), 0);
        await page.screenshot({ path: join(screenshots, "after-restart-cut-short.png") });
        await checkAccessibility("a stage cut short by the quit, listed after the restart");
        // Its page's status bar says the same, not Idle.
        await openTaskPage(page, task);
        await page.getByTestId("agent-state").filter({ hasText: "Scope · Stopped when korvane closed" }).waitFor();
      } catch (error) {
        await page.screenshot({ path: join(screenshots, "after-restart-cut-short-failure.png") }).catch(() => {});
        throw error;
      }
      return [...before.problems, ...problems];
    },
  },
  {
    name: "after a restart: a finished release run's terminal shows what the agent printed",
    async run({ context, backend, executable, world, screenshots }) {
      const before = await openMainView(context, backend);
      await before.page.setViewportSize({ width: 1440, height: 900 });
      const task = await invoke(before.page, "create_task", { title: "Release then restart" });
      await bringToRelease(before.page, task.id);
      scriptAgent(world, task.id, [...releaseSteps("release-agent-before-restart").slice(0, -1), { exit: 0 }]);
      let content = await openTaskPage(before.page, task);
      await content.getByRole("button", { name: "Start Release" }).click();
      await terminalShows(content, "release-agent-before-restart");
      await until(async () =>
        (await invoke(before.page, "list_pty_sessions")).every((s) => s.taskId !== task.id || s.status !== "running"),
      );
      await content.getByRole("button", { name: "Restart Release", exact: true }).waitFor();
      await before.page.screenshot({ path: join(screenshots, "after-restart-1-before.png") });
      // The page goes with the back end it talked to, as the window does when the app quits.
      await before.page.close();

      await restartBackend(backend, executable, world);
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      try {
        await page.setViewportSize({ width: 1440, height: 900 });
        content = await openTaskPage(page, task);
        await content.getByRole("button", { name: "Restart Release", exact: true }).waitFor();
        await terminalShows(content, "release-agent-before-restart");
        await terminalShows(content, "Task complete.");
        await page.screenshot({ path: join(screenshots, "after-restart-2-after.png") });
        await checkAccessibility("a finished release run after a restart");
      } catch (error) {
        await page.screenshot({ path: join(screenshots, "after-restart-failure.png") }).catch(() => {});
        throw error;
      }
      return [...before.problems, ...problems];
    },
  },
];

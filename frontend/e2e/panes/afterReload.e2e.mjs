// A task page after a reload, against a back end that keeps running: a stage whose agent ran
// and ended reads as it did live (the controls of a finished run, not those of one never
// started), and its terminal shows what the agent printed.
import assert from "node:assert/strict";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openTaskPage, openMainView, scriptAgent, terminalShows, until } from "../road.e2e.mjs";
import { bringToRelease, releaseSteps } from "./release.e2e.mjs";

/** Which of the release pane's run controls show, by their names. */
async function releaseControls(content) {
  const named = async (name) => (await content.getByRole("button", { name, exact: true }).count()) > 0;
  return {
    start: await named("Start Release"),
    restart: await named("Restart Release"),
    sendBack: await named("Send back to implementation"),
    complete: await named("Complete Task"),
  };
}

export const tests = [
  {
    name: "after a reload: a release run that ended reads as ended, and its terminal shows what the agent printed",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      await page.setViewportSize({ width: 1440, height: 900 });
      const task = await invoke(page, "create_task", { title: "Release then reload" });
      await bringToRelease(page, task.id);
      // The agent reports and ends, as a release agent whose work is done does.
      scriptAgent(world, task.id, [...releaseSteps("release-agent-before-reload").slice(0, -1), { exit: 0 }]);
      let content = await openTaskPage(page, task);
      await content.getByRole("button", { name: "Start Release" }).click();
      await terminalShows(content, "release-agent-before-reload");
      await until(async () =>
        (await invoke(page, "list_pty_sessions")).every((s) => s.taskId !== task.id || s.status !== "running"),
      );
      await content.getByRole("button", { name: "Restart Release", exact: true }).waitFor();
      const live = await releaseControls(content);
      assert.deepEqual(live, { start: false, restart: true, sendBack: true, complete: true }, "the live pane");

      try {
        await page.reload();
        await page.getByTestId("workspace-frame").waitFor();
        content = await openTaskPage(page, task);
        await content.getByRole("button", { name: "Restart Release", exact: true }).waitFor();
        assert.deepEqual(await releaseControls(content), live, "the same controls after the reload");
        await terminalShows(content, "release-agent-before-reload");
        await checkAccessibility("a finished release run after a reload");
      } catch (error) {
        await page.screenshot({ path: join(screenshots, "after-reload-failure.png") }).catch(() => {});
        throw error;
      }
      return problems;
    },
  },
];

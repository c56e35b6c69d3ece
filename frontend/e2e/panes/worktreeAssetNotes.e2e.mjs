// A configured worktree asset that git does not ignore, in the real app against the real back end:
// starting the task's first stage makes its worktree, and the task's page says what happened to
// the asset and what to do, until the builder dismisses the word.
import assert from "node:assert/strict";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, openTaskPage, screenshot, scriptAgent, terminalShows, until } from "../road.e2e.mjs";

const ASSET = "local-settings.txt";

/** Stops every running agent of the task, so it holds no agent slot for later scenarios. */
async function stopAgents(page, taskId) {
  const running = async () =>
    (await invoke(page, "list_pty_sessions")).filter(
      (session) => session.taskId === taskId && session.status === "running",
    );
  for (const session of await running())
    await invoke(page, "abort_stage", { sessionId: session.sessionId }).catch(() => {});
  await until(async () => (await running()).length === 0);
}

export const tests = [
  {
    name: "worktree asset notes: an asset git does not ignore is named on the task's page once its worktree is made",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const config = await invoke(page, "read_config");
      // A local file the project lists as an asset but never put in .gitignore.
      writeFileSync(join(world.repo, ASSET), "token=local\n");
      await invoke(page, "write_config", {
        config: { ...config, defaults: { ...(config?.defaults ?? {}), worktreeAssets: [ASSET] } },
      });
      try {
        const task = await invoke(page, "create_task", { title: "Use the local settings" });
        scriptAgent(world, task.id, [{ print: "asset-notes-scope-agent\r\n" }, { waitForever: true }]);
        const content = await openTaskPage(page, task);
        await content.getByRole("button", { name: "Start Scoping" }).click();
        await terminalShows(content, "asset-notes-scope-agent");
        const made = await invoke(page, "read_task", { id: task.id });
        assert.ok(made.worktreePath, "the task has its worktree");

        const notes = content.getByTestId("worktree-asset-notes");
        await notes.waitFor();
        assert.equal(await notes.getAttribute("role"), "status");
        const said = await notes.innerText();
        assert.match(said, new RegExp(`worktree asset ${ASSET.replace(".", "\\.")}`), "the note names the asset");
        assert.match(said, /git does not ignore it/, "the note says why");
        assert.match(said, /\.gitignore|committed/, "the note says what is at stake");
        await screenshot(page, screenshots, "worktree-asset-notes");
        await checkAccessibility("the task page with worktree asset notes");

        await notes.getByRole("button", { name: "Dismiss the worktree asset notes" }).click();
        await notes.waitFor({ state: "detached" });
        await stopAgents(page, task.id);
      } finally {
        await invoke(page, "write_config", { config });
        rmSync(join(world.repo, ASSET), { force: true });
      }
      return problems;
    },
  },
];

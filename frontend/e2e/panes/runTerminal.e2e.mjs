// The run terminal in the real app against the real back end, mounted as the Run tab mounts it:
// the first start asks for the command, stores it in the project configuration and runs it in
// the task's worktree; Stop ends it and Restart runs the same command in a new session.
import assert from "node:assert/strict";
import { join } from "node:path";
import { openHarnessPage } from "../app.e2e.mjs";
import { invoke } from "../browser.mjs";
import { until } from "../road.e2e.mjs";

const COMMAND = "echo run-panel-says-$((6*7)); sleep 600";

/** The runner builds the terminal-pane harness this file loads. */
export const usesHarness = true;

export const tests = [
  {
    name: "run terminal: the first start asks for the command and stores it, the run shows in the panel, and Stop then Restart runs it again",
    async run({ context, backend, world, harness, screenshots }) {
      const { page, problems, checkAccessibility } = await openHarnessPage(context, backend, harness);
      await invoke(page, "open_project", { path: world.repo });
      await invoke(page, "init_korvane", { path: world.repo });
      const before = await invoke(page, "read_config");
      await invoke(page, "write_config", { config: { ...before, repo: { ...(before.repo ?? {}), runCommand: "" } } });
      try {
        const task = await invoke(page, "create_task", { title: "Run the panel" });
        await page.evaluate((taskId) => window.__korvaneHarness.showRunPanel(taskId), task.id);
        const panel = page.getByRole("complementary", { name: "Run terminal" });
        await panel.getByText("No run command set yet").waitFor();

        await panel.getByRole("button", { name: "Start run terminal" }).click();
        const dialog = page.getByRole("dialog", { name: "Set run command" });
        await dialog.waitFor();
        await checkAccessibility("the run-command dialog");
        await dialog.getByLabel("Run command").fill(COMMAND);
        await dialog.getByRole("button", { name: "Save and run" }).click();
        await dialog.waitFor({ state: "detached" });
        const rows = panel.locator(".xterm-rows");
        await rows.filter({ hasText: "run-panel-says-42" }).waitFor();
        assert.equal(
          (await invoke(page, "read_config")).repo?.runCommand,
          COMMAND,
          "the command is stored for next time",
        );
        await panel.getByTestId("run-command").filter({ hasText: COMMAND }).waitFor();
        await page.screenshot({ path: join(screenshots, "run-terminal.png") });
        // A notification left by the project's set-up is dismissed first: the check is of the panel.
        const dismissals = page.getByRole("button", { name: "Dismiss notification" });
        for (const dismiss of await dismissals.all()) await dismiss.click().catch(() => {});
        await until(async () => (await dismissals.count()) === 0);
        await checkAccessibility("the running run terminal");

        const first = (await invoke(page, "list_pty_sessions")).find(
          (session) => session.taskId === task.id && session.stage === "run",
        );
        assert.ok(first, "a run session is listed for the task");
        await panel.getByRole("button", { name: "Stop run terminal" }).click();
        await panel.getByText("Exited").waitFor();
        await panel.getByRole("button", { name: "Restart run terminal" }).click();
        await panel.getByRole("button", { name: "Stop run terminal" }).waitFor();
        await until(async () =>
          (await invoke(page, "list_pty_sessions")).some(
            (s) =>
              s.taskId === task.id && s.stage === "run" && s.status === "running" && s.sessionId !== first.sessionId,
          ),
        );
        await rows.filter({ hasText: "run-panel-says-42" }).waitFor();
        await panel.getByRole("button", { name: "Stop run terminal" }).click();
        await panel.getByText("Exited").waitFor();
      } finally {
        await invoke(page, "write_config", { config: before });
      }
      return problems;
    },
  },
];

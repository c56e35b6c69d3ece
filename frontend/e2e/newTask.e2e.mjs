// Creating tasks with the new-task dialog in the real app against the real back end: from the
// sidebar's button a written task, from Ctrl+N an imported issue, and a refusal of the back end
// shown in the dialog with what was typed kept. Each new task is listed in the sidebar, opens
// in its tab, and its scope agent (the stand-in CLI) starts in the tab's terminal.
import assert from "node:assert/strict";
import { invoke } from "./browser.mjs";
import { git } from "./world.mjs";
import { openMainView, terminalShows, until } from "./road.e2e.mjs";

/** The task the back end lists under this title, once it is there. */
export async function listedTask(page, title) {
  let found = null;
  await until(async () => {
    found = (await invoke(page, "list_tasks")).find((task) => task.title === title) ?? null;
    return found !== null;
  });
  return found;
}

/** The new task seen where the builder looks for it: its sidebar row, its active tab and the agent in its terminal. */
async function seeTaskOpened(page, world, task) {
  await page.getByTestId("sidebar").locator(`[data-task-id="${task.id}"]`).first().waitFor();
  const tab = page.getByTestId("tab-bar").locator(`[role="tab"][data-tab-id="${task.id}"]`);
  await tab.waitFor();
  assert.equal(await tab.getAttribute("aria-selected"), "true", "the new task's tab is the active one");
  const content = page.locator(`[data-testid="task-tab-content"][data-task-id="${task.id}"]`);
  await terminalShows(content, world.agent.line);
}

export const newTaskTests = [
  {
    name: "the sidebar's New task opens the dialog, whose task is listed, opens in its tab and starts its scope agent with the chosen options",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      await page.getByTestId("sidebar").getByRole("button", { name: "New task", exact: true }).click();
      const dialog = page.getByRole("dialog", { name: "Create task" });
      const text = dialog.getByRole("textbox", { name: "What do you want to build?" });
      await text.waitFor();
      await until(async () => await text.evaluate((field) => field === document.activeElement));
      await checkAccessibility("the new-task dialog");
      await text.fill("Greet the builder by name. The greeting uses the git user name.\nKeep it to one line.");
      await dialog.getByRole("radiogroup", { name: "Task type" }).getByRole("radio", { name: "Improvement" }).click();
      await dialog.getByRole("radiogroup", { name: "Task complexity" }).getByRole("radio", { name: "Easy" }).click();
      await dialog.getByRole("button", { name: "Advanced" }).click();
      // The branch list and the project's default arrive from the repository.
      await until(
        async () =>
          (await dialog.getByRole("combobox", { name: "Base branch override" }).getAttribute("placeholder")) === "main",
      );
      await dialog.getByRole("radiogroup", { name: "Review gate policy" }).getByRole("radio", { name: "Auto" }).click();
      await page.screenshot({ path: `${screenshots}/new-task-dialog.png` });
      await checkAccessibility("the new-task dialog's advanced options");
      await dialog.getByRole("button", { name: "Create", exact: true }).click();
      await dialog.waitFor({ state: "detached" });

      const task = await listedTask(page, "Greet the builder by name.");
      await seeTaskOpened(page, world, task);
      const record = await invoke(page, "read_task", { id: task.id });
      assert.equal(record.type, "improvement");
      assert.match(record.body ?? "", /Keep it to one line\./, "the whole text is the task's initial context");
      assert.equal(record.gatePolicies?.review, "auto");
      assert.equal(record.gatePolicies?.scope, "stop");
      assert.deepEqual(record.stageModels, {
        scope_initial: "sonnet",
        scope_full: "sonnet",
        design: "sonnet",
        architecture: "sonnet",
        implementation: "sonnet",
        review: "sonnet",
        release: "sonnet",
      });
      return problems;
    },
  },
  {
    name: "Ctrl+N opens the dialog; a branch gone since the list loaded is refused with the text kept, and an imported issue opens in its tab",
    async run({ context, backend, world }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      git(world.repo, "branch", "short-lived");
      await page.getByTestId("welcome-state").waitFor();
      await page.keyboard.press("Control+n");
      const dialog = page.getByRole("dialog", { name: "Create task" });
      const text = dialog.getByRole("textbox", { name: "What do you want to build?" });
      await text.fill("Say goodbye too");
      await dialog.getByRole("button", { name: "Advanced" }).click();
      const branch = dialog.getByRole("combobox", { name: "Base branch override" });
      await until(async () => (await branch.getAttribute("placeholder")) === "main");
      await branch.fill("short-lived");
      // The dialog knows the branch; the back end, asked after it was deleted, does not.
      git(world.repo, "branch", "-D", "short-lived");
      await text.press("Control+Enter");
      await dialog
        .getByRole("alert")
        .filter({ hasText: '"short-lived" is not a branch in this repo. Pick an existing branch.' })
        .waitFor();
      assert.equal(await text.inputValue(), "Say goodbye too");
      assert.equal(await dialog.getByRole("button", { name: "Create", exact: true }).isEnabled(), true);
      await checkAccessibility("the new-task dialog with a refusal");

      await dialog.getByRole("tablist", { name: "Creation mode" }).getByRole("tab", { name: "Import" }).click();
      const issue = dialog.getByRole("textbox", { name: "Issue URL or ID" });
      await until(async () => await issue.evaluate((field) => field === document.activeElement));
      await issue.fill("https://github.com/octo/greeter/issues/12");
      await dialog.getByText("GitHub issue detected -- 12").waitFor();
      await branch.fill("");
      await issue.press("Enter");
      await dialog.waitFor({ state: "detached" });
      const task = await listedTask(page, "Importing 12 — scoping in progress");
      await seeTaskOpened(page, world, task);
      const record = await invoke(page, "read_task", { id: task.id });
      assert.equal(record.sourceId, "12");
      assert.match(record.body, /\*\*Source system:\*\* github-issues/);
      return problems;
    },
  },
];

// The work that is not done from a stage pane, in the real app against the real back end:
// items an agent (the stand-in CLI) proposes are reviewed in the proposal dialog and the kept
// ones land in the backlog while the agent hears what was kept; a task sent back to the
// backlog shows the record of its revert.
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, openTaskPage, scriptAgent, terminalShows, until } from "../road.e2e.mjs";

const PROPOSE = "korvane_propose_backlog_items";

async function screenshot(page, screenshots, name) {
  const file = join(screenshots, `${name}.png`);
  await page.screenshot({ path: file });
  console.log(`screenshot: ${file}`);
}

/** The implementer's call proposing `items` for the task it works on, as its guide describes it. */
function proposal(reason, items) {
  return {
    toolCall: {
      name: PROPOSE,
      arguments: { origin: "task", task_id: "{task_id}", agent: "implementer", stage: "scope", reason, items },
    },
  };
}

/** The result the stand-in recorded for its call of `name`, once there is one. */
async function toolResult(world, name) {
  let found = null;
  await until(async () => {
    if (!existsSync(world.agent.record)) return false;
    let record;
    try {
      record = JSON.parse(readFileSync(world.agent.record, "utf8"));
    } catch {
      return false;
    }
    found = (record.toolResults ?? []).find((entry) => entry.name === name) ?? null;
    return found !== null;
  });
  return found.result;
}

export const tests = [
  {
    name: "views: items an agent proposes are reviewed in the dialog; the kept ones join the backlog and the agent hears which",
    async run({ context, backend, world }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const task = await invoke(page, "create_task", { title: "Offline editor" });
      const line = "proposing-agent-ready";
      scriptAgent(world, task.id, [
        { print: `${line}\r\n` },
        proposal("Noticed while reading the editor", [
          {
            title: "Add undo",
            description: "Keep an undo stack.",
            epic: "Editor",
            key: "undo",
            reason: "Edits are lost today",
            type: "improvement",
            size: "m",
          },
          { title: "Redo", description: "Replay undone edits.", epic: "Editor", key: "redo", depends_on: ["undo"] },
          { title: "Sync badge", description: "Show the sync state.", epic: "Sync" },
        ]),
        { waitForever: true },
      ]);
      const content = await openTaskPage(page, task);
      await invoke(page, "start_stage_agent", { taskId: task.id, stage: "scope", mode: null, resumeSessionId: null });

      // The agent waits only a few seconds for the answer, so the builder answers at once.
      const dialog = page.getByRole("dialog", { name: "Review proposed work" });
      await dialog.waitFor();
      await dialog
        .getByRole("group", { name: "Sync badge" })
        .getByRole("button", { name: "Dismiss this item" })
        .click();
      await dialog.getByRole("button", { name: "Save 2 items" }).click();
      await dialog.waitFor({ state: "detached" });

      const result = await toolResult(world, PROPOSE);
      assert.equal(result.isError ?? false, false, JSON.stringify(result));
      const said = result.content.map((part) => part.text).join("");
      const created = /^Proposal resolved: 2 item\(s\) created \((\S+), (\S+)\), 1 dismissed\.$/.exec(said);
      assert.ok(created, `the agent heard: ${said}`);
      const [, undoId, redoId] = created;

      const backlog = await invoke(page, "list_backlog_items");
      const byId = Object.fromEntries(backlog.map((item) => [item.id, item]));
      assert.equal(byId[undoId]?.title, "Add undo");
      assert.equal(byId[redoId]?.title, "Redo");
      assert.deepEqual(byId[redoId].dependsOn, [undoId], "the sibling's key became the new item's id");
      assert.equal(
        backlog.some((item) => item.title === "Sync badge"),
        false,
        "the dismissed item stayed out",
      );
      await terminalShows(content, line);
      await checkAccessibility("the task page after the proposal");
      return problems;
    },
  },
  {
    name: "views: proposed items stay out of the backlog until the builder saves, however long the agent waited",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const task = await invoke(page, "create_task", { title: "Chat follow-ups" });
      scriptAgent(world, task.id, [
        proposal("Split out of the chat", [
          { title: "Parser tests", epic: "Parser", key: "tests" },
          { title: "Parser docs", epic: "Parser", depends_on: ["tests"] },
          { title: "Lint rule", epic: "Tooling" },
        ]),
        { waitForever: true },
      ]);
      await openTaskPage(page, task);
      await invoke(page, "start_stage_agent", { taskId: task.id, stage: "scope", mode: null, resumeSessionId: null });
      const dialog = page.getByRole("dialog", { name: "Review proposed work" });
      await dialog.waitFor();

      // The builder has not decided: the agent is told its items wait for review, and nothing is
      // in the backlog (so no groomer has anything to work on) while the dialog stays open.
      const result = await toolResult(world, PROPOSE);
      const said = result.content.map((part) => part.text).join("");
      assert.equal(
        said,
        "3 item(s) queued for builder review in korvane. The review surface is open over the builder's active view; " +
          "kept items are added to the backlog when the builder commits. You don't need to wait for the outcome.",
      );
      // Earlier scenarios of this project left items of their own; only these proposed ones count.
      const proposed = ["Parser tests", "Parser docs", "Lint rule"];
      const ours = (items) => items.filter((item) => proposed.includes(item.title));
      assert.deepEqual(
        ours(await invoke(page, "list_backlog_items")),
        [],
        "nothing was written before the builder saved",
      );
      const backlogFolder = join(world.repo, ".korvane", "backlog");
      const files = existsSync(backlogFolder)
        ? readdirSync(backlogFolder).filter((name) => /^bli-(parser|lint)-/.test(name))
        : [];
      assert.deepEqual(files, [], "no backlog file was written");
      await dialog.getByRole("button", { name: "Save 3 items" }).waitFor();
      await screenshot(page, screenshots, "proposal-waiting-for-the-builder");

      await dialog.getByRole("group", { name: "Lint rule" }).getByRole("button", { name: "Dismiss this item" }).click();
      await dialog.getByRole("button", { name: "Save 2 items" }).click();
      await dialog.waitFor({ state: "detached" });
      const backlog = ours(await invoke(page, "list_backlog_items"));
      assert.deepEqual(backlog.map((item) => item.title).sort(), ["Parser docs", "Parser tests"]);
      const tests = backlog.find((item) => item.title === "Parser tests");
      assert.deepEqual(backlog.find((item) => item.title === "Parser docs").dependsOn, [tests.id]);
      await checkAccessibility("the task page after a late save");
      return problems;
    },
  },
  {
    name: "views: the proposal dialog shows where the work comes from, its epics and the items to edit",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const task = await invoke(page, "create_task", { title: "Release notes" });
      scriptAgent(world, task.id, [
        proposal("Follow-ups", [
          { title: "Changelog page", epic: "Docs", labels: ["docs"], reason: "Builders asked", key: "page" },
          { title: "Link from the app", epic: "Docs", depends_on: ["page"] },
          { epic: "Site", description: "Nameless idea" },
        ]),
        { waitForever: true },
      ]);
      await openTaskPage(page, task);
      await invoke(page, "start_stage_agent", { taskId: task.id, stage: "scope", mode: null, resumeSessionId: null });
      const dialog = page.getByRole("dialog", { name: "Review proposed work" });
      await dialog.waitFor();
      await dialog
        .getByRole("note", { name: "Proposal provenance" })
        .getByText("during task “Release notes” (scope)")
        .waitFor();
      await dialog.getByText("3 items proposed across 2 epics").waitFor();
      const save = dialog.getByRole("button", { name: "Save 3 items" });
      assert.equal(await save.isDisabled(), true, "an untitled kept item blocks saving");
      await dialog
        .getByRole("group", { name: "Link from the app" })
        .getByRole("button", { name: "Expand item" })
        .click();
      await dialog.getByRole("button", { name: "Remove dependency Changelog page" }).waitFor();
      await screenshot(page, screenshots, "proposal-dialog");
      await checkAccessibility("the proposal dialog");
      return problems;
    },
  },
  {
    name: "views: a task reverted to the backlog shows the record of its revert and keeps its stages readable",
    async run({ context, backend, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const task = await invoke(page, "create_task", { title: "Put back for later" });
      const content = await openTaskPage(page, task);
      await invoke(page, "revert_task_to_backlog", { id: task.id, deleteBranch: false });
      const view = content.getByTestId("reverted-task-view");
      await view.waitFor();
      await view.getByRole("heading", { name: "Put back for later" }).waitFor();
      await view.getByText("Reverted to backlog").waitFor();
      await view.getByText("just now").waitFor();
      // The revert alone: no cancel banner, and no Re-open beside the task's backlog item.
      assert.equal(await content.getByTestId("cancelled-banner").count(), 0);
      assert.equal(await content.getByRole("button", { name: "Re-open task" }).count(), 0);
      const pill = view.getByTestId("task-view-stage");
      assert.equal((await pill.textContent()).trim(), "Scope");
      const swatch = await pill.evaluate((element) =>
        getComputedStyle(element).getPropertyValue("--reverted-stage-color").trim(),
      );
      const scopeColour = await page.evaluate(() =>
        getComputedStyle(document.documentElement).getPropertyValue("--stage-scope").trim(),
      );
      assert.ok(scopeColour !== "" && swatch !== "", `the pill carries the scope colour (${swatch})`);
      const toBacklog = view.getByRole("button", { name: /^(View backlog item|Open backlog)$/ });
      await toBacklog.waitFor();
      await content.getByTestId("stage-nav").getByText("Reverted").waitFor();
      const record = await invoke(page, "read_task", { id: task.id });
      assert.equal(record.status, "cancelled");
      // The tab's note yields its room before the title does, so the tab still names its task.
      const tab = page.locator(`[role="tab"][data-tab-id="${task.id}"]`);
      await tab.getByText("Reverted to backlog").waitFor();
      const tabTitle = await tab.evaluate((element, name) => {
        const title = [...element.querySelectorAll("span")].find((span) => span.textContent === name);
        // The text's own extent, beyond what the box shows: an ellipsis a fraction of a pixel wide counts.
        const text = document.createRange();
        text.selectNodeContents(title);
        return { shown: title.getBoundingClientRect().width, whole: text.getBoundingClientRect().width };
      }, "Put back for later");
      assert.ok(tabTitle.shown + 0.5 >= tabTitle.whole, `the tab shows its whole title (${JSON.stringify(tabTitle)})`);
      await screenshot(page, screenshots, "reverted-task");
      await checkAccessibility("the reverted task view");

      await content.getByRole("tab", { name: "Scope, reverted — view" }).click();
      await view.waitFor({ state: "detached" });
      return problems;
    },
  },
];

// The memory view in the real app against the real back end: locked until three tasks are
// completed (completed here through the commands), then filled by the consolidation agent (the
// stand-in CLI) through the MCP memory tool; its entries are filtered, inspected and edited.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, screenshot, until } from "../road.e2e.mjs";

/** What the consolidation agent remembers, by the MCP tool agents write memory with. */
const REMEMBERED = [
  { category: "pattern", importance: 0.8, content: "Prefer small files with one purpose." },
  { category: "decision", importance: 0.7, content: "Chose zustand for the front-end stores." },
  { category: "preference", importance: 0.4, content: "The builder likes terse commit messages." },
];

/**
 * The consolidation agent's script, by its role: the first run for a task writes the entries and
 * ends, later runs for the same task end at once.
 */
function scriptConsolidation(world) {
  const remember = ({ category, importance, content }) => ({
    toolCall: { name: "korvane_remember", arguments: { task_id: "{task_id}", category, importance, content } },
  });
  const steps = [{ print: "consolidating\r\n" }, ...REMEMBERED.map(remember)];
  writeFileSync(join(world.root, "agent-roles", "memory-consolidation.json"), JSON.stringify({ runs: [steps, []] }));
}

const completedCount = async (page) =>
  (await invoke(page, "list_tasks")).filter((task) => task.status === "completed").length;

/** A new task taken through its stages by approvals and completed, as the release pane's button does. */
export async function completeTask(page, title) {
  const task = await invoke(page, "create_task", { title });
  for (let step = 0; step < 6; step++) {
    const current = await invoke(page, "read_task", { id: task.id });
    if (current.stage === "release") break;
    const order = current.workflow?.stages ?? [
      "scope",
      "design",
      "architecture",
      "implementation",
      "review",
      "release",
    ];
    await invoke(page, "approve_stage", { id: task.id, stage: current.stage });
    await invoke(page, "update_stage", { id: task.id, stage: order[order.indexOf(current.stage) + 1] });
  }
  await invoke(page, "complete_task", { id: task.id });
  await until(async () => (await invoke(page, "read_task", { id: task.id })).status === "completed");
  return task;
}

/** Completes tasks until the project has at least `count` completed ones. */
export async function completeTasksUntil(page, count, prefix) {
  let made = 0;
  while ((await completedCount(page)) < count) await completeTask(page, `${prefix} ${++made}`);
}

async function openMemory(page) {
  await page.getByTestId("sidebar").getByRole("button", { name: "Open memory" }).click();
}

export const tests = [
  {
    name: "memory view: locked until three tasks are completed, then filled by consolidation; entries filtered, inspected and edited",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      scriptConsolidation(world);
      await openMemory(page);

      const before = await completedCount(page);
      if (before < 3) {
        const lock = page.getByTestId("memory-locked-state");
        await lock.getByRole("heading", { level: 1, name: "Memory is locked" }).waitFor();
        await lock.getByText(`${before} of 3 tasks completed to unlock memory`).waitFor();
        await screenshot(page, screenshots, "memory-locked");
        await checkAccessibility("the locked memory view");
        // Each completion moves the count; the third unlocks the view.
        await completeTasksUntil(page, 2, "Memory warm-up");
        await lock.getByText("2 of 3 tasks completed to unlock memory").waitFor();
        const progress = lock.getByRole("progressbar", { name: "Tasks completed toward unlocking memory" });
        assert.equal(await progress.getAttribute("aria-valuenow"), "2");
      }
      await completeTasksUntil(page, 3, "Memory unlock");

      // With nothing remembered yet the builder asks for a consolidation pass, unless one already
      // runs. The completions start consolidations of their own, so the entries may land at any
      // moment and turn the empty card into the view: either is waited for.
      const view = page.getByTestId("memory-view");
      if ((await invoke(page, "list_memory_entries", { includeArchived: false })).length === 0) {
        const empty = page.getByTestId("memory-locked-state");
        const consolidate = empty.getByRole("button", { name: "Consolidate now" });
        await empty
          .getByRole("button", { name: /^(Consolidate now|Consolidating…)$/ })
          .or(view)
          .first()
          .waitFor();
        if (await consolidate.count()) {
          await screenshot(page, screenshots, "memory-empty");
          await consolidate.click().catch(async (error) => {
            // The entries of a consolidation already under way replaced the card before the click.
            if (!(await view.count())) throw error;
          });
        }
      }
      await view.waitFor();
      const rows = view.getByTestId("memory-entry-row");
      await until(async () => (await rows.count()) >= REMEMBERED.length);
      await view.getByRole("button", { name: "Run consolidation now" }).waitFor();
      const header = view.getByTestId("memory-health-header");
      await header.getByText("Project facts").waitFor();
      await screenshot(page, screenshots, "memory-view");
      await checkAccessibility("the memory view with entries");

      // Filters: a search narrows the rows and the category tabs; Clear filters brings all back.
      const search = view.getByRole("searchbox", { name: "Search memory entries" });
      await search.fill("zustand");
      await until(async () => (await rows.count()) === 1);
      const tabs = view.getByRole("tablist", { name: "Memory category" });
      await tabs.getByRole("tab", { name: "Decisions (1)" }).waitFor();
      assert.equal(await tabs.getByRole("tab", { name: /^Patterns/ }).count(), 0, "no pattern matches the search");
      await search.fill("nothing remembered says this");
      await view.getByText("No entries match these filters.").waitFor();
      await view.getByRole("button", { name: "Clear filters" }).click();
      await until(async () => (await rows.count()) >= REMEMBERED.length);
      await tabs.getByRole("tab", { name: /^Patterns \(\d+\)$/ }).click();
      assert.ok((await rows.count()) >= 1);
      assert.equal(await rows.filter({ hasText: "zustand" }).count(), 0, "the Patterns tab lists patterns only");
      await tabs.getByRole("tab", { name: /^All/ }).click();

      // Inspect an entry and edit its summary: the store takes the edit.
      const target = rows.filter({ hasText: "terse commit" }).first();
      const id = await target.getAttribute("data-entry-id");
      await target.click();
      const panel = view.getByTestId("memory-inspect-panel");
      await panel.waitFor();
      await panel.getByText("No feedback yet").waitFor();
      const summary = panel.getByRole("textbox", { name: "Summary" });
      await summary.fill("Keep commit messages terse");
      await summary.press("Enter");
      await until(async () =>
        (await invoke(page, "list_memory_entries", { includeArchived: false })).some(
          (entry) => entry.id === id && entry.summary === "Keep commit messages terse",
        ),
      );
      await view.locator(`[data-entry-id="${id}"]`).getByText("Keep commit messages terse").waitFor();
      await screenshot(page, screenshots, "memory-inspect");
      await checkAccessibility("the memory inspect panel");

      // Archive it from the panel: with archived entries hidden the row and the panel go.
      await panel.getByRole("button", { name: "Archive" }).click();
      await panel.waitFor({ state: "detached" });
      await view.locator(`[data-entry-id="${id}"]`).waitFor({ state: "detached" });
      const archived = (await invoke(page, "list_memory_entries", { includeArchived: true })).find(
        (entry) => entry.id === id,
      );
      assert.equal(archived?.archived, true);
      await view.getByRole("checkbox", { name: "Show archived" }).check();
      await view.locator(`[data-entry-id="${id}"][data-archived="true"]`).waitFor();
      await view.getByRole("checkbox", { name: "Show archived" }).uncheck();
      return problems;
    },
  },
];

// The backlog tab in the real app against the real back end: an idea captured in the tab shows
// as grooming until its groomer (the stand-in CLI, started by the grooming queue with a token
// bound to that item) grooms it over MCP with the grooming tools, then as groomed; items an agent proposes join the table with their epics and dependencies; a field
// edited in the inspect panel is stored; selected items are started as tasks in one go.
import assert from "node:assert/strict";
import { invoke } from "../browser.mjs";
import { openMainView, openTaskPage, screenshot, scriptAgent, until } from "../road.e2e.mjs";
import { groomerHanded, groomerResults, groomingSteps, handGroomer, holdGroomers, takeBackGroomer } from "../world.mjs";

const IDEA = "offline drafts should survive a restart of the app";

const tool = (name, args) => ({ toolCall: { name, arguments: args } });

async function openBacklogTab(page) {
  await page.getByTestId("sidebar").getByRole("button", { name: "Open Backlog", exact: true }).click();
  const view = page.getByTestId("backlog-view");
  await view.getByRole("heading", { name: /^Backlog · \d+ items?$/ }).waitFor();
  return view;
}

const rowOf = (view, id) => view.locator(`[role=row][data-item-id="${id}"]`);

async function backlogItem(page, matches) {
  let found = null;
  await until(async () => {
    found = (await invoke(page, "list_backlog_items")).find(matches) ?? null;
    return found !== null;
  });
  return found;
}

const runningSessions = async (page, taskIds) =>
  (await invoke(page, "list_pty_sessions")).filter(
    (session) => taskIds.includes(session.taskId) && session.status === "running",
  );

/** Stops the scope agents of the tasks, so they hold no agent slot for later scenarios. */
async function stopScopeAgents(page, taskIds) {
  await until(async () => (await runningSessions(page, taskIds)).length === taskIds.length);
  for (const session of await runningSessions(page, taskIds))
    await invoke(page, "abort_stage", { sessionId: session.sessionId });
  await until(async () => (await runningSessions(page, taskIds)).length === 0);
}

/**
 * Holds the groomers while `create` makes items, so that each item's groomer, started by the
 * grooming queue as in the application, waits for its steps; then hands every item's groomer
 * its grooming (korvane_update_backlog_item with the fields, korvane_complete_grooming) and
 * waits until the items are groomed and their groomers have ended. Resolves with what `create` did.
 */
async function groomThroughGroomers(page, world, create, groomingsOf) {
  holdGroomers(world, true);
  try {
    const created = await create();
    const groomings = groomingsOf(created);
    const ids = groomings.map(({ id }) => id);
    // A groomer is handed its steps once it runs (the queue may start it late), and the
    // groomers stay held until the last has started, so none of them takes the default steps.
    const handed = new Set();
    await until(async () => {
      const items = (await invoke(page, "list_backlog_items")).filter((entry) => ids.includes(entry.id));
      for (const { id, fields } of groomings) {
        if (handed.has(id) || items.find((entry) => entry.id === id)?.groomingStatus !== "running") continue;
        handGroomer(world, id, groomingSteps(fields));
        handed.add(id);
      }
      return items.filter((entry) => entry.groomingStatus === "completed").length === ids.length;
    });
    // A groomer still running once its item is groomed is either ending or a second one, which
    // the resumption after an opening may start for an item launched in the same moment: each is
    // handed the same grooming, so none waits for ever.
    await until(async () => {
      const running = await runningSessions(
        page,
        ids.map((id) => `backlog-groomer-${id}`),
      );
      for (const { id, fields } of groomings)
        if (running.some((session) => session.taskId === `backlog-groomer-${id}`) && !groomerHanded(world, id))
          handGroomer(world, id, groomingSteps(fields));
      return running.length === 0;
    });
    for (const id of ids) takeBackGroomer(world, id);
    // Every call went through the groomer's own lane: none was refused.
    for (const id of ids) {
      const calls = groomerResults(world, id).map(({ name, result }) => [
        name,
        result.isError ?? false,
        result.error ?? "",
      ]);
      assert.deepEqual(
        calls,
        groomingSteps().map(({ toolCall }) => [toolCall.name, false, ""]),
        JSON.stringify(groomerResults(world, id)),
      );
    }
    return created;
  } finally {
    holdGroomers(world, false);
  }
}

/** The rows of the bar: its controls stand on their lines' common bottom. */
const barRows = (bar) =>
  bar.evaluate(
    (element) => new Set([...element.children].map((child) => Math.round(child.getBoundingClientRect().bottom))).size,
  );

/**
 * A 1024×640 window with the inspect panel open: the filter bar keeps to two rows, its five
 * field filters behind one Filters button that opens and closes them, and the row's title
 * keeps a width of some 20 characters, the columns the panel shows giving way.
 */
async function smallWindowWithPanel(page, view, row, screenshots, checkAccessibility) {
  const before = page.viewportSize();
  await page.setViewportSize({ width: 1024, height: 640 });
  try {
    const bar = view.getByRole("group", { name: "Backlog filters" });
    const fold = bar.getByRole("button", { name: /^Filters/ });
    await fold.waitFor();
    await screenshot(page, screenshots, "backlog-small-window");
    assert.ok((await barRows(bar)) <= 2, `the filter bar keeps to ${await barRows(bar)} rows`);
    const title = row.getByRole("cell").nth(2);
    const characters = await title.evaluate((cell) => {
      const probe = document.createElement("span");
      probe.textContent = "x".repeat(20);
      probe.style.cssText = "position:absolute;visibility:hidden;white-space:nowrap";
      cell.append(probe);
      const twenty = probe.getBoundingClientRect().width;
      probe.remove();
      return (20 * cell.getBoundingClientRect().width) / twenty;
    });
    assert.ok(characters >= 20, `a title has room for ${characters.toFixed(1)} characters`);
    await fold.click();
    const fields = bar.getByRole("group", { name: "Field filters" });
    await fields.getByRole("button", { name: "Type filter: All" }).waitFor();
    await screenshot(page, screenshots, "backlog-small-window-filters");
    await checkAccessibility("the backlog view in a small window with the panel and the field filters open");
    await page.keyboard.press("Escape");
    await fields.waitFor({ state: "detached" });
    assert.equal(
      await fold.evaluate((button) => button === document.activeElement),
      true,
      "Escape gives the focus back to the Filters button",
    );
  } finally {
    await page.setViewportSize(before);
  }
  await view.getByRole("button", { name: "Type filter: All" }).waitFor();
}

export const tests = [
  {
    name: "backlog: ideas captured one after another, each typed the moment its dialog opens, keep every word",
    async run({ context, backend }) {
      const { page, problems } = await openMainView(context, backend);
      const view = await openBacklogTab(page);
      const dialog = page.getByRole("dialog", { name: "Capture an idea" });
      const ideas = [
        "first words of idea one matter",
        "first words of idea two matter",
        "first words of idea three matter",
        "first words of idea four matter",
        "first words of idea five matter",
      ];
      for (const idea of ideas) {
        await view.getByRole("button", { name: "Capture idea" }).click();
        // Typed at once, as a builder does who knows where the focus lands: no wait for the field.
        await page.keyboard.type(idea);
        assert.equal(await dialog.getByRole("textbox", { name: "Idea" }).inputValue(), idea);
        await page.keyboard.press("Control+Enter");
        await dialog.waitFor({ state: "detached" });
      }
      for (const idea of ideas) await backlogItem(page, (entry) => entry.rawText === idea);
      return problems;
    },
  },
  {
    name: "backlog: an idea captured in the tab shows as grooming until its groomer grooms it over MCP, then as groomed",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const view = await openBacklogTab(page);
      const panel = view.getByRole("complementary", { name: "Inspect backlog item" });
      const fields = {
        title: "Keep offline drafts across restarts",
        type: "improvement",
        epic: "Storage",
        module: "editor",
        size: "m",
        labels: ["offline", "drafts"],
        duplicate_of: null,
      };
      const captured = await groomThroughGroomers(
        page,
        world,
        async () => {
          await view.getByRole("button", { name: "Capture idea" }).click();
          const dialog = page.getByRole("dialog", { name: "Capture an idea" });
          await dialog.getByRole("textbox", { name: "Idea" }).fill(`  ${IDEA}  `);
          await dialog.getByRole("button", { name: "Save" }).click();
          await dialog.waitFor({ state: "detached" });
          const item = await backlogItem(page, (entry) => entry.rawText === IDEA);
          // Its groomer waits for its steps, so the item shows as grooming for as long as the test looks.
          assert.ok(["pending", "running"].includes(item.groomingStatus), item.groomingStatus);
          const row = rowOf(view, item.id);
          await row.getByRole("img", { name: "Grooming in progress" }).waitFor();
          assert.equal(await row.getByText(IDEA).getAttribute("data-shimmer"), "true");
          await row.click();
          await panel.getByText("Grooming this idea…").waitFor();
          assert.equal(await panel.getByRole("button", { name: "Start scoping" }).isDisabled(), true);
          await screenshot(page, screenshots, "backlog-grooming");
          return item;
        },
        (item) => [{ id: item.id, fields }],
      );
      const row = rowOf(view, captured.id);
      await row.getByRole("img", { name: "Groomed" }).waitFor();
      await row.getByText("Keep offline drafts across restarts").waitFor();
      const cells = await row.getByRole("cell").allTextContents();
      assert.deepEqual(cells.slice(3), ["improvement", "Storage", "editor", "M", "offlinedrafts", "just now"]);
      assert.equal(
        await panel.getByRole("textbox", { name: "Title" }).inputValue(),
        "Keep offline drafts across restarts",
      );
      assert.equal(await panel.getByRole("button", { name: "Start scoping" }).isEnabled(), true);
      await screenshot(page, screenshots, "backlog-groomed");
      await checkAccessibility("the backlog view with a groomed item");
      return problems;
    },
  },
  {
    name: "backlog: proposed items join the table with their epics and dependencies, and an inspect-panel edit is stored",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const task = await invoke(page, "create_task", { title: "Offline editor groundwork" });
      scriptAgent(world, task.id, [
        tool("korvane_propose_backlog_items", {
          origin: "task",
          task_id: "{task_id}",
          agent: "implementer",
          stage: "scope",
          reason: "Noticed while scoping",
          items: [
            {
              title: "Local cache",
              description: "Cache documents on disk.",
              epic: "Storage",
              key: "cache",
              type: "improvement",
              size: "l",
              labels: ["perf"],
            },
            { title: "Sync queue", description: "Replay edits once online.", epic: "Storage", depends_on: ["cache"] },
            { title: "Login banner", description: "Say who is signed in.", epic: "Auth", size: "xs" },
          ],
        }),
        { exit: 0 },
      ]);
      await openTaskPage(page, task);
      // Proposed items wait for their groomers too; each groomer confirms what the proposal said.
      const { queue, cache, banner } = await groomThroughGroomers(
        page,
        world,
        async () => {
          await invoke(page, "start_stage_agent", {
            taskId: task.id,
            stage: "scope",
            mode: null,
            resumeSessionId: null,
          });
          const proposal = page.getByRole("dialog", { name: "Review proposed work" });
          await proposal.getByRole("button", { name: "Save 3 items" }).click();
          await proposal.waitFor({ state: "detached" });
          return {
            queue: await backlogItem(page, (entry) => entry.title === "Sync queue"),
            cache: await backlogItem(page, (entry) => entry.title === "Local cache"),
            banner: await backlogItem(page, (entry) => entry.title === "Login banner"),
          };
        },
        (items) => [
          { id: items.cache.id, fields: { epic: "Storage", size: "l", labels: ["perf"] } },
          { id: items.queue.id, fields: { epic: "Storage" } },
          { id: items.banner.id, fields: { epic: "Auth", size: "xs" } },
        ],
      );
      assert.deepEqual(queue.dependsOn, [cache.id]);
      await until(async () => (await runningSessions(page, [task.id])).length === 0);

      const view = await openBacklogTab(page);
      const queueRow = rowOf(view, queue.id);
      await queueRow.getByLabel("Dependencies blocked").waitFor();
      await rowOf(view, cache.id).locator('[data-size="l"]').waitFor();

      await view.getByRole("radiogroup", { name: "Group by" }).getByRole("radio", { name: "Epic" }).click();
      const groups = await view
        .getByRole("table", { name: "Backlog items" })
        .locator("button[aria-expanded]")
        .allTextContents();
      const auth = groups.indexOf("Auth· 1");
      assert.ok(auth >= 0 && auth < groups.findIndex((text) => text.startsWith("Storage")), groups.join(" | "));

      await queueRow.click();
      const panel = view.getByRole("complementary", { name: "Inspect backlog item" });
      await panel.getByRole("button", { name: "Local cache", exact: true }).waitFor();
      const title = panel.getByRole("textbox", { name: "Title" });
      await title.fill("  Sync queue for offline edits ");
      await title.press("Enter");
      const label = panel.getByRole("combobox", { name: "Add label" });
      await label.fill("offline");
      await label.press("Enter");
      await panel.getByRole("button", { name: "Remove label offline" }).waitFor();
      await queueRow.getByText("Sync queue for offline edits").waitFor();
      const stored = await invoke(page, "read_backlog_item", { itemId: queue.id });
      assert.equal(stored.title, "Sync queue for offline edits");
      assert.deepEqual(stored.labels, ["offline"]);
      assert.equal(await title.inputValue(), "Sync queue for offline edits");
      await screenshot(page, screenshots, "backlog-inspect-panel");
      await checkAccessibility("the backlog view grouped by epic with the inspect panel");
      await smallWindowWithPanel(page, view, queueRow, screenshots, checkAccessibility);
      // Escape closes the panel from its fields and leaves the focus on the row it inspected.
      await title.focus();
      await page.keyboard.press("Escape");
      await panel.waitFor({ state: "detached" });
      assert.equal(await queueRow.evaluate((row) => row === document.activeElement), true);
      return problems;
    },
  },
  {
    name: "backlog: selected items start as tasks in one go and then show as promoted",
    async run({ context, backend, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const view = await openBacklogTab(page);
      await view.getByRole("radiogroup", { name: "Group by" }).getByRole("radio", { name: "None" }).click();
      const banner = await backlogItem(page, (entry) => entry.title === "Login banner");
      const cache = await backlogItem(page, (entry) => entry.title === "Local cache");
      const queue = await backlogItem(page, (entry) => entry.title === "Sync queue for offline edits");
      // The first tick must not move the table: a quick second tick would land a row off.
      const cacheTop = async () => (await rowOf(view, cache.id).boundingBox()).y;
      const before = await cacheTop();
      await rowOf(view, banner.id).getByRole("checkbox").check();
      const bar = view.getByRole("region", { name: "Bulk actions" });
      await bar.getByText("1 selected").waitFor();
      assert.equal(await cacheTop(), before, "the bulk bar takes no room of its own above the table");
      await screenshot(page, screenshots, "backlog-bulk-bar");
      await rowOf(view, cache.id).getByRole("checkbox").check();
      await bar.getByText("2 selected").waitFor();
      await bar.getByRole("button", { name: "Start" }).click();
      const dialog = page.getByRole("dialog", { name: "Start 2 items as tasks" });
      await dialog.getByRole("button", { name: "Start" }).click();
      await dialog.waitFor({ state: "detached" });
      await page.getByText("Started 2 tasks").waitFor();

      const promoted = await Promise.all(
        [banner.id, cache.id].map((id) => invoke(page, "read_backlog_item", { itemId: id })),
      );
      const taskIds = promoted.map((entry) => entry.promotedTaskId);
      assert.ok(
        taskIds.every((id) => typeof id === "string" && id !== ""),
        JSON.stringify(taskIds),
      );
      for (const id of taskIds) assert.equal((await invoke(page, "read_task", { id })).status, "active");
      await stopScopeAgents(page, taskIds);

      await page
        .getByRole("tab", { name: /Backlog/ })
        .first()
        .click();
      await rowOf(view, banner.id).waitFor({ state: "detached" });
      await view.getByRole("button", { name: "Show promoted items" }).click();
      await rowOf(view, banner.id).getByRole("img", { name: "Scoping started" }).waitFor();
      // The queue waits on the cache, whose task is not completed yet.
      await rowOf(view, queue.id).getByLabel("Dependencies blocked").waitFor();
      await screenshot(page, screenshots, "backlog-promoted");
      await checkAccessibility("the backlog view with promoted items");
      await view.getByRole("button", { name: "Hide promoted items" }).click();
      return problems;
    },
  },
];

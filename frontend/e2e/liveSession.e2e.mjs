// A task page that the builder did not start the agent from: after a reload, from a second
// page, and once its tab was closed and opened again, the stage pane binds to the live agent's
// terminal, shows it running and offers no second start. The page's header and the
// request-changes dialog keep their text and buttons whole at the smaller window sizes.
import assert from "node:assert/strict";
import { invoke } from "./browser.mjs";
import { openMainView, openTaskPage, scopeSteps, scriptAgent, terminalShows, until } from "./road.e2e.mjs";

const TICKS = 200;
const TICK_MS = 250;

/** An agent that says it started, then keeps printing numbered ticks, so a page bound late still sees output arrive. */
function tickingSteps(line) {
  const steps = [{ print: `${line}\r\n` }];
  for (let tick = 1; tick <= TICKS; tick++) steps.push({ sleep: TICK_MS }, { print: `live-tick-${tick}\r\n` });
  steps.push({ waitForever: true });
  return steps;
}

async function startedFromItsCard(page, world, title) {
  const task = await invoke(page, "create_task", { title });
  scriptAgent(world, task.id, tickingSteps(`${task.id}-agent-started`));
  const content = await openTaskPage(page, task);
  await content.getByRole("button", { name: "Start Scoping" }).click();
  await terminalShows(content, `${task.id}-agent-started`);
  const column = content.locator('[data-testid="stage-pane"] [data-session]');
  await until(async () => ((await column.getAttribute("data-session")) ?? "") !== "");
  return { task, sessionId: await column.getAttribute("data-session") };
}

async function runningScopeSessions(page, taskId) {
  const sessions = await invoke(page, "list_pty_sessions");
  return sessions
    .filter((session) => session.taskId === taskId && session.status === "running" && session.stage === "scope")
    .map((s) => s.sessionId);
}

/** The pane shows the agent's session running, live output in its terminal, and nothing to start. */
async function showsTheLiveAgent(page, task, sessionId) {
  const content = await openTaskPage(page, task);
  const column = content.locator('[data-testid="stage-pane"] [data-session]');
  await until(async () => (await column.getAttribute("data-session")) === sessionId);
  assert.equal(await column.getAttribute("data-status"), "running");
  await content.getByTestId("terminal-fold-bar").getByText("Scoping...").waitFor();
  assert.equal(
    await content.getByRole("button", { name: /^(Start Scope|Start Scoping|Resume Scoping)$/ }).count(),
    0,
    "no Start while the agent runs",
  );
  assert.equal(await content.getByTestId("terminal-idle").count(), 0, "the terminal is not shown idle");
  // What the agent printed before this page bound is replayed, and output printed after reaches it live.
  await terminalShows(content, `${task.id}-agent-started`);
  await terminalShows(content, "live-tick-");
  assert.deepEqual(await runningScopeSessions(page, task.id), [sessionId], "one agent runs for the stage");
}

/** Every box lies inside the viewport's width, and its text is not cut. */
async function wholeWithin(page, locator, what) {
  const width = page.viewportSize().width;
  for (const element of await locator.all()) {
    if (!(await element.isVisible())) continue;
    const box = await element.boundingBox();
    const label = (await element.textContent())?.trim();
    assert.ok(
      box && box.x >= 0 && box.x + box.width <= width + 0.5,
      `${what} "${label}" lies inside ${width} px: ${JSON.stringify(box)}`,
    );
    const cut = await element.evaluate((node) => node.scrollWidth > node.clientWidth + 1);
    assert.ok(!cut, `${what} "${label}" shows its whole text at ${width} px`);
  }
}

export const liveSessionTests = [
  {
    name: "a reload while the scope agent runs binds the page to that agent's live terminal, with no second start offered",
    async run({ context, backend, world }) {
      const { page, problems } = await openMainView(context, backend);
      const { task, sessionId } = await startedFromItsCard(page, world, "Reload while it runs");
      await page.reload();
      await page.getByTestId("workspace-frame").waitFor();
      await showsTheLiveAgent(page, task, sessionId);
      return problems;
    },
  },
  {
    name: "a task opened from a second page while its agent runs shows that agent's terminal and no Start",
    async run({ context, backend, world }) {
      const first = await openMainView(context, backend);
      const { task, sessionId } = await startedFromItsCard(first.page, world, "Opened elsewhere");
      const second = await openMainView(context, backend);
      await showsTheLiveAgent(second.page, task, sessionId);
      return [...first.problems, ...second.problems];
    },
  },
  {
    name: "a task tab closed while its agent runs lets go of its terminal, and opened again shows the agent's output from its start and live output after",
    async run({ context, backend, world }) {
      const { page, problems } = await openMainView(context, backend);
      const { task, sessionId } = await startedFromItsCard(page, world, "Closed while it runs");
      await page.getByRole("button", { name: "Close Closed while it runs", exact: true }).click();
      await page.locator(`[data-testid="task-tab-content"][data-task-id="${task.id}"]`).waitFor({ state: "detached" });
      const kept = await page.evaluate((id) => window.__korvane_terminal_pool_v1__.has(id), task.id);
      assert.equal(kept, false, "no terminal widget is kept for the closed tab");
      await showsTheLiveAgent(page, task, sessionId);
      return problems;
    },
  },
  {
    name: "at 1024×640 and 1280×800 the task header keeps its title and whole actions, and the request-changes dialog shows its field and buttons",
    async run({ context, backend, world }) {
      const { page, problems } = await openMainView(context, backend);
      const title = "A task title long enough that a narrow header must shorten it rather than lose it";
      const task = await invoke(page, "create_task", { title });
      scriptAgent(world, task.id, scopeSteps("layout-scope-agent"));
      const content = await openTaskPage(page, task);
      const notice = content.getByRole("region", { name: "Your move" });
      const checkSizes = async (moment) => {
        for (const size of [
          { width: 1024, height: 640 },
          { width: 1280, height: 800 },
        ]) {
          await page.setViewportSize(size);
          const shownTitle = content.getByTestId("stage-nav").locator(`[title="${title}"]`);
          const box = await shownTitle.boundingBox();
          assert.ok(
            box && box.width >= 40,
            `${moment}: the title is shown at ${size.width} px: ${JSON.stringify(box)}`,
          );
          await wholeWithin(
            page,
            content.getByTestId("stage-nav").getByRole("button"),
            `${moment}: the header's button`,
          );
          await wholeWithin(page, notice.getByRole("button"), `${moment}: the approval's button`);
        }
      };
      // Before the start the header holds the primary action; while approval is asked, the action bar does.
      await content.getByRole("button", { name: "Start Scoping" }).waitFor();
      await checkSizes("before the start");
      await content.getByRole("button", { name: "Start Scoping" }).click();
      await notice.getByRole("button", { name: "Approve Scope" }).waitFor();
      await checkSizes("approval asked");
      await page.setViewportSize({ width: 1024, height: 640 });
      await notice.getByRole("button", { name: "Request Changes" }).click();
      const dialog = page.getByRole("dialog", { name: "Request changes" });
      await dialog.waitFor();
      const frame = await dialog.boundingBox();
      for (const part of [
        dialog.getByLabel("Feedback for the agent"),
        dialog.getByRole("button", { name: "Cancel" }),
        dialog.getByRole("button", { name: "Send feedback" }),
      ]) {
        const box = await part.boundingBox();
        assert.ok(
          box && frame && box.y >= frame.y && box.y + box.height <= frame.y + frame.height + 0.5,
          `the dialog shows ${await part.evaluate((n) => n.outerHTML.slice(0, 60))} whole: ${JSON.stringify({ box, frame })}`,
        );
      }
      assert.ok(
        await dialog.evaluate((node) => node.scrollHeight <= node.clientHeight + 1),
        "the dialog does not scroll",
      );
      await page.setViewportSize({ width: 1280, height: 800 });
      return problems;
    },
  },
];

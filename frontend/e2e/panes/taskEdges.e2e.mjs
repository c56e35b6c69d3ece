// A task at the road's edges against the real back end: cancelled while its scope waits for the
// builder's approval, then re-opened. The cancel keeps the worktree's uncommitted work on the task
// branch and says so; the open page drops its approval the moment the status changes, and the
// back end refuses the command a stale button would send; Re-open says where it takes the branch
// from and restores the workspace. Text typed while the page is busy and sent at once arrives
// whole, in the new-task dialog and in the re-open instructions. A task cancelled while a phase
// waits for approval calls that phase approved nowhere on its page.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, openTaskPage, scopeSteps, scriptAgent, screenshot, terminalShows, until } from "../road.e2e.mjs";
import { phaseSteps } from "./implementation.e2e.mjs";

/** What git answers in the world's repository, trimmed. */
export const gitOut = (world, ...args) =>
  execFileSync("git", args, { cwd: world.repo, env: { ...process.env, ...world.env }, encoding: "utf8" }).trim();

/**
 * Keeps the page's main thread busy in long slices, as a loaded machine does, until the returned
 * stop is called: keys typed meanwhile queue up behind the work instead of rendering one by one.
 */
export async function busyPage(page) {
  await page.evaluate(() => {
    window.__busy = setInterval(() => {
      const end = performance.now() + 60;
      while (performance.now() < end);
    }, 0);
  });
  return () => page.evaluate(() => clearInterval(window.__busy));
}

/**
 * The task's row in the named sidebar section, unfolded. Waits for the row to stand there: right
 * after a cancel the sidebar may still show the task where it was, with that status's menu.
 */
async function taskRow(page, taskId, section) {
  const region = page.getByTestId("sidebar").getByRole("region", { name: section });
  const row = region.locator(`[data-task-id="${taskId}"]`).first();
  await until(async () => {
    const expand = region.getByRole("button", { name: `Expand ${section}` });
    if (await expand.count()) await expand.click().catch(() => {});
    return (await row.count()) > 0;
  });
  await row.waitFor();
  return row;
}

/** Right-clicks the row and chooses the item. */
async function openRowMenu(page, row, item) {
  await row.click({ button: "right" });
  await page.getByRole("menu").getByRole("menuitem", { name: item }).click();
}

/**
 * Scrolls the sidebar until the row is out of view, then right-clicks it: the click first scrolls
 * the row back into view, as a wheel turned just before a right click does, and the event of that
 * scroll comes a frame after the menu has opened. The menu must still be open two frames later.
 * The window is made short so that the sidebar has something to scroll; the menu is closed again.
 */
async function menuOpenedJustAfterAScrollStaysOpen(page, row) {
  const viewport = page.viewportSize();
  await page.setViewportSize({ width: viewport.width, height: 360 });
  const twoFrames = () =>
    page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  // Until the sidebar can scroll (its rows laid out in the shorter window) and the row is out of view.
  await until(() =>
    row.evaluate((element) => {
      let box = element.parentElement;
      while (
        box &&
        !(["auto", "scroll"].includes(getComputedStyle(box).overflowY) && box.scrollHeight > box.clientHeight)
      )
        box = box.parentElement;
      if (!box) return false;
      // The row away from the sidebar's view: the far end from where it stands.
      const place = element.getBoundingClientRect();
      const view = box.getBoundingClientRect();
      box.scrollTop = place.top - view.top > box.clientHeight / 2 ? 0 : box.scrollHeight;
      const now = element.getBoundingClientRect();
      return now.bottom <= view.top || now.top >= view.bottom;
    }),
  );
  await twoFrames();
  await row.click({ button: "right", position: { x: 8, y: 8 } });
  await twoFrames();
  assert.equal(await page.getByRole("menu").count(), 1, "the menu opened by a click that scrolled is still open");
  await page.keyboard.press("Escape");
  await page.getByRole("menu").waitFor({ state: "detached" });
  await page.setViewportSize(viewport);
}

export async function runningSessions(page, taskId) {
  return (await invoke(page, "list_pty_sessions")).filter(
    (session) => session.taskId === taskId && session.status === "running",
  );
}

/** Stops the task's agents, each poll aborting whatever runs, so one that started late is stopped too. */
export async function stopTaskSessions(page, taskId) {
  await until(async () => {
    const running = await runningSessions(page, taskId);
    for (const session of running) await invoke(page, "abort_stage", { sessionId: session.sessionId });
    return running.length === 0;
  });
}

export const tests = [
  {
    name: "task edges: a cancel with the scope's approval armed keeps the work, drops the approval from the page, and Re-open restores it from the kept branch",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const task = await invoke(page, "create_task", { title: "Keep my half-done work" });
      const branch = `feature/${task.id}`;
      scriptAgent(world, task.id, scopeSteps("edges-scope-agent"));
      const content = await openTaskPage(page, task);
      await content.getByRole("button", { name: "Start Scoping" }).click();
      await terminalShows(content, "edges-scope-agent");
      const approve = content.getByRole("region", { name: "Your move" }).getByRole("button", { name: "Approve Scope" });
      await approve.waitFor();
      const { worktreePath } = await invoke(page, "read_task", { id: task.id });
      assert.ok(worktreePath, "the scope runs in the task's worktree");
      writeFileSync(join(worktreePath, "half-done.txt"), "work nobody committed\n");

      // The dialog says what goes and what stays before anything is done.
      await openRowMenu(page, await taskRow(page, task.id, "Needs you"), "Cancel task");
      const cancel = page.getByRole("dialog", { name: "Cancel task" });
      const effects = await cancel.getByTestId("cancel-effects").textContent();
      assert.match(
        effects,
        new RegExp(`worktree is removed.*committed to its branch ${branch}.*branch stays on this machine`),
      );
      await screenshot(page, screenshots, "cancel-dialog");
      await checkAccessibility("the cancel dialog");
      await cancel.getByRole("radio", { name: "Mistake" }).click();
      await cancel.getByRole("button", { name: "Confirm cancel" }).click();
      await cancel.waitFor({ state: "detached" });

      // The open page follows the status: the armed approval is gone without a reload.
      await approve.waitFor({ state: "detached" });
      await content.locator('[data-testid="stage-pane"][data-read-only="true"]').waitFor();
      // The page itself says so, with the reason given and the way back.
      // The banner comes with the list's status; the reason with the task's record, read after it.
      const cancelled = content.getByTestId("cancelled-banner");
      await cancelled.getByText("This task was cancelled: mistake.", { exact: true }).waitFor();
      assert.match(await cancelled.innerText(), /^Cancelled\s+This task was cancelled: mistake\./);
      await cancelled.getByRole("button", { name: "Re-open task" }).waitFor();
      await page.screenshot({ path: join(screenshots, "task-edges-cancelled.png") });
      // A button that was still on screen would send this; the back end refuses it and makes nothing again.
      await assert.rejects(invoke(page, "approve_scope", { id: task.id }), /ERR_TASK_CLOSED:Task .* is cancelled/);
      assert.equal(existsSync(worktreePath), false, "the worktree is gone and was not made again");
      assert.equal(
        gitOut(world, "show", `${branch}:half-done.txt`),
        "work nobody committed",
        "the uncommitted work is on the kept branch",
      );
      assert.equal((await invoke(page, "read_task", { id: task.id })).status, "cancelled");

      // A right click right after the sidebar scrolled (as it does to bring the row under the
      // pointer) opens a menu that stays open: the scroll's event comes a frame later.
      await menuOpenedJustAfterAScrollStaysOpen(page, await taskRow(page, task.id, "Archive"));

      // Re-open: origin never had the branch, the dialog says it comes from this machine.
      await openRowMenu(page, await taskRow(page, task.id, "Archive"), "Re-open task");
      const reopen = page.getByRole("dialog", { name: "Re-open task" });
      await reopen
        .getByText(
          `korvane will restore this task's workspace from its branch ${branch}, kept on this machine, and send it back to the build stage.`,
        )
        .waitFor();
      await checkAccessibility("the re-open dialog");
      const instructions = "Finish the half-done file, then add a test for it.";
      await reopen.getByLabel("New instructions (optional)").click();
      const stop = await busyPage(page);
      await page.keyboard.type(instructions);
      await reopen.getByRole("button", { name: "Re-open", exact: true }).click();
      await stop();
      await reopen.waitFor({ state: "detached" });
      const reopened = await invoke(page, "read_task", { id: task.id });
      assert.deepEqual([reopened.status, reopened.stage], ["active", "implementation"]);
      assert.equal(
        reopened.events.findLast((event) => event.type === "task_reopened")?.instructions,
        instructions,
        "every typed key arrived",
      );
      await until(async () => {
        const { worktreePath: restored } = await invoke(page, "read_task", { id: task.id });
        return typeof restored === "string" && existsSync(join(restored, "half-done.txt"));
      });
      const { worktreePath: restored } = await invoke(page, "read_task", { id: task.id });
      assert.equal(readFileSync(join(restored, "half-done.txt"), "utf8"), "work nobody committed\n");
      await stopTaskSessions(page, task.id);
      return problems;
    },
  },
  {
    name: "task edges: a task cancelled while a phase awaits approval calls no phase approved, and its page says Cancelled with Re-open",
    async run({ context, backend, world, screenshots }) {
      const { page, problems } = await openMainView(context, backend);
      const task = await invoke(page, "create_task", { title: "Leave the phase waiting" });
      // The scope holds until the phase's edit is in the fresh worktree: a change after an armed
      // gate is drift the back end would reconcile.
      const editPlaced = join(world.root, `${task.id}-edit-placed`);
      const scope = scopeSteps("edges-phase-scope-agent");
      scope.splice(1, 0, { waitForFile: editPlaced });
      scriptAgent(world, task.id, scope);
      const content = await openTaskPage(page, task);
      await content.getByRole("button", { name: "Start Scoping" }).click();
      await terminalShows(content, "edges-phase-scope-agent");
      const { worktreePath } = await invoke(page, "read_task", { id: task.id });
      mkdirSync(join(worktreePath, "src"), { recursive: true });
      writeFileSync(join(worktreePath, "src", "greeting.txt"), "Hello, builder!\n");
      writeFileSync(editPlaced, "");
      const approveScope = content
        .getByRole("region", { name: "Your move" })
        .getByRole("button", { name: "Approve Scope" });
      scriptAgent(world, task.id, phaseSteps(1, "Greeting text", "src/greeting.txt", { passed: 2, failed: 0 }));
      await approveScope.click();
      const pane = content.locator('[data-testid="stage-pane"][data-stage="implementation"]');
      await pane
        .getByTestId("phase-approval-bar")
        .getByText("Phase 1: Greeting text is ready for your review")
        .waitFor();
      const manual = pane.getByRole("complementary", { name: "Manual tests" });
      await manual.getByText("0 of 2 checked").waitFor();

      await openRowMenu(page, await taskRow(page, task.id, "Needs you"), "Cancel task");
      const cancel = page.getByRole("dialog", { name: "Cancel task" });
      await cancel.getByRole("radio", { name: "Not needed" }).click();
      await cancel.getByRole("button", { name: "Confirm cancel" }).click();
      await cancel.waitFor({ state: "detached" });

      const cancelled = content.getByTestId("cancelled-banner");
      await cancelled.getByText("This task was cancelled: not needed.", { exact: true }).waitFor();
      await cancelled.getByRole("button", { name: "Re-open task" }).waitFor();
      await pane.getByTestId("phase-approval-bar").waitFor({ state: "detached" });
      // The read-only list stands where the approval was; nobody approved its phase.
      await manual.getByText("0 of 2 archived").waitFor();
      await manual.getByText("Phase 1: Greeting text").waitFor();
      await screenshot(page, screenshots, "task-edges-cancelled-phase");
      assert.equal(await content.getByText(/Approved/).count(), 0, "no phase of the cancelled page reads approved");
      await stopTaskSessions(page, task.id);
      return problems;
    },
  },
  {
    name: "task edges: a task description typed on a busy page and created at once arrives whole",
    async run({ context, backend }) {
      const { page, problems } = await openMainView(context, backend);
      await page.getByTestId("sidebar").getByRole("button", { name: "New task", exact: true }).click();
      const dialog = page.getByRole("dialog", { name: "Create task" });
      const text = dialog.getByRole("textbox", { name: "What do you want to build?" });
      await text.waitFor();
      await until(async () => await text.evaluate((field) => field === document.activeElement));
      const typed = "Typed fast on a busy page. Every last key of this description must reach the task.";
      const stop = await busyPage(page);
      await page.keyboard.type(typed);
      await page.keyboard.press("Control+Enter");
      await stop();
      await dialog.waitFor({ state: "detached" });
      let created = null;
      await until(async () => {
        created =
          (await invoke(page, "list_tasks")).find((entry) => entry.title.startsWith("Typed fast on a busy page")) ??
          null;
        return created !== null;
      });
      const record = await invoke(page, "read_task", { id: created.id });
      assert.match(record.body ?? "", /Every last key of this description must reach the task\./);
      // The dialog starts the scope agent after the task is listed: stopped only once it runs,
      // it is not left behind by a stop that came first.
      await until(async () => (await runningSessions(page, created.id)).length > 0);
      await stopTaskSessions(page, created.id);
      return problems;
    },
  },
];

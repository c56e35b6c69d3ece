// Text typed fast on a busy page and sent at once, in the new-task, change-request, capture and
// settings fields, against the real back end: the keys go out at 5 ms apart right after the click that opened
// the field, and the send follows the last key at once. What the back end received is the whole
// text. A toast raised while Settings is open stands above it.
import assert from "node:assert/strict";
import { invoke } from "../browser.mjs";
import { openMainView, openTaskPage, scopeSteps, scriptAgent, screenshot, terminalShows, until } from "../road.e2e.mjs";
import { busyPage, runningSessions, stopTaskSessions } from "./taskEdges.e2e.mjs";

const KEY_MS = 5;

const PIXEL = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
  "base64",
);

/**
 * Presses `open` on a page kept busy, types the text at KEY_MS a key into whatever has the focus
 * the moment the press is done, and presses `send` right after the last key. A busy page handles
 * keys ahead of its timers: a field focused on a timer misses the first keys.
 */
async function typeFast(page, open, text, send) {
  const stop = await busyPage(page);
  try {
    await open();
    await page.keyboard.type(text, { delay: KEY_MS });
    await send();
  } finally {
    await stop();
  }
}

/** The feedback of the task's change requests, oldest first. */
async function changeRequests(page, taskId) {
  const task = await invoke(page, "read_task", { id: taskId });
  return (task.events ?? []).filter((event) => event.type === "changes_requested").map((event) => event.feedback);
}

/** True when the element on top at the middle of the locator's box is the locator's own. */
const onTop = (locator) =>
  locator.evaluate((element) => {
    const box = element.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return hit !== null && element.contains(hit);
  });

/** A task whose scope agent waits on the builder, its page open. */
async function taskAwaitingScope(page, world, title, line) {
  const task = await invoke(page, "create_task", { title });
  scriptAgent(world, task.id, scopeSteps(line));
  const content = await openTaskPage(page, task);
  const scope = content.locator('[data-testid="stage-pane"][data-stage="scope"]');
  await scope.getByRole("button", { name: "Start Scoping" }).click();
  await terminalShows(content, line);
  const approve = scope.getByRole("region", { name: "Your move" }).getByRole("button", { name: "Approve Scope" });
  await approve.waitFor();
  return { task, content, scope, approve };
}

export const tests = [
  {
    name: "fast typing: a new task's description typed right after New task and created at once arrives whole, none of it in the terminal",
    async run({ context, backend, world }) {
      const { page, problems } = await openMainView(context, backend);
      const typed = "Typed at five milliseconds a key on a busy page, right after the dialog opened; every key counts.";
      const dialog = page.getByRole("dialog", { name: "Create task" });
      await typeFast(
        page,
        () => page.getByTestId("sidebar").getByRole("button", { name: "New task", exact: true }).click(),
        typed,
        () => dialog.getByRole("button", { name: "Create", exact: true }).click(),
      );
      await dialog.waitFor({ state: "detached" });
      let created = null;
      await until(async () => {
        created = (await invoke(page, "list_tasks")).find((entry) => entry.title.startsWith("Typed at five")) ?? null;
        return created !== null;
      });
      const record = await invoke(page, "read_task", { id: created.id });
      assert.equal((record.body ?? "").includes(typed), true, `the task holds the whole text: ${record.body}`);
      const content = page.locator(`[data-testid="task-tab-content"][data-task-id="${created.id}"]`);
      await terminalShows(content, world.agent.line);
      const rows = await content.locator('[data-testid="stage-terminal"] .xterm-rows').innerText();
      assert.equal(rows.includes("every key counts"), false, "no typed key reached the agent's terminal");
      await until(async () => (await runningSessions(page, created.id)).length > 0);
      await stopTaskSessions(page, created.id);
      return problems;
    },
  },
  {
    name: "fast typing: a scope's change request, typed right after its button and sent at once, arrives whole",
    async run({ context, backend, world }) {
      const { page, problems } = await openMainView(context, backend);
      const { task, scope } = await taskAwaitingScope(page, world, "Typing into change requests", "typing-scope-agent");
      const stageFeedback = "Name the greeting's file after the program, and say so in the scope's first section.";
      const dialog = page.getByRole("dialog", { name: "Request changes" });
      await typeFast(
        page,
        () => scope.getByRole("button", { name: "Request Changes" }).click(),
        stageFeedback,
        () => dialog.getByRole("button", { name: "Send feedback" }).click(),
      );
      await dialog.waitFor({ state: "detached" });
      await until(async () => (await changeRequests(page, task.id)).length === 1);
      assert.deepEqual(await changeRequests(page, task.id), [stageFeedback]);
      await stopTaskSessions(page, task.id);
      return problems;
    },
  },
  {
    name: "fast typing: a captured idea and a GitHub handle typed fast and saved at once arrive whole; the toast stands above Settings",
    async run({ context, backend, screenshots }) {
      // The handle's avatar picture is answered in the browser, so the page reaches no network.
      await context.route("https://github.com/**", (route) =>
        route.fulfill({ status: 200, contentType: "image/png", body: PIXEL }),
      );
      const { page, problems } = await openMainView(context, backend);
      await page.getByTestId("sidebar").getByRole("button", { name: "Open Backlog", exact: true }).click();
      const view = page.getByTestId("backlog-view");
      const capture = page.getByRole("dialog", { name: "Capture an idea" });
      const idea = "Keep drafts of every dialog when the window closes, typed fast and saved at once.";
      await typeFast(
        page,
        () => view.getByRole("button", { name: "Capture idea", exact: true }).click(),
        idea,
        () => capture.getByRole("button", { name: "Save", exact: true }).click(),
      );
      await capture.waitFor({ state: "detached" });
      await until(async () => (await invoke(page, "list_backlog_items")).some((item) => item.rawText === idea));

      await page.keyboard.press("Control+Comma");
      const overlay = page.getByRole("dialog", { name: "Settings" });
      await overlay.waitFor();
      const handle = overlay.getByRole("textbox", { name: "GitHub handle" });
      await handle.fill("");
      await typeFast(
        page,
        () => handle.click(),
        "fast-typing-tester-with-a-long-name",
        () => overlay.getByRole("button", { name: "Save", exact: true }).click(),
      );
      const toast = page.getByText("GitHub handle saved", { exact: true }).first();
      await toast.waitFor();
      assert.equal(await onTop(toast), true, "the toast is seen above the Settings overlay");
      await screenshot(page, screenshots, "typing-toast-over-settings");
      assert.equal((await invoke(page, "resolve_github_identity")).handle, "fast-typing-tester-with-a-long-name");
      await page.keyboard.press("Escape");
      await overlay.waitFor({ state: "detached" });
      await context.unroute("https://github.com/**");
      return problems;
    },
  },
];

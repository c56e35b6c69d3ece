// The builder's road through the real app against the real back end: the project
// opens on its main view, a task opens on its page, its scope agent (the stand-in
// CLI) writes the scope through korvane's MCP tools, and the stage is approved by
// hand and by the task's gate policy. Screenshots of the main views are kept.
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke, openAppPage } from "./browser.mjs";

const SCOPE = [
  "## What We're Building",
  "A greeting for the command line.",
  "",
  "## Expected Outcome",
  "- the program greets by name",
  "",
  "## Out of Scope",
  "Translations.",
  "",
  "## Phase Outcomes",
  "- **Phase 1: Greeting text**: the greeting's words exist",
  "",
  "## Implementation Phases",
  "",
  "### Phase 1: Greeting text",
  "**Scope:** the greeting's words in src/greeting.txt",
  "",
].join("\n");

/** What the scope agent of a task does: says its line, writes the full scope, hands off, then waits. */
export function scopeSteps(line) {
  const call = (name, args) => ({ toolCall: { name, arguments: { task_id: "{task_id}", ...args } } });
  return [
    { print: `${line}\r\n` },
    call("korvane_get_stage_context", {}),
    call("korvane_update_scope", { revision: 1, total_phases: 1, change_summary: "full scope", content: SCOPE }),
    call("korvane_set_workflow", {
      tier: "standard",
      template: "backend-feature",
      rationale: "One small file; no design or architecture needed.",
      stages: ["scope", "implementation", "review", "release"],
    }),
    call("korvane_request_review", { summary: "Scope ready" }),
    { waitForever: true },
  ];
}

/** Gives the task's next agent its own script (played once by fake-claude, for that task id only). */
export function scriptAgent(world, taskId, steps) {
  writeFileSync(join(world.agent.scripts, `${taskId}.json`), JSON.stringify({ steps }));
}

/** The tool results the stand-in recorded, once it has made `count` calls. */
async function toolResults(world, count) {
  for (;;) {
    if (existsSync(world.agent.record)) {
      const record = JSON.parse(readFileSync(world.agent.record, "utf8"));
      if ((record.toolResults ?? []).length >= count) return record.toolResults;
    }
    await new Promise((done) => setTimeout(done, 50));
  }
}

/** The text of the first task that the onboarding walk writes. */
export const FIRST_TASK_TEXT = "Greet the builder by name on the command line";

/** The scope agent sessions of a task that still run. */
async function runningScopeSessions(page, taskId) {
  const sessions = await invoke(page, "list_pty_sessions");
  return sessions.filter(
    (session) => session.taskId === taskId && session.stage === "scope" && session.status === "running",
  );
}

/**
 * The onboarding as a builder walks it, one step per view before the main one: the setting-up
 * view (its readiness gate passes on its own with the stand-in CLI; the background runs are let
 * finish first, so no set-up result dialog opens later over a test), then the first-task view
 * with a task written in the builder's words.
 */
const STEP_ON = {
  async "view-setting-up"(page, opened) {
    const view = page.getByTestId("view-setting-up");
    await view.getByRole("list", { name: "Setup steps" }).waitFor();
    for (const step of ["profile", "design"])
      await view
        .locator(`[data-step="${step}"][data-state="completed"], [data-step="${step}"][data-state="failed"]`)
        .waitFor();
    const proceed = view.getByRole("button", { name: /^(Continue to korvane|Continue anyway)$/ });
    await until(async () => (await proceed.count()) === 1 && (await proceed.isEnabled()));
    await opened.checkAccessibility("the setting-up view");
    await proceed.click();
    await view.waitFor({ state: "detached" });
  },
  async "view-first-task"(page, opened) {
    const view = page.getByTestId("view-first-task");
    // The first view past set-up asks for the tool consent that was never given; the walk allows it.
    const consent = await invoke(page, "get_mcp_consent_status");
    if (consent.status === "not-asked" && consent.claudeCodeDetected === true && consent.settingsWritable === true) {
      const dialog = page.getByRole("dialog", { name: "Allow korvane to run its own tools" });
      await dialog.getByRole("button", { name: "Allow", exact: true }).click();
      await dialog.waitFor({ state: "detached" });
    }
    await view.getByRole("tab", { name: /Write your own/ }).click();
    const text = view.getByRole("textbox", { name: "Describe your task" });
    await text.fill(FIRST_TASK_TEXT);
    await opened.checkAccessibility("the first-task view");
    await view.getByRole("button", { name: "Start my task" }).click();
    await view.waitFor({ state: "detached" });
    // The first task opens in its tab with its scope agent starting; the agent is stopped so
    // it holds no agent slot for the rest of the run, and the page is left for a fresh one.
    const content = page.locator('[data-testid="task-tab-content"]');
    await content.waitFor();
    const taskId = await content.getAttribute("data-task-id");
    await until(async () => (await runningScopeSessions(page, taskId)).length > 0);
    for (const session of await runningScopeSessions(page, taskId))
      await invoke(page, "abort_stage", { sessionId: session.sessionId });
    await until(async () => (await runningScopeSessions(page, taskId)).length === 0);
    return "reopen";
  },
};

/**
 * The app opened on its main view, going through the views before it as the builder would: the
 * world's fresh repository is onboarded by the first page that opens it; later pages open the
 * project straight on its main view. The page returned shows the main view with no tab open.
 */
export async function openMainView(context, backend) {
  let opened = await openAppPage(context, backend);
  const earlier = [];
  for (;;) {
    const { page } = opened;
    const settled = page.locator('[data-testid^="view-"]:not([data-testid="view-loading"])');
    await settled.waitFor({ state: "attached" });
    const view = await settled.getAttribute("data-testid");
    if (view === "view-main") break;
    assert.ok(view in STEP_ON, `the app settled on ${view}`);
    if ((await STEP_ON[view](page, opened)) !== "reopen") continue;
    earlier.push(...opened.problems);
    await page.close();
    opened = await openAppPage(context, backend);
  }
  opened.problems.unshift(...earlier);
  await opened.page.getByTestId("workspace-frame").waitFor();
  return opened;
}

/**
 * The task's sidebar row, shown. A task not started yet is listed under Idle, which starts folded;
 * a new task may reach the sidebar after the look, so the row or the fold is waited for before
 * the fold is opened.
 */
export async function shownTaskRow(page, task) {
  const sidebar = page.getByTestId("sidebar");
  const expand = sidebar.getByRole("region", { name: "Idle" }).getByRole("button", { name: "Expand Idle" });
  const row = sidebar.locator(`[data-task-id="${task.id}"]`).first();
  await row.or(expand).first().waitFor();
  if (!(await row.isVisible()) && (await expand.count())) await expand.click();
  await row.waitFor();
  return row;
}

/** The task's page, opened from its sidebar row. */
export async function openTaskPage(page, task) {
  const row = await shownTaskRow(page, task);
  await row.click();
  const content = page.locator(`[data-testid="task-tab-content"][data-task-id="${task.id}"]`);
  await content.getByTestId("stage-nav").waitFor();
  return content;
}

/**
 * Waits until the stage terminal has shown the text: in its rows as the terminal widget renders
 * them, or, when later output has already scrolled it out of sight, in its scrollback. The limit
 * is a safety net for an agent that never speaks, not a timing check: on a loaded machine the
 * stand-in agent's start alone can take tens of seconds.
 */
export async function terminalShows(content, text, timeout = 90_000) {
  const rows = content.locator('[data-testid="stage-terminal"] .xterm-rows').filter({ hasText: text });
  const deadline = Date.now() + timeout;
  for (;;) {
    if ((await rows.count()) > 0 || (await scrollbackShows(content, rows, text))) return;
    if (Date.now() > deadline) {
      const held = (await bufferHolds(content, text)) ? "though its buffer holds it" : "nor does its buffer hold it";
      throw new Error(`the stage terminal never showed "${text}" (${held}); ${await whatThePageShows(content)}`);
    }
    await new Promise((done) => setTimeout(done, 100));
  }
}

/** Whether the attached terminal's buffer, scrollback included, holds the text: it tells a drawing fault from lost output. */
export async function bufferHolds(content, text) {
  return content
    .page()
    .evaluate((wanted) => {
      const pool = window.__korvane_terminal_pool_v1__;
      const buffer = pool?.entries?.get(pool.attachedPane)?.terminal.buffer.active;
      for (let y = 0; y < (buffer?.length ?? 0); y++)
        if ((buffer.getLine(y)?.translateToString(true) ?? "").includes(wanted)) return true;
      return false;
    }, text)
    .catch(() => false);
}

/** What a failed wait on the terminal leaves to go on: the terminal, its last rows and the page's toasts. */
async function whatThePageShows(content) {
  const terminals = await content.locator('[data-testid="stage-terminal"]').count();
  const toasts = await content
    .page()
    .locator("[aria-live] li")
    .allInnerTexts()
    .catch(() => []);
  const said = toasts.map((toast) => toast.replaceAll("\n", " ").trim()).filter(Boolean);
  const rows = await content
    .locator('[data-testid="stage-terminal"] .xterm-rows > div')
    .allInnerTexts()
    .catch(() => []);
  const lastRows = rows
    .map((row) => row.trim())
    .filter(Boolean)
    .slice(-3);
  return (
    `${terminals} stage terminal(s) in the tab, last rows: ${lastRows.length > 0 ? lastRows.join(" / ") : "none"}; ` +
    `toasts: ${said.length > 0 ? said.join(" | ") : "none"}`
  );
}

/**
 * Brings the buffer line that holds the text (a line the widget wrapped over rows read whole) to
 * the top of the visible stage terminal, reads its rows once the widget has drawn them, then
 * scrolls back to the end, where the widget follows new output again. The widget draws a share of
 * its rows per frame, and on a busy machine a scrolled screen can take seconds to be drawn: the
 * rows are read once they show the viewport's lines (or, should a glyph never read back as its
 * cell does, as they stand after a while).
 */
async function scrollbackShows(content, rows, text) {
  const page = content.page();
  const scrolled = await page.evaluate((wanted) => {
    const pool = window.__korvane_terminal_pool_v1__;
    const terminal = pool?.entries?.get(pool.attachedPane)?.terminal;
    const buffer = terminal?.buffer.active;
    for (let y = 0; y < (buffer?.length ?? 0); y++) {
      if (buffer.getLine(y)?.isWrapped) continue;
      let line = "";
      for (let row = y; row === y || (row < buffer.length && buffer.getLine(row)?.isWrapped); row++)
        line += buffer.getLine(row)?.translateToString(!buffer.getLine(row + 1)?.isWrapped) ?? "";
      const at = line.indexOf(wanted);
      if (at < 0) continue;
      // A row of a wrapped line holds the terminal's width of it: the row the text starts in.
      terminal.scrollToLine(y + Math.floor(at / terminal.cols));
      return true;
    }
    return false;
  }, text);
  if (!scrolled) return false;
  await page.waitForFunction(viewportPainted, null, { timeout: 20_000, polling: 50 }).catch(() => {});
  const found = (await rows.count()) > 0;
  await page.evaluate(() => {
    const pool = window.__korvane_terminal_pool_v1__;
    pool?.entries?.get(pool.attachedPane)?.terminal.scrollToBottom();
  });
  return found;
}

/**
 * Whether the attached terminal's rendered rows show the lines its viewport is at, every one of
 * them: the widget draws a share of its rows per frame. Runs in the page.
 */
function viewportPainted() {
  const pool = window.__korvane_terminal_pool_v1__;
  const entry = pool?.entries?.get(pool.attachedPane);
  if (!entry) return true;
  const buffer = entry.terminal.buffer.active;
  const rows = entry.terminal.element?.querySelectorAll(".xterm-rows > div") ?? [];
  for (let row = 0; row < rows.length; row++) {
    const line = buffer.getLine(buffer.viewportY + row)?.translateToString(true) ?? "";
    if (rows[row].textContent.replaceAll("\u00a0", " ").trimEnd() !== line.trimEnd()) return false;
  }
  return true;
}

export async function stageOf(page, taskId) {
  const task = await invoke(page, "read_task", { id: taskId });
  return { stage: task.stage, status: task.stages?.[task.stage]?.status ?? null, task };
}

export async function until(check) {
  while (!(await check())) await new Promise((done) => setTimeout(done, 50));
}

export async function screenshot(page, screenshots, name) {
  const file = join(screenshots, `${name}.png`);
  await page.screenshot({ path: file });
  console.log(`screenshot: ${file}`);
}

export const roadTests = [
  {
    name: "the app opens the project on its main view with the sidebar and the welcome state",
    async run({ context, backend, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      await page.getByTestId("sidebar").waitFor();
      await page.getByTestId("welcome-state").getByText("Select a task to get started").waitFor();
      await screenshot(page, screenshots, "welcome");
      await checkAccessibility("the welcome state");
      const sidebar = page.getByTestId("sidebar");
      assert.equal(
        await sidebar.getByRole("region", { name: "Chats" }).count(),
        1,
        "the sidebar has its Chats section",
      );
      assert.equal(
        await sidebar.getByRole("button", { name: "Start a new chat" }).count(),
        1,
        `the Chats section offers "Start a new chat"`,
      );
      assert.equal(
        await sidebar.getByRole("button", { name: "Open reviews" }).count(),
        1,
        "the sidebar opens the Reviews view",
      );
      // The status bar claims a sync state only once the back end has one. A project set up in
      // this page has no sync running until it is next opened: no state and no menu then.
      const segment = page.locator("[data-sync-state]");
      const running = await invoke(page, "get_sync_status").then(
        () => true,
        (error) => (/Sync is not running for this project/.test(error.message) ? false : Promise.reject(error)),
      );
      if (running) {
        await until(async () => (await segment.getAttribute("data-sync-state")) !== "unknown");
      } else {
        assert.equal(await segment.getAttribute("data-sync-state"), "unknown");
        assert.equal(await segment.getAttribute("title"), "The sync status of `main` is not known yet.");
        assert.equal(
          await page.getByRole("button", { name: "main" }).count(),
          0,
          "the unknown segment is not a button",
        );
      }
      return problems;
    },
  },
  {
    name: "the keyboard reaches the main area first, Ctrl+Shift+? shows the shortcuts, and a right click on a task row opens its menu",
    async run({ context, backend, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      await page.getByTestId("welcome-state").waitFor();
      await page.keyboard.press("Tab");
      const skip = page.getByRole("link", { name: "Skip to main area" });
      assert.equal(
        await skip.evaluate((link) => link === document.activeElement),
        true,
        "the skip link is the first Tab stop",
      );
      await page.keyboard.press("Enter");
      assert.equal(
        await page.getByRole("main", { name: "Main area" }).evaluate((main) => main === document.activeElement),
        true,
        "the main area has the focus",
      );

      await page.keyboard.press("Control+Shift+?");
      const help = page.getByRole("dialog", { name: "Keyboard shortcuts" });
      await help.waitFor();
      await help.getByText("Quick open").waitFor();
      await help.getByText("New task", { exact: true }).waitFor();
      await checkAccessibility("the shortcut help");
      await page.keyboard.press("Escape");
      await help.waitFor({ state: "detached" });

      const task = await invoke(page, "create_task", { title: "Right-click me" });
      const sidebar = page.getByTestId("sidebar");
      const row = await shownTaskRow(page, task);
      await row.click({ button: "right" });
      const menu = page.getByRole("menu");
      await menu.waitFor();
      assert.deepEqual(await menu.getByRole("menuitem").allTextContents(), [
        "Reveal in files",
        "Revert to backlog",
        "Cancel task",
        "Delete task",
      ]);
      await screenshot(page, screenshots, "task-row-menu");
      await checkAccessibility("a task row's menu");
      // Tab does not walk on into the page behind an open menu: it closes the menu onto its row.
      await page.keyboard.press("Tab");
      await menu.waitFor({ state: "detached" });
      assert.equal(
        await row.evaluate((element) => element === document.activeElement),
        true,
        "Tab closes the row's menu and gives the focus back to the row",
      );
      await row.click({ button: "right" });
      await menu.waitFor();
      await menu.getByRole("menuitem", { name: "Cancel task" }).click();
      await page.getByRole("dialog", { name: "Cancel task" }).waitFor();
      await checkAccessibility("the cancel-task dialog");
      await page.keyboard.press("Escape");
      await page.getByRole("dialog", { name: "Cancel task" }).waitFor({ state: "detached" });

      await page.keyboard.press("Control+p");
      await page.getByRole("dialog", { name: "Quick open" }).waitFor();
      await checkAccessibility("quick open");
      await page.keyboard.press("Escape");

      await sidebar.getByRole("button", { name: "Collapse sidebar" }).click();
      await sidebar.getByRole("button", { name: /^Idle \(\d+\)$/ }).click();
      await page.getByRole("dialog", { name: "Idle" }).waitFor();
      await checkAccessibility("the collapsed sidebar's flyout");
      assert.equal(
        await sidebar.getByRole("button", { name: /^Chats \(\d+\)$/ }).count(),
        1,
        "the collapsed rail has its Chats glyph",
      );
      await sidebar.getByRole("button", { name: "Expand sidebar" }).click();
      await sidebar.getByRole("searchbox", { name: "Search tasks" }).waitFor();
      return problems;
    },
  },
  {
    name: "a created task is listed in the sidebar and opens on its page with the stage navigation",
    async run({ context, backend }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const task = await invoke(page, "create_task", { title: "Open my page" });
      const content = await openTaskPage(page, task);
      await content.getByRole("tablist", { name: "Pipeline stages" }).waitFor();
      await content.getByTestId("stage-status-card").getByRole("heading", { name: "Scope" }).waitFor();
      await checkAccessibility("a new task's page");
      return problems;
    },
  },
  {
    name: "the scope agent started from the scope pane writes the scope beside its terminal, and the builder's approval moves the task on",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const task = await invoke(page, "create_task", { title: "Greet by name" });
      const line = "scope-agent-says-hello";
      scriptAgent(world, task.id, scopeSteps(line));
      const content = await openTaskPage(page, task);
      await content.getByRole("button", { name: "Start Scoping" }).click();
      await terminalShows(content, line);
      const results = await toolResults(world, 4);
      assert.deepEqual(
        results.map((entry) => [entry.name, entry.result.isError ?? false]),
        [
          ["korvane_get_stage_context", false],
          ["korvane_update_scope", false],
          ["korvane_set_workflow", false],
          ["korvane_request_review", false],
        ],
        JSON.stringify(results),
      );
      await content.getByTestId("stage-pane").getByText("A greeting for the command line.").waitFor();
      const yourMove = content.getByRole("region", { name: "Your move" });
      await yourMove.getByRole("button", { name: "Approve Scope" }).waitFor();
      await screenshot(page, screenshots, "task-page");
      await checkAccessibility("the scope awaiting approval");
      assert.deepEqual(
        [(await stageOf(page, task.id)).stage, (await stageOf(page, task.id)).status],
        ["scope", "awaiting_approval"],
      );
      await yourMove.getByRole("button", { name: "Approve Scope" }).click();
      await until(async () => (await stageOf(page, task.id)).stage === "implementation");
      const after = await stageOf(page, task.id);
      assert.equal(after.task.stages.scope.status, "approved");
      await content.locator('[data-testid="stage-pane"][data-stage="implementation"]').waitFor();
      await yourMove.waitFor({ state: "detached" });
      await checkAccessibility("the implementation stage");
      return problems;
    },
  },
  {
    name: "with the scope gate set to auto in the autonomy popover, the finished scope moves on without a click",
    async run({ context, backend, world }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const task = await invoke(page, "create_task", { title: "Greet on its own" });
      scriptAgent(world, task.id, scopeSteps("auto-scope-agent"));
      const content = await openTaskPage(page, task);
      await content.getByRole("button", { name: /^Autonomy: / }).click();
      const popover = page.getByRole("dialog", { name: "Autonomy settings" });
      const scopePolicy = popover.getByRole("radiogroup", { name: "Scope gate policy" });
      assert.equal(await scopePolicy.getByRole("radio", { name: "Auto" }).getAttribute("aria-checked"), "false");
      await scopePolicy.getByRole("radio", { name: "Auto" }).click();
      await until(async () => (await stageOf(page, task.id)).task.gatePolicies?.scope === "auto");
      // The popover shows the policy it saved.
      await scopePolicy.locator('[role="radio"][aria-checked="true"]', { hasText: "Auto" }).waitFor();
      await checkAccessibility("the autonomy popover");
      await page.keyboard.press("Escape");
      await content.getByRole("button", { name: "Start Scoping" }).click();
      // The auto gate may move the task on before its terminal has painted the agent's first line,
      // so the agent's start is read from the task's log instead.
      await until(async () =>
        ((await stageOf(page, task.id)).task.events ?? []).some(
          (event) => event.type === "stage_agent_started" && event.stage === "scope",
        ),
      );
      await until(async () => (await stageOf(page, task.id)).stage === "implementation");
      const after = await stageOf(page, task.id);
      assert.equal(after.task.stages.scope.status, "approved");
      await content.locator('[data-testid="stage-pane"][data-stage="implementation"]').waitFor();
      assert.equal(
        await content.getByRole("button", { name: "Approve Scope" }).count(),
        0,
        "no approval stayed on offer",
      );
      return problems;
    },
  },
];

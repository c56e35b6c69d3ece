// The first-task view in the real app against the real back end: a fresh repository of the
// test's own is opened the way the builder opens one from the menu, its set-up is continued,
// and on the first-task view a task is started from the starter-task suggester's proposals
// (the stand-in CLI plays the suggester) or from the builder's own words. Each scenario ends
// back on the world's project, which the next page opens.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, screenshot, until } from "../road.e2e.mjs";

const SUGGESTER_ROLE = "task-suggester";
const PROPOSALS = [
  {
    title: "Greet in the terminal",
    brief: "Print a greeting when the program starts.\nA first run shows nothing today.",
    type: "task",
    area: "README.md",
  },
  { title: "Document the install", brief: "Add install steps to the README.", type: "improvement", area: "README.md" },
  {
    title: "Handle an empty name",
    brief: "Fall back to a default name.\nAn empty name prints a bare comma.",
    type: "bug",
    area: "README.md",
  },
];

/** A repository under the world's folder with one commit pushed to a bare origin of its own. */
function freshRepository(world, name) {
  const repo = join(world.root, name);
  const origin = join(world.root, `${name}-origin.git`);
  const env = { ...process.env, ...world.env };
  const git = (cwd, ...args) => execFileSync("git", args, { cwd, env, stdio: "pipe" });
  mkdirSync(repo);
  git(world.root, "init", "-q", "--bare", origin);
  git(repo, "init", "-q", "-b", "main");
  writeFileSync(join(repo, "README.md"), `# ${name}\n\nA small command-line greeter.\n`);
  git(repo, "add", "README.md");
  git(repo, "commit", "-qm", "Start");
  git(repo, "remote", "add", "origin", origin);
  git(repo, "push", "-q", "origin", "main");
  return repo;
}

/** What the window's folder picker answers next (null: the builder cancels). */
async function answerFolderPicker(backend, path) {
  const response = await fetch(`${backend.baseUrl}/__test/dialog-answer`, {
    method: "POST",
    headers: { Authorization: `Bearer ${backend.token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ answer: path }),
  });
  assert.equal(response.ok, true, "the picker's answer was taken");
}

/** The builder picks "Open Project…" in the window's menu and chooses `path` in the picker. */
async function openFromMenu(page, backend, path) {
  await answerFolderPicker(backend, path);
  await invoke(page, "plugin:event|emit", { event: "menu:open-project", payload: null });
}

/**
 * The setting-up view of a fresh repository, continued once its background runs have ended
 * (so no set-up result dialog opens later over the main view); the first-task view follows.
 */
async function continueSetUp(page, checkAccessibility) {
  const view = page.getByTestId("view-setting-up");
  await view.waitFor();
  for (const step of ["profile", "design"])
    await view
      .locator(`[data-step="${step}"][data-state="completed"], [data-step="${step}"][data-state="failed"]`)
      .waitFor();
  const proceed = view.getByRole("button", { name: /^(Continue to korvane|Continue anyway)$/ });
  await until(async () => (await proceed.count()) === 1 && (await proceed.isEnabled()));
  await proceed.click();
  const firstTask = page.getByTestId("view-first-task");
  await firstTask.waitFor();
  await firstTask.getByRole("heading", { name: "Start your first task" }).waitFor();
  await checkAccessibility("the first-task view");
  return firstTask;
}

async function runningScopeSessions(page, taskId) {
  const sessions = await invoke(page, "list_pty_sessions");
  return sessions.filter(
    (session) => session.taskId === taskId && session.stage === "scope" && session.status === "running",
  );
}

/** The main view with the new task's tab active. */
async function openedTask(page) {
  await page.getByTestId("workspace-frame").waitFor();
  const content = page.locator('[data-testid="task-tab-content"]');
  await content.waitFor();
  const taskId = await content.getAttribute("data-task-id");
  assert.ok(taskId, "the task tab names its task");
  await page.locator(`[role="tab"][data-tab-id="${taskId}"][aria-selected="true"]`).waitFor();
  return taskId;
}

/** The task's scope agent started; it is stopped so it holds no agent slot for the rest of the run. */
async function stopScopeAgent(page, taskId) {
  await until(async () => (await runningScopeSessions(page, taskId)).length > 0);
  for (const session of await runningScopeSessions(page, taskId))
    await invoke(page, "abort_stage", { sessionId: session.sessionId });
  await until(async () => (await runningScopeSessions(page, taskId)).length === 0);
}

/** Back on the world's project from the menu, so the next page opens it on its main view. */
async function backToWorldProject(page, backend, world, otherTaskId) {
  await openFromMenu(page, backend, world.repo);
  await until(async () => !(await invoke(page, "list_tasks")).some((task) => task.id === otherTaskId));
  await page.getByTestId("workspace-frame").waitFor();
  await answerFolderPicker(backend, null);
}

export const tests = [
  {
    name: "first task: a fresh repository's first task is picked from the suggester's proposals and opens with its scope agent",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const repo = freshRepository(world, "first-task-suggested");
      // The suggester writes its proposals where the back end reads them, then ends.
      const script = join(world.env.FAKE_CLAUDE_ROLE_SCRIPTS, `${SUGGESTER_ROLE}.json`);
      const file = {
        path: ".korvane/project-profile/suggested-tasks.json",
        text: JSON.stringify({ tasks: PROPOSALS }),
      };
      writeFileSync(script, JSON.stringify({ runs: [[{ writeFile: file }]] }));
      let taskId = null;
      try {
        await openFromMenu(page, backend, repo);
        const view = await continueSetUp(page, checkAccessibility);
        const write = view.getByRole("tab", { name: /^Write your own/ });
        assert.equal(await write.getAttribute("aria-selected"), "true", "the view starts on writing");

        await view.getByRole("tab", { name: /^Let korvane suggest/ }).click();
        await view.getByText("Let korvane suggest a task").waitFor();
        await view.getByRole("button", { name: "Suggest 3 tasks" }).click();
        const cards = view.getByRole("list", { name: "Suggested tasks" });
        await cards.waitFor();
        await view.getByText("Tasks worth building").waitFor();
        assert.equal(await cards.getByRole("listitem").count(), 3);
        const first = cards.getByRole("listitem").first();
        await first.getByText("Print a greeting when the program starts.").waitFor();
        assert.equal(await first.getByText("WHY").count(), 1, "a brief with a reason shows it");
        assert.equal(
          await cards.getByRole("listitem").nth(1).getByText("WHY").count(),
          0,
          "a one-line brief shows no reason",
        );
        await view.getByRole("button", { name: "Suggest again" }).waitFor();
        await screenshot(page, screenshots, "first-task-suggest");
        await checkAccessibility("the suggested tasks");

        await view.getByRole("button", { name: "Start this task: Handle an empty name" }).click();
        await view.waitFor({ state: "detached" });
        taskId = await openedTask(page);
        await stopScopeAgent(page, taskId);
        const task = await invoke(page, "read_task", { id: taskId });
        assert.equal(task.title, "Handle an empty name", "the task is the picked suggestion");
        // A task started here was never in the backlog, and nothing on it may say it was.
        const item = (await invoke(page, "list_backlog_items")).find((entry) => entry.title === "Handle an empty name");
        assert.equal(item, undefined, "the suggestion did not go through the backlog");
        assert.doesNotMatch(task.body ?? "", /Promoted from backlog item/);
        assert.match(task.body ?? "", /Fall back to a default name\.\nAn empty name prints a bare comma\./);
      } finally {
        rmSync(script, { force: true });
        await backToWorldProject(page, backend, world, taskId);
      }
      return problems;
    },
  },
  {
    name: "first task: a fresh repository's first task is written in the builder's words, with the import panel's rule on the way",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const repo = freshRepository(world, "first-task-written");
      let taskId = null;
      try {
        await openFromMenu(page, backend, repo);
        const view = await continueSetUp(page, checkAccessibility);
        const text = view.getByRole("textbox", { name: "Describe your task" });
        const start = view.getByRole("button", { name: "Start my task" });
        assert.equal(await start.isDisabled(), true, "nothing to start while the text is empty");
        await text.fill("Greet the builder by name when the program starts");

        // The import panel keeps its own text while the builder looks around.
        await view.getByRole("tab", { name: /^Import a task/ }).click();
        await view.getByText("No trackers connected.", { exact: false }).waitFor();
        const issue = view.getByRole("textbox", { name: "Issue URL" });
        const importTask = view.getByRole("button", { name: "Import task" });
        await issue.fill("the export is slow");
        await view
          .getByText("That doesn't look like a Linear, GitHub, Jira, or GitLab issue URL yet.", { exact: false })
          .waitFor();
        assert.equal(await importTask.isDisabled(), true);
        await issue.fill("ACM-482");
        await until(() => importTask.isEnabled());
        await screenshot(page, screenshots, "first-task-import");
        await checkAccessibility("the import panel");

        await view.getByRole("tab", { name: /^Write your own/ }).click();
        assert.equal(
          await text.inputValue(),
          "Greet the builder by name when the program starts",
          "the written text was kept",
        );
        await screenshot(page, screenshots, "first-task-write");
        await start.click();
        await view.waitFor({ state: "detached" });
        taskId = await openedTask(page);
        await stopScopeAgent(page, taskId);
        const task = await invoke(page, "read_task", { id: taskId });
        assert.equal(task.title, "Greet the builder by name when the program starts");
      } finally {
        await backToWorldProject(page, backend, world, taskId);
      }
      return problems;
    },
  },
];

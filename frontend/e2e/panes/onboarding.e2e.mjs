// The onboarding against the real back end: fresh folders of the world opened from the
// open-project view or the menu, the setting-up view with its readiness gate, steps and base
// branch, the first task, the set-up result dialog over the main view, a folder that is no git
// repository, and the tool consent dialog. Every scenario ends with the world's project open again.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke, openAppPage } from "../browser.mjs";
import { openMainView, screenshot, terminalShows, until } from "../road.e2e.mjs";

/** A git repository under the world's root with a bare origin it has pushed to, and the branches given. */
function freshRepository(world, name, { claudeMd = false, branches = [] } = {}) {
  const repo = join(world.root, name);
  const origin = join(world.root, `${name}-origin.git`);
  const env = { ...process.env, ...world.env };
  const git = (cwd, ...args) => execFileSync("git", args, { cwd, env, stdio: "pipe" });
  mkdirSync(repo);
  git(world.root, "init", "-q", "--bare", origin);
  git(repo, "init", "-q", "-b", "main");
  writeFileSync(join(repo, "README.md"), `# ${name}\n`);
  if (claudeMd) writeFileSync(join(repo, "CLAUDE.md"), "# Working here\n\nRun the tests before every commit.\n");
  git(repo, "add", ".");
  git(repo, "commit", "-qm", "Start");
  git(repo, "remote", "add", "origin", origin);
  git(repo, "push", "-q", "origin", "main");
  for (const branch of branches) {
    git(repo, "branch", branch);
    git(repo, "push", "-q", "origin", branch);
  }
  return repo;
}

/** What the scripted folder picker answers next (null: cancelled). */
async function answerPicker(page, answer) {
  const ok = await page.evaluate(async (answer) => {
    const settings = window.__KORVANE_TEST_BRIDGE__;
    const response = await fetch(`${settings.baseUrl}/__test/dialog-answer`, {
      method: "POST",
      headers: { Authorization: `Bearer ${settings.token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ answer }),
    });
    return response.ok;
  }, answer);
  assert.ok(ok, "the picker's answer is set");
}

/** The native menu's "Open project" with the picker answering `folder`. */
async function openFromMenu(page, folder) {
  await answerPicker(page, folder);
  await invoke(page, "plugin:event|emit", { event: "menu:open-project", payload: null });
}

/** The view the root settled on after the loading view. */
async function settledView(page) {
  const settled = page.locator('[data-testid^="view-"]:not([data-testid="view-loading"])');
  await settled.waitFor({ state: "attached" });
  return settled.getAttribute("data-testid");
}

/** Replaces the stand-in's script of a set-up role for the runs that start from now; gives back the restore. */
function scriptRole(world, role, steps) {
  const file = join(world.env.FAKE_CLAUDE_ROLE_SCRIPTS, `${role}.json`);
  const before = readFileSync(file, "utf8");
  writeFileSync(file, JSON.stringify({ runs: [steps] }));
  return () => writeFileSync(file, before);
}

const SETTLED = '[data-state="completed"], [data-state="failed"]';

/** The continue button of the setting-up view, once it can be pressed. */
async function continueWhenEnabled(view) {
  const proceed = view.getByRole("button", { name: /^(Continue to korvane|Continue anyway)$/ });
  await until(async () => (await proceed.count()) === 1 && (await proceed.isEnabled()));
  return proceed;
}

/** The first task written in the builder's words; gives its id once its scope agent runs, stopped again. */
async function writeFirstTask(page, world, text, { screenshots, shot, checkAccessibility } = {}) {
  const view = page.getByTestId("view-first-task");
  await view.waitFor();
  await view.getByRole("textbox", { name: "Describe your task" }).fill(text);
  if (shot) await screenshot(page, screenshots, shot);
  if (checkAccessibility) await checkAccessibility("the first-task view");
  await view.getByRole("button", { name: "Start my task" }).click();
  await page.getByTestId("view-main").waitFor();
  const content = page.locator('[data-testid="task-tab-content"]');
  await content.waitFor();
  const taskId = await content.getAttribute("data-task-id");
  await terminalShows(content, world.agent.line);
  const running = async () =>
    (await invoke(page, "list_pty_sessions")).filter(
      (session) => session.taskId === taskId && session.stage === "scope" && session.status === "running",
    );
  for (const session of await running()) await invoke(page, "abort_stage", { sessionId: session.sessionId });
  await until(async () => (await running()).length === 0);
  return taskId;
}

/** Back on the world's own project, on its main view, with the picker answering nothing. */
async function backToWorld(page, world) {
  await openFromMenu(page, world.repo);
  await page.getByTestId("workspace-frame").waitFor();
  await answerPicker(page, null);
}

const defaultsOf = async (page) => (await invoke(page, "read_config")).defaults;

export const tests = [
  {
    name: "onboarding: a fresh repository opened from the open-project view is set up, its base branch chosen, and its first task runs",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const repo = freshRepository(world, "onboard-fresh", { claudeMd: true, branches: ["develop", "release-2"] });

      // A folder that cannot be opened leaves the window on the open-project view.
      const missing = join(world.root, "no-such-folder");
      await openFromMenu(page, missing);
      const open = page.getByTestId("view-open-project");
      await open.waitFor();
      await page.getByText(`Could not open "no-such-folder": Directory does not exist: ${missing}`).waitFor();
      await open.getByText("Open any folder to get started. A git repository is ideal, but not required.").waitFor();
      assert.equal(
        await open.getByRole("heading", { level: 1, name: "Open a project" }).count(),
        1,
        "the view has its one top heading",
      );
      const assurance = open.getByTestId("local-only-assurance");
      await assurance.getByRole("heading", { name: "Everything stays on your machine." }).waitFor();
      await assurance
        .getByText(
          "korvane runs locally. Only Claude Code ever touches your code — korvane never edits it, and never collects anything about your codebase.",
        )
        .waitFor();
      await open.getByRole("button", { name: `project — ${world.repo}` }).waitFor();
      await screenshot(page, screenshots, "open-project");
      await checkAccessibility("the open-project view");

      // Cancelling the picker does nothing; a chosen folder opens on the setting-up view.
      await answerPicker(page, null);
      await open.getByRole("button", { name: "Open folder" }).click();
      await open.getByRole("button", { name: "Open folder" }).waitFor();
      await answerPicker(page, repo);
      await open.getByRole("button", { name: "Open folder" }).click();
      const view = page.getByTestId("view-setting-up");
      await view.waitFor();
      await view.getByText(repo, { exact: true }).waitFor();
      const gate = view.getByText("Before korvane can analyse your project");
      if (await gate.count()) await screenshot(page, screenshots, "setting-up-gate");

      // Once Claude Code is ready the project folder is created and the three runs are listed.
      const steps = view.getByRole("list", { name: "Setup steps" });
      await steps.waitFor();
      // The onboarding is pending from just before the folder's creation until Continue, so the
      // folder may still be on its way when the mark is seen.
      await page.waitForFunction((key) => localStorage.getItem(key) === "1", `korvane:onboardingPending:${repo}`);
      await until(() => existsSync(join(repo, ".korvane")));
      const instructions = steps.locator('[data-step="instructions"]');
      await instructions.getByText("Read your project instructions").waitFor();
      await instructions.getByText("CLAUDE.md and ops rules", { exact: true }).waitFor();
      await instructions.getByText("Required").waitFor();
      for (const step of ["instructions", "profile", "design"])
        await steps.locator(`[data-step="${step}"]`).and(page.locator(SETTLED)).waitFor();
      await steps.locator('[data-step="profile"]').getByText("Done").waitFor();
      await view.getByRole("heading", { name: "Your project is ready" }).waitFor();
      await view.getByText("korvane pulls automatically and opens a pull request when a task finishes.").waitFor();
      await screenshot(page, screenshots, "setting-up-steps");
      await checkAccessibility("the setting-up view's steps");

      // The base branch: the head is preselected; a partial name is no error until the field is
      // left, a name no branch contains is one at once, and only a listed branch lets Continue on.
      await view.getByText("Tasks branch from").waitFor();
      assert.equal((await view.getByText("Tasks branch from").textContent()).trim(), "Tasks branch from main");
      await view.getByRole("button", { name: "Change", exact: true }).click();
      const field = view.getByRole("combobox", { name: "Base branch" });
      const error = view.locator("#setup-branch-message[role=alert]");
      await field.fill("dev");
      assert.equal(await error.count(), 0, "a partial branch name is no error while the field has the focus");
      await field.press("Tab");
      await error.getByText('"dev" is not a branch in this repo. Pick one from the list.').waitFor();
      await field.fill("nope");
      await error.getByText('"nope" is not a branch in this repo. Pick one from the list.').waitFor();
      const proceed = view.getByRole("button", { name: /^(Continue to korvane|Continue anyway)$/ });
      assert.equal(await proceed.isEnabled(), false, "Continue waits for a listed branch");
      await field.fill("develop");
      await view
        .getByText("Tasks build in a worktree branched from this. korvane syncs from and can merge into it.")
        .waitFor();
      await checkAccessibility("the base branch field");
      await (await continueWhenEnabled(view)).click();

      // Continue wrote the defaults; the tool consent stays as the builder gave it; the first task runs.
      await writeFirstTask(page, world, "Show the version on the command line", {
        screenshots,
        shot: "first-task",
        checkAccessibility,
      });
      assert.equal(
        await page.evaluate((key) => localStorage.getItem(key), `korvane:onboardingPending:${repo}`),
        null,
        "Continue ended the pending onboarding",
      );
      const defaults = await defaultsOf(page);
      assert.deepEqual(
        [defaults.baseBranch, defaults.completionMode, defaults.autoPushEnabled, defaults.offlineOverride],
        ["develop", "pull_request", false, false],
        JSON.stringify(defaults),
      );
      assert.equal((await invoke(page, "get_mcp_consent_status")).status, "granted");
      await backToWorld(page, world);
      return problems;
    },
  },
  {
    name: "onboarding: the set-up result dialog announces the end of the runs the onboarding started, over the main view",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const repo = freshRepository(world, "onboard-result");
      // The profile run holds until the walk has reached the main view, so its end is announced there.
      const walked = join(world.root, "onboard-result-walked");
      const restore = scriptRole(world, "project-profile-extractor", [
        { waitForFile: walked },
        {
          writeFile: {
            path: ".korvane/project.md",
            text: "---\nkorvane:\n  source: extracted\n---\n\n# Project Profile\n\nA result test project.\n",
          },
        },
      ]);
      try {
        await openFromMenu(page, repo);
        const view = page.getByTestId("view-setting-up");
        await view.getByRole("list", { name: "Setup steps" }).waitFor();
        // Without CLAUDE.md the instructions step is skipped and counts as done at once.
        const instructions = view.locator('[data-step="instructions"]');
        await instructions.getByText("No CLAUDE.md found — korvane reads from your codebase instead").waitFor();
        await instructions.getByText("Skipped").waitFor();
        await (await continueWhenEnabled(view)).click();
        await writeFirstTask(page, world, "Print a greeting");
        writeFileSync(walked, "");
        const dialog = page.getByRole("dialog", { name: "Project setup result" });
        await dialog.waitFor();
        await dialog.getByRole("heading", { name: "Your project is ready" }).waitFor();
        await dialog.getByText("korvane studied your codebase. Here is what is now wired in.").waitFor();
        const stats = dialog.getByRole("group", { name: "Captured stats" });
        await stats.waitFor();
        for (const label of ["colors", "design tokens", "dependencies", "conventions"])
          await stats.getByText(label, { exact: true }).waitFor();
        await screenshot(page, screenshots, "setup-result");
        await checkAccessibility("the set-up result dialog");
        await dialog.getByRole("button", { name: "Got it" }).click();
        await dialog.waitFor({ state: "detached" });
      } finally {
        // A scenario that failed early lets its held run go, so it holds no agent slot.
        writeFileSync(walked, "");
        restore();
      }
      await backToWorld(page, world);
      return problems;
    },
  },
  {
    name: "onboarding: a folder that is no git repository works offline, and a failed design run reads as the standard set-up",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const folder = join(world.root, "onboard-plain");
      mkdirSync(folder);
      writeFileSync(join(folder, "notes.txt"), "not a repository\n");
      // The design run ends without its document, which fails it, once the walk reached the main view.
      const walked = join(world.root, "onboard-plain-walked");
      const restore = scriptRole(world, "design-system-extractor", [{ waitForFile: walked }]);
      try {
        await openFromMenu(page, folder);
        const view = page.getByTestId("view-setting-up");
        await view.getByRole("list", { name: "Setup steps" }).waitFor();
        const offline = view.getByRole("region", { name: "Working offline" });
        await offline.getByText("This folder isn't a git repository, so korvane works offline").waitFor();
        await offline.getByText("git init", { exact: true }).waitFor();
        assert.equal(await view.getByText("Tasks branch from").count(), 0, "no base branch without a repository");
        assert.equal(await view.getByText("Push access").count(), 0, "no push card without a remote");
        assert.equal(
          await view.getByText("korvane pulls automatically and opens a pull request when a task finishes.").count(),
          0,
        );
        await screenshot(page, screenshots, "setting-up-offline");
        await checkAccessibility("the setting-up view of a folder without git");
        await (await continueWhenEnabled(view)).click();
        await writeFirstTask(page, world, "Count the words in notes.txt");
        assert.equal((await defaultsOf(page)).offlineOverride, true, "a folder without a remote works offline");
        writeFileSync(walked, "");
        const dialog = page.getByRole("dialog", { name: "Project setup result" });
        await dialog.waitFor();
        await dialog.getByRole("heading", { name: "Using the standard project setup" }).waitFor();
        await dialog
          .getByText(
            "korvane could not finish the intelligent setup this time. You can re-run setup anytime from Settings.",
          )
          .waitFor();
        assert.equal(await dialog.getByRole("group", { name: "Captured stats" }).count(), 0);
        await screenshot(page, screenshots, "setup-result-degraded");
        await page.keyboard.press("Escape");
        await dialog.waitFor({ state: "detached" });
      } finally {
        // A scenario that failed early lets its held run go, so it holds no agent slot.
        writeFileSync(walked, "");
        restore();
      }
      await backToWorld(page, world);
      return problems;
    },
  },
  {
    name: "onboarding: the first Continue asks before writing Claude Code's settings; declined, nothing is written there and the first task still runs",
    async run({ context, backend, world, screenshots }) {
      const main = await openMainView(context, backend);
      const consentFile = join(world.home, ".korvane", "mcp-consent.json");
      const settingsFile = join(world.home, ".claude", "settings.json");
      const settingsText = () => (existsSync(settingsFile) ? readFileSync(settingsFile, "utf8") : null);
      // Never asked: revoking took the allow rule away, and the record is gone.
      await invoke(main.page, "revoke_mcp_consent");
      rmSync(consentFile, { force: true });
      const before = settingsText();
      const repo = freshRepository(world, "onboard-consent");
      const { page, problems } = main;
      try {
        await openFromMenu(page, repo);
        const view = page.getByTestId("view-setting-up");
        for (const step of ["profile", "design"])
          await view.locator(`[data-step="${step}"]`).and(page.locator(SETTLED)).waitFor();
        await (await continueWhenEnabled(view)).click();
        await page.getByTestId("view-first-task").waitFor();
        const dialog = page.getByRole("dialog", { name: "Allow korvane to run its own tools" });
        await dialog.waitFor();
        assert.equal(settingsText(), before, "Continue wrote nothing into Claude Code's settings");
        await dialog.getByText("~/.claude/settings.json").first().waitFor();
        const writes = await dialog.getByTestId("mcp-consent-writes").textContent();
        assert.match(writes, /"mcp__korvane" added to permissions\.allow/);
        assert.match(writes, /skipDangerousModePermissionPrompt: true/);
        await screenshot(page, screenshots, "consent-on-continue");
        await dialog.getByRole("button", { name: "Not now", exact: true }).click();
        await dialog.waitFor({ state: "detached" });
        assert.equal((await invoke(page, "get_mcp_consent_status")).status, "declined");
        assert.equal(settingsText(), before, "declining wrote nothing into Claude Code's settings");
        // korvane goes on without the consent: the first task is written and its agent starts.
        await writeFirstTask(page, world, "Say hello without the consent");
        assert.equal(settingsText(), before);
      } finally {
        await invoke(page, "grant_mcp_consent");
        await backToWorld(page, world);
      }
      return problems;
    },
  },
  {
    name: "onboarding: the tool consent dialog asks once per window when the question was never asked, and records the answer",
    async run({ context, backend, world, screenshots }) {
      const { page, problems } = await openMainView(context, backend);
      const consentFile = join(world.home, ".korvane", "mcp-consent.json");
      const status = async (on) => (await invoke(on, "get_mcp_consent_status")).status;
      // A revoked consent is an answer: no question in a new window.
      await invoke(page, "revoke_mcp_consent");
      assert.equal(await status(page), "revoked");
      await page.close();
      const revoked = await openAppPage(context, backend);
      assert.equal(await settledView(revoked.page), "view-main");
      await revoked.page.getByTestId("workspace-frame").waitFor();
      await until(async () => (await status(revoked.page)) === "revoked");
      assert.equal(await revoked.page.getByRole("dialog", { name: "Allow korvane to run its own tools" }).count(), 0);
      problems.push(...revoked.problems);
      await revoked.page.close();

      for (const answer of ["Not now", "Allow"]) {
        // Never asked: the record is gone and revoking took the allow rule away.
        rmSync(consentFile, { force: true });
        const opened = await openAppPage(context, backend);
        const dialog = opened.page.getByRole("dialog", { name: "Allow korvane to run its own tools" });
        await dialog.waitFor();
        await dialog.getByRole("heading", { name: "Allow korvane to run its own tools without asking" }).waitFor();
        await until(() => opened.page.evaluate(() => document.activeElement?.textContent === "Allow"));
        if (answer === "Not now") {
          await screenshot(opened.page, screenshots, "consent");
          await opened.checkAccessibility("the tool consent dialog");
        }
        await dialog.getByRole("button", { name: answer, exact: true }).click();
        await dialog.waitFor({ state: "detached" });
        assert.equal(await status(opened.page), answer === "Allow" ? "granted" : "declined");
        if (answer === "Allow") await opened.page.getByText("MCP permission granted").waitFor();
        problems.push(...opened.problems);
        await opened.page.close();
      }
      assert.ok(existsSync(consentFile));
      return problems;
    },
  },
];

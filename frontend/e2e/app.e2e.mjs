// The front end in headless chromium against the real back end: boot, opening
// the project, a task, and a run terminal's output in the terminal widget.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { invoke, openAppPage } from "./browser.mjs";

async function startView(page) {
  const line = page.getByTestId("project-path");
  await line.and(page.locator('[data-state="ready"]')).waitFor();
  return line.textContent();
}

export const tests = [
  {
    name: "the page guard reports what the policy blocks: an inline script and a foreign connection",
    async run({ context, backend }) {
      const { page, problems } = await openAppPage(context, backend);
      await startView(page);
      await page.evaluate(() => {
        const script = document.createElement("script");
        script.textContent = "window.__inlineRan = true";
        document.head.appendChild(script);
        fetch("http://example.invalid/beacon").catch(() => {});
      });
      await page.waitForFunction(() => true);
      await new Promise((done) => setTimeout(done, 500));
      assert.equal(await page.evaluate(() => window.__inlineRan ?? false), false);
      assert.ok(problems.some((text) => text.startsWith("CSP violation: script-src")), problems.join("\n"));
      assert.ok(problems.some((text) => text.startsWith("CSP violation: connect-src")), problems.join("\n"));
      return [];
    },
  },
  {
    name: "the app boots and shows the start view with the project it was started with",
    async run({ context, backend, world }) {
      const { page, problems } = await openAppPage(context, backend);
      await page.getByRole("heading", { name: "korvane" }).waitFor();
      assert.equal(await startView(page), `Project: ${world.repo}`);
      return problems;
    },
  },
  {
    name: "opening the temporary repository through the real commands sets up its project folder",
    async run({ context, backend, world }) {
      const { page, problems } = await openAppPage(context, backend);
      await startView(page);
      const opened = await invoke(page, "open_project", { path: world.repo });
      assert.equal(opened.path, world.repo);
      assert.equal(opened.gitBranch, "main");
      assert.equal(opened.gitRemoteUrl, world.origin);
      await invoke(page, "init_korvane", { path: world.repo });
      assert.ok(existsSync(join(world.repo, ".korvane")), "the project folder .korvane exists");
      assert.equal((await invoke(page, "open_project", { path: world.repo })).hasKorvane, true);
      return problems;
    },
  },
  {
    name: "a task created through the commands is listed and written to the task store",
    async run({ context, backend, world }) {
      const { page, problems } = await openAppPage(context, backend);
      await startView(page);
      await invoke(page, "open_project", { path: world.repo });
      const created = await invoke(page, "create_task", { title: "Greet the builder" });
      const listed = await invoke(page, "list_tasks");
      assert.deepEqual(
        listed.filter((task) => task.id === created.id).map((task) => [task.title, task.stage]),
        [["Greet the builder", "scope"]],
      );
      const document = readFileSync(join(world.repo, ".korvane", "tasks", created.id, "task.md"), "utf8");
      assert.match(document, /Greet the builder/);
      return problems;
    },
  },
  {
    name: "a task's run terminal shows the shell's output in the terminal widget through the session hub",
    async run({ context, backend, world, harness }) {
      const { page, problems } = await openAppPage(context, backend, (page) =>
        page.route(/\/assets\/[^/]+\.(js|css|woff2)$/, (route) => {
          const name = new URL(route.request().url()).pathname.slice("/assets/".length);
          if (/^index-[^/]+\.js$/.test(name)) return route.fulfill({ path: harness.script, contentType: "text/javascript" });
          if (/^index-[^/]+\.css$/.test(name)) return route.fulfill({ path: harness.style, contentType: "text/css" });
          if (harness.files.has(name)) return route.fulfill({ path: join(harness.dir, name) });
          return route.continue();
        }),
      );
      await startView(page);
      await page.getByTestId("harness-ready").waitFor({ state: "attached" });
      // The app's own session hub dispatches what it decoded.
      await page.evaluate(() => {
        window.__decodedByApp = "";
        window.addEventListener("korvane:pty-decoded", (event) => (window.__decodedByApp += event.detail.decoded));
      });
      await invoke(page, "open_project", { path: world.repo });
      const task = await invoke(page, "create_task", { title: "Run the project" });
      const run = await invoke(page, "start_run_terminal", { taskId: task.id, command: "echo run-says-$((6*7))" });
      await page.evaluate(({ taskId, sessionId }) => window.__korvaneHarness.showRunTerminal(taskId, sessionId), {
        taskId: task.id,
        sessionId: run.sessionId,
      });
      await page.locator('[data-testid="run-terminal"] .xterm').waitFor();
      await page.waitForFunction((taskId) => window.__korvaneHarness.terminalText(taskId).includes("run-says-42"), task.id);
      await page.waitForFunction(() => window.__decodedByApp.includes("run-says-42"));
      // Live output too, for what the builder types into the widget.
      await page.locator('[data-testid="run-terminal"] .xterm').click();
      await page.keyboard.type("echo typed-$((40+2))\n");
      await page.waitForFunction((taskId) => window.__korvaneHarness.terminalText(taskId).includes("typed-42"), task.id);
      return problems;
    },
  },
];

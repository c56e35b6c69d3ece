// The front end in headless chromium against the real back end: boot, opening
// the project, a task, and the output of a run terminal and of a live agent
// session in the terminal widget.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { request } from "node:http";
import { invoke, openAppPage, servesHarness } from "./browser.mjs";

/** One raw request to the back end, with the headers as given: {status, headers, body}. */
function raw(backend, { method = "GET", path = "/", headers = {}, body } = {}) {
  return new Promise((resolvePromise, reject) => {
    const sent = request(
      { host: "127.0.0.1", port: backend.port, method, path, headers, setHost: !("Host" in headers) },
      (response) => {
        let text = "";
        response.on("data", (chunk) => (text += chunk));
        response.on("end", () =>
          resolvePromise({ status: response.statusCode, headers: response.headers, body: text }),
        );
        // An event stream never ends: its head is enough.
        if (String(response.headers["content-type"]).startsWith("text/event-stream")) {
          resolvePromise({ status: response.statusCode, headers: response.headers, body: "" });
          sent.destroy();
        }
      },
    );
    sent.on("error", reject);
    sent.end(body);
  });
}

/** Waits until the root has left its loading view; gives the test id of the view it settled on. */
async function startView(page) {
  const settled = page.locator('[data-testid^="view-"]:not([data-testid="view-loading"])');
  await settled.waitFor({ state: "attached" });
  return settled.getAttribute("data-testid");
}

/**
 * The app with the terminal-pane harness served in place of its entry script and style sheet,
 * booted. The runner builds the harness only for the files that say they use it (`usesHarness`).
 * `beforeLoad(page)` runs before the page loads, its routes taking precedence over the harness's.
 */
export async function openHarnessPage(context, backend, harness, beforeLoad = async () => {}) {
  if (!harness) throw new Error("the harness was not built: the scenario's file must export usesHarness = true");
  const opened = await openAppPage(context, backend, async (page) => {
    await page.route(/\/assets\/[^/]+\.(js|css|woff2)$/, (route) => {
      const name = new URL(route.request().url()).pathname.slice("/assets/".length);
      if (/^index-[^/]+\.js$/.test(name))
        return route.fulfill({ path: harness.script, contentType: "text/javascript" });
      if (/^index-[^/]+\.css$/.test(name)) return route.fulfill({ path: harness.style, contentType: "text/css" });
      if (harness.files.has(name)) return route.fulfill({ path: join(harness.dir, name) });
      return route.continue();
    });
    await beforeLoad(page);
  });
  servesHarness(opened.page);
  await startView(opened.page);
  await opened.page.getByTestId("harness-ready").waitFor({ state: "attached" });
  return opened;
}

/** Resolves once `check` holds, looking again every 50 ms; the runner's test timeout bounds the wait. */
async function until(check) {
  while (!check()) await new Promise((done) => setTimeout(done, 50));
}

/** Resolves once the project set-up's profile and design-system runs have settled. */
async function setupSettled(page) {
  const settled = (status) => status === "completed" || status === "failed";
  for (;;) {
    const profile = await invoke(page, "get_profile_extraction_status");
    const design = await invoke(page, "get_extraction_status");
    if (settled(profile.status) && settled(design.status)) return;
    await new Promise((done) => setTimeout(done, 100));
  }
}

/** Whether a process with this id is still there (a zombie counts: its parent has not reaped it). */
function processAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === "EPERM";
  }
}

/** The terminal scenarios below load the harness, which the runner builds for them. */
export const usesHarness = true;

export const tests = [
  {
    name: "the transport answers only its own origin with the run's token, and never grants another origin",
    async run({ backend }) {
      const bearer = { Authorization: `Bearer ${backend.token}`, "Content-Type": "application/json" };
      const call = JSON.stringify({ id: 1, cmd: "get_initial_path", args: {} });
      const cases = [
        ["the page", {}, 200],
        ["another Host (DNS rebinding)", { headers: { Host: `evil.example:${backend.port}` } }, 403],
        [
          "a call from another origin",
          { method: "POST", path: "/__ipc/invoke", headers: { ...bearer, Origin: "http://evil.example" }, body: call },
          403,
        ],
        [
          "a call without the token",
          { method: "POST", path: "/__ipc/invoke", headers: { "Content-Type": "application/json" }, body: call },
          401,
        ],
        [
          "a call with another token",
          { method: "POST", path: "/__ipc/invoke", headers: { ...bearer, Authorization: "Bearer 00" }, body: call },
          401,
        ],
        [
          "a call from the page's origin",
          { method: "POST", path: "/__ipc/invoke", headers: { ...bearer, Origin: backend.baseUrl }, body: call },
          200,
        ],
        ["a preflight", { method: "OPTIONS", path: "/__ipc/invoke", headers: { Origin: "http://evil.example" } }, 403],
        [
          "a preflight from its own origin",
          { method: "OPTIONS", path: "/__ipc/invoke", headers: { Origin: backend.baseUrl } },
          405,
        ],
        ["the event stream without the token", { path: "/__ipc/events" }, 401],
        ["the event stream with the token", { path: `/__ipc/events?token=${backend.token}` }, 200],
        ["a file that is not there", { path: "/__nothing" }, 404],
      ];
      for (const [what, options, status] of cases) {
        const answer = await raw(backend, options);
        assert.equal(answer.status, status, what);
        const granted = Object.keys(answer.headers).filter((name) => name.startsWith("access-control-"));
        assert.deepEqual(granted, [], `${what}: no CORS header`);
      }
      const page = await raw(backend, {});
      assert.match(String(page.headers["content-security-policy"]), /script-src 'self'/);
      return [];
    },
  },
  {
    name: "what only a window can answer is scripted: the dialog's answer is set by the test, links and restarts are recorded",
    async run({ backend, world }) {
      const headers = { Authorization: `Bearer ${backend.token}`, "Content-Type": "application/json" };
      const post = async (path, body) =>
        JSON.parse((await raw(backend, { method: "POST", path, headers, body: JSON.stringify(body) })).body);
      const call = (cmd, args = {}) => post("/__ipc/invoke", { id: 9, cmd, args });
      assert.deepEqual(await call("plugin:dialog|open", { options: { directory: true } }), {
        id: 9,
        ok: true,
        value: null,
      });
      await post("/__test/dialog-answer", { answer: world.repo });
      assert.deepEqual(await call("plugin:dialog|open", { options: { directory: true } }), {
        id: 9,
        ok: true,
        value: world.repo,
      });
      assert.equal((await call("plugin:shell|open", { path: "https://example.com/docs" })).ok, true);
      assert.deepEqual(await call("plugin:shell|open", { path: "file:///etc/passwd" }), {
        id: 9,
        ok: false,
        error: "Not allowed to open path file:///etc/passwd",
      });
      assert.equal((await call("plugin:process|restart")).ok, true);
      const records = JSON.parse((await raw(backend, { path: "/__test/records", headers })).body);
      assert.deepEqual(records.shellOpened, ["https://example.com/docs"]);
      assert.equal(records.restarts, 1);
      assert.equal((await raw(backend, { path: "/__test/records" })).status, 401);
      return [];
    },
  },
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
      // The page reports each violation as an event of its own: the test waits for both reports
      // (the runner's scenario limit bounds the wait), however long a loaded machine takes.
      const reported = (directive) => problems.some((text) => text.startsWith(`CSP violation: ${directive}`));
      await until(() => reported("script-src") && reported("connect-src"));
      assert.equal(await page.evaluate(() => window.__inlineRan ?? false), false);
      return [];
    },
  },
  {
    name: "the app boots and opens the project it was started with, which is not set up yet, on the setting-up view",
    async run({ context, backend, world }) {
      const { page, problems, checkAccessibility } = await openAppPage(context, backend);
      assert.equal(await startView(page), "view-setting-up");
      const view = page.getByTestId("view-setting-up");
      await view.getByText(world.repo, { exact: true }).waitFor();
      // The scripted set-up can be over before the page looks: either heading is this view's own.
      await view.getByRole("heading", { name: /^(Setting up your project|Your project is ready)$/ }).waitFor();
      await view.getByRole("button", { name: "Change repository" }).waitFor();
      // The stand-in CLI is installed, signed in and new enough: the gate lets the set-up start on
      // its own, which creates the project folder and marks its onboarding as pending.
      await view.getByRole("list", { name: "Setup steps" }).waitFor();
      await checkAccessibility("the setting-up view");
      const marker = `korvane:onboardingPending:${world.repo}`;
      await until(() => existsSync(join(world.repo, ".korvane")));
      await page.waitForFunction((key) => localStorage.getItem(key) === "1", marker);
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
      const { page, problems } = await openHarnessPage(context, backend, harness);
      // The app's own session hub dispatches what it decoded.
      await page.evaluate(() => {
        window.__decodedByApp = "";
        window.addEventListener("korvane:pty-decoded", (event) => (window.__decodedByApp += event.detail.decoded));
      });
      await invoke(page, "open_project", { path: world.repo });
      const task = await invoke(page, "create_task", { title: "Run the project" });
      const run = await invoke(page, "start_run_terminal", { taskId: task.id, command: "echo run-says-$((6*7))" });
      await page.evaluate(({ taskId, sessionId }) => window.__korvaneHarness.showTerminal(taskId, sessionId, "run"), {
        taskId: task.id,
        sessionId: run.sessionId,
      });
      await page.locator('[data-testid="terminal-pane"] .xterm').waitFor();
      await page.waitForFunction(
        (taskId) => window.__korvaneHarness.terminalText(taskId).includes("run-says-42"),
        task.id,
      );
      await page.waitForFunction(() => window.__decodedByApp.includes("run-says-42"));
      // Live output too, for what the builder types into the widget.
      await page.locator('[data-testid="terminal-pane"] .xterm').click();
      // Each input is its own call; the next waits for the shell's echo, as a builder's eyes would.
      await page.keyboard.insertText("echo typed-$((40+2))");
      await page.waitForFunction(
        (taskId) => window.__korvaneHarness.terminalText(taskId).includes("echo typed-$((40+2))"),
        task.id,
      );
      await page.keyboard.press("Enter");
      await page.waitForFunction(
        (taskId) => window.__korvaneHarness.terminalText(taskId).includes("typed-42"),
        task.id,
      );
      return problems;
    },
  },
  {
    name: "a live agent session's terminal shows the agent's output, passes typed input to it, and the agent is gone once stopped",
    async run({ context, backend, world, harness }) {
      const { page, problems } = await openHarnessPage(context, backend, harness);
      await invoke(page, "open_project", { path: world.repo });
      await invoke(page, "init_korvane", { path: world.repo });
      // The set-up's extractors run first, as they do while the builder waits at the setting-up view.
      await setupSettled(page);
      const task = await invoke(page, "create_task", { title: "Scope the greeting" });
      const started = await invoke(page, "start_stage_agent", {
        taskId: task.id,
        stage: "scope",
        mode: null,
        resumeSessionId: null,
      });
      await page.evaluate(({ taskId, sessionId }) => window.__korvaneHarness.showTerminal(taskId, sessionId, "scope"), {
        taskId: task.id,
        sessionId: started.sessionId,
      });
      const widget = page.locator(`[data-testid="terminal-pane"][data-session="${started.sessionId}"] .xterm`);
      await widget.waitFor();
      const shows = (text) =>
        page.waitForFunction(
          ([taskId, text]) => window.__korvaneHarness.terminalText(taskId).includes(text),
          [task.id, text],
        );
      await shows(world.agent.line);
      // The agent reads its terminal from here on; what is typed before that could be dropped by its line discipline.
      await shows("fake-claude reading input");
      await widget.click();
      await page.keyboard.insertText("typed-to-the-agent");
      await page.keyboard.press("Enter");
      await until(
        () => existsSync(world.agent.input) && readFileSync(world.agent.input, "utf8").includes("typed-to-the-agent\r"),
      );
      const { pid } = JSON.parse(readFileSync(world.agent.record, "utf8"));
      assert.ok(processAlive(pid), "the agent runs while its session does");
      await page.evaluate((taskId) => window.__korvaneHarness.abort(taskId), task.id);
      await until(() => !processAlive(pid));
      return problems;
    },
  },
];

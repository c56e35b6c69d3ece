// The window memory bench's walk (window_memory_page.js), as a headless Debian chromium takes it
// through the real page and the real back end (korvane-test-bridge): the same project of N tasks,
// the same agent, the same open and close of a task tab. Shared by the page benches that drive it
// from node (page_rest.mjs, page_heap.mjs), so they walk alike.
import { createRequire } from "node:module";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { makeWorld, startBackend } from "../../frontend/e2e/world.mjs";

const { chromium } = createRequire(resolve(import.meta.dirname, "../../frontend/package.json"))("playwright-core");
export const CYCLE_TASK = "task-bench-item-0";
export const MARKER = "bench-agent-waiting";

// A back-end command from here, as the page's transport sends one.
export async function invokeFromNode(backend, cmd, args) {
  const response = await fetch(`${backend.baseUrl}/__ipc/invoke`, {
    method: "POST",
    headers: { Authorization: `Bearer ${backend.token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ id: 0, cmd, args }),
  });
  const reply = await response.json();
  if (!reply.ok) throw new Error(`${cmd} failed: ${JSON.stringify(reply.error)}`);
  return reply.value;
}

const STAGES = ["scope", "design", "architecture", "implementation", "review", "release"];

// The same project as window_memory.sh's: N tasks, the first six waiting in scope.
export function writeTasks(repo, count) {
  for (let n = 0; n < count; n++) {
    const taskId = `task-bench-item-${n}`;
    const stage = n < 6 ? "scope" : STAGES[n % 6];
    const events = Array.from({ length: 24 }, (_, e) => ({
      type: e % 3 === 0 ? "stage_agent_started" : "stage_work_complete",
      stage: STAGES[e % 6],
      phase: e % 3,
      timestamp: `2026-01-${String(1 + (e % 28)).padStart(2, "0")}T10:${String(e % 60).padStart(2, "0")}:00Z`,
    }));
    const state = {
      id: taskId,
      status: "active",
      stage,
      phase: 1,
      totalPhases: 3,
      createdAt: "2026-01-01T00:00:00Z",
      updatedAt: "2026-01-02T00:00:00Z",
      events,
    };
    const folder = join(repo, ".korvane", "tasks", taskId);
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "state.json"), JSON.stringify(state, null, 2));
    writeFileSync(
      join(folder, "task.md"),
      `---\nkorvane:\n  id: ${taskId}\n  type: feature\n  status: active\n  stage: ${stage}\n` +
        `  phase: 1\n  total_phases: 3\n  priority: normal\n---\n\n# Benchmark task ${n}\n\n` +
        "## Story\n\nAs a builder I want the window to stay light.\n",
    );
  }
}

// The window bench's agent: a screenful of coloured lines, the marker, then it keeps running.
export function agentSteps() {
  let lines = "";
  for (let n = 0; n < 600; n++)
    lines +=
      `\x1b[33m${String(n).padStart(4)}\x1b[0m reading \x1b[36msrc/module_${n % 37}/part_${n}.cpp\x1b[0m` +
      " and planning the next step of the work\r\n";
  return JSON.stringify([{ print: lines }, { print: `${MARKER}\r\n` }, { waitForever: true }]);
}

// A handle the walk is given is let go at once: the DevTools session would keep its element
// alive, and a heap snapshot would count a closed tab's nodes the page itself let go.
const dropHandle = async (handle) => handle?.dispose();

// The walk's steps, as window_memory_page.js takes them.
export const walk = {
  reveal: async (page, taskId) => {
    const row = `[data-testid="sidebar"] [data-task-id="${taskId}"]`;
    if (await page.evaluate((selector) => !!document.querySelector(selector), row)) return;
    await page.evaluate(() => {
      for (const fold of document.querySelectorAll('[data-testid="sidebar"] [aria-label^="Expand "]')) fold.click();
    });
    await dropHandle(await page.waitForSelector(row));
  },
  frames: (page, n) =>
    page.evaluate(
      (count) =>
        new Promise((done) => {
          const step = () => (count-- <= 0 ? done() : requestAnimationFrame(step));
          step();
        }),
      n,
    ),
  open: async (page, taskId, marker) => {
    await walk.reveal(page, taskId);
    // Clicked from the page, as the window's walk clicks, whatever dialog stands over the row.
    await page.evaluate(
      (id) => document.querySelector(`[data-testid="sidebar"] [data-task-id="${id}"]`).click(),
      taskId,
    );
    const shown = await page.waitForFunction(
      ({ taskId, marker }) => {
        const shown = document.querySelector(
          `[data-testid="task-tab-content"][data-task-id="${taskId}"] [data-testid="stage-terminal"] .xterm`,
        );
        const terminal = window.__korvane_terminal_pool_v1__?.entries?.get(taskId)?.terminal;
        if (!shown || !terminal) return false;
        // The screen's rows alone, bottom up, as window_memory_page.js reads them.
        const buffer = terminal.buffer.active;
        for (let i = buffer.length - 1; i >= Math.max(0, buffer.length - terminal.rows); i--)
          if (buffer.getLine(i)?.translateToString(true).includes(marker)) return true;
        return false;
      },
      { taskId, marker },
      { timeout: 60_000, polling: 50 },
    );
    await dropHandle(shown);
    await walk.frames(page, 3);
  },
  close: async (page, taskId) => {
    const tab = `[data-tab-slot] [data-tab-id="${taskId}"]`;
    await dropHandle(await page.waitForSelector(tab));
    await page.evaluate(
      (selector) => document.querySelector(selector).parentElement.querySelector("[data-tab-close]").click(),
      tab,
    );
    await page.waitForSelector(tab, { state: "detached" });
    await walk.frames(page, 2);
  },
};

// The world, its back end and a chromium page on it, with `init` run in the page before its own
// scripts (given the bridge's settings); the page is at the workspace with the cycled task's row
// shown. `stop` ends all of it.
export async function openWalkPage(bridge, { tasks = 20, init = () => {}, initArg = null } = {}) {
  const world = makeWorld();
  writeTasks(world.repo, tasks);
  world.env.FAKE_CLAUDE_STEPS = agentSteps();
  const backend = await startBackend(bridge, world);
  const context = await chromium.launchPersistentContext(mkdtempSync(join(world.root, "chromium-")), {
    executablePath: process.env.KORVANE_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-webgl", "--no-first-run", "--disable-extensions"],
    env: { ...process.env, HOME: world.home },
    viewport: { width: 1280, height: 800 },
  });
  const stop = async () => {
    await context.close();
    await backend.stop();
    world.cleanup();
  };
  try {
    const page = await context.newPage();
    await page.route("https://github.com/**", (route) => route.fulfill({ status: 404, body: "" }));
    // The window's shell says no GPU draws its page under Xvfb: the page then keeps the default renderer.
    await page.addInitScript(
      ({ settings, init, initArg }) => {
        window.__KORVANE_TEST_BRIDGE__ = settings;
        window.__KORVANE_WEBVIEW_GPU__ = false;
        new Function("arg", `(${init})(arg)`)(initArg);
      },
      { settings: { baseUrl: backend.baseUrl, token: backend.token }, init: init.toString(), initArg },
    );
    page.on("pageerror", (error) => console.log(`page error: ${error.message}`));
    const cdp = await context.newCDPSession(page);
    await page.goto(`${backend.baseUrl}/`);
    await page.waitForSelector('[data-testid="workspace-frame"]', { timeout: 90_000 });
    await walk.reveal(page, CYCLE_TASK);
    return { page, cdp, backend, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

// Starts the cycled task's agent, as the window's walk does before its first cycle.
export const startCycleAgent = (backend) =>
  invokeFromNode(backend, "start_stage_agent", { taskId: CYCLE_TASK, stage: "scope", mode: null, resumeSessionId: null });

// One tab cycle: the cycled task's tab opened until its agent's marker shows, then closed.
export async function tabCycle(page) {
  await walk.open(page, CYCLE_TASK, MARKER);
  await walk.close(page, CYCLE_TASK);
}

// The sampled bytes allocated by each function itself (not its callees), the most first.
export function allocationsOf(profile, most = 15) {
  const own = new Map();
  const visit = (node, path) => {
    const frame = node.callFrame;
    const name = `${frame.functionName || "(anonymous)"} ${frame.url.split("/").pop()}:${frame.lineNumber + 1}`;
    const where = [name, ...path].slice(0, 3).join(" < ");
    if (node.selfSize > 0) own.set(where, (own.get(where) ?? 0) + node.selfSize);
    for (const child of node.children ?? []) visit(child, [name, ...path]);
  };
  visit(profile.head, []);
  const total = [...own.values()].reduce((a, b) => a + b, 0);
  return { totalKiB: Math.round(total / 1024), top: [...own].sort((a, b) => b[1] - a[1]).slice(0, most) };
}

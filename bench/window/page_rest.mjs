// What korvane's page runs during a minute at rest, on a fresh idle page and again after the
// window memory bench's tab cycles (window_memory_page.js: a task whose agent runs, its tab
// opened and closed C times), through the real page and the real back end (korvane-test-bridge)
// in headless Debian chromium. An init script wraps the page's timers, animation frames,
// observers, message ports, event stream and fetches before any of the page's scripts, and
// counts per call site what was started, what ran and what is still live; over each minute the
// DevTools protocol samples the page's allocations (collected ones too, so short-lived garbage
// a timer makes shows) and reads the JavaScript heap before and after.
// A closed view that leaves something running shows as a call site that runs after the cycles
// and not on the fresh page (or runs more there). Not a test: it prints what it saw.
//   node bench/window/page_rest.mjs <korvane-test-bridge> [cycles] [rest seconds]
// Serve a front end built after the back end with KORVANE_TEST_ASSETS=<dist> (an unminified
// build, `npx vite build --minify false --outDir <dist> --emptyOutDir` in frontend/, names the
// call sites);
// PAGE_REST_AGENT_IDLE=1 adds a middle minute with the cycled task's agent started but its tab
// never opened: what a running agent alone costs the page at rest.
import { createRequire } from "node:module";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { makeWorld, startBackend } from "../../frontend/e2e/world.mjs";

const here = import.meta.dirname;
const { chromium } = createRequire(resolve(here, "../../frontend/package.json"))("playwright-core");
const [bridge, cyclesArg, restArg] = process.argv.slice(2);
if (!bridge) throw new Error("usage: node bench/window/page_rest.mjs <korvane-test-bridge> [cycles] [rest seconds]");
const cycles = Number(cyclesArg ?? 30);
const restMs = Number(restArg ?? 60) * 1000;
const CYCLE_TASK = "task-bench-item-0";
const MARKER = "bench-agent-waiting";

// The probe, run in the page before its own scripts. Every wrapper's name starts with
// __restProbe, so the call site is the first frame below them.
function installProbe() {
  const sites = new Map();
  const siteOf = () => {
    const frames = (new Error().stack ?? "")
      .split("\n")
      .slice(1)
      .filter((line) => !line.includes("__restProbe"));
    return frames
      .slice(0, 3)
      .map((line) => line.trim().replace(/^at /, "").replace(location.origin, ""))
      .join(" < ");
  };
  const entry = (kind, where) => {
    const key = kind + " " + where;
    let found = sites.get(key);
    if (!found) sites.set(key, (found = { kind, where, started: 0, ran: 0, live: 0, ms: 0 }));
    return found;
  };
  const timed = (record, callback, self, args) => {
    const began = performance.now();
    try {
      return callback.apply(self, args);
    } finally {
      record.ms += performance.now() - began;
    }
  };
  const pending = new Map();
  const original = {
    setTimeout: window.setTimeout.bind(window),
    clearTimeout: window.clearTimeout.bind(window),
    setInterval: window.setInterval.bind(window),
    clearInterval: window.clearInterval.bind(window),
    requestAnimationFrame: window.requestAnimationFrame.bind(window),
    cancelAnimationFrame: window.cancelAnimationFrame.bind(window),
  };
  const settle = (table, id) => {
    const record = table.get(id);
    if (record) {
      record.live -= 1;
      table.delete(id);
    }
  };
  const timeouts = new Map();
  window.setTimeout = function __restProbe_setTimeout(callback, delay, ...rest) {
    const record = entry("timeout", siteOf());
    record.started += 1;
    record.live += 1;
    if (typeof callback !== "function") return original.setTimeout(callback, delay, ...rest);
    const id = original.setTimeout(
      function __restProbe_timeoutFired(...args) {
        settle(timeouts, id);
        record.ran += 1;
        return timed(record, callback, this, args);
      },
      delay,
      ...rest,
    );
    timeouts.set(id, record);
    return id;
  };
  window.clearTimeout = function __restProbe_clearTimeout(id) {
    settle(timeouts, id);
    return original.clearTimeout(id);
  };
  const intervals = new Map();
  window.setInterval = function __restProbe_setInterval(callback, delay, ...rest) {
    const record = entry("interval", siteOf() + " every " + delay + " ms");
    record.started += 1;
    record.live += 1;
    const id = original.setInterval(
      function __restProbe_intervalFired(...args) {
        record.ran += 1;
        return timed(record, callback, this, args);
      },
      delay,
      ...rest,
    );
    intervals.set(id, record);
    return id;
  };
  window.clearInterval = function __restProbe_clearInterval(id) {
    settle(intervals, id);
    return original.clearInterval(id);
  };
  const frames = new Map();
  window.requestAnimationFrame = function __restProbe_requestAnimationFrame(callback) {
    const record = entry("frame", siteOf());
    record.started += 1;
    record.live += 1;
    const id = original.requestAnimationFrame(function __restProbe_frameFired(time) {
      settle(frames, id);
      record.ran += 1;
      return timed(record, callback, this, [time]);
    });
    frames.set(id, record);
    return id;
  };
  window.cancelAnimationFrame = function __restProbe_cancelAnimationFrame(id) {
    settle(frames, id);
    return original.cancelAnimationFrame(id);
  };
  // React's scheduler and others post to a message port to run soon after the current task.
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function __restProbe_portPost(...args) {
    entry("port message", siteOf()).started += 1;
    return post.apply(this, args);
  };
  // Observers: made where, how many targets they watch now, how often they ran.
  for (const name of ["ResizeObserver", "MutationObserver", "IntersectionObserver"]) {
    const Base = window[name];
    if (!Base) continue;
    window[name] = class extends Base {
      constructor(callback, options) {
        const record = entry(name, siteOf());
        super(function __restProbe_observed(...args) {
          record.ran += 1;
          return timed(record, callback, this, args);
        }, options);
        record.started += 1;
        this.__restProbeRecord = record;
        this.__restProbeTargets = 0;
      }
      observe(...args) {
        this.__restProbeTargets += 1;
        this.__restProbeRecord.live += 1;
        return super.observe(...args);
      }
      unobserve(...args) {
        if (this.__restProbeTargets > 0) {
          this.__restProbeTargets -= 1;
          this.__restProbeRecord.live -= 1;
        }
        return super.unobserve(...args);
      }
      disconnect() {
        this.__restProbeRecord.live -= this.__restProbeTargets;
        this.__restProbeTargets = 0;
        return super.disconnect();
      }
    };
  }
  // Listeners on the window and the document, which outlive any view that adds them.
  const add = EventTarget.prototype.addEventListener;
  const remove = EventTarget.prototype.removeEventListener;
  const listened = new WeakMap();
  const targetName = (target) => (target === window ? "window" : target === document ? "document" : null);
  EventTarget.prototype.addEventListener = function __restProbe_add(type, listener, options) {
    const name = targetName(this);
    if (name && listener) {
      const key = type + (typeof options === "boolean" ? options : !!options?.capture);
      const keys = listened.get(listener) ?? new Map();
      if (!keys.has(key)) {
        const record = entry("listener " + name + ":" + type, siteOf());
        record.started += 1;
        record.live += 1;
        keys.set(key, record);
        listened.set(listener, keys);
      }
    }
    return add.call(this, type, listener, options);
  };
  EventTarget.prototype.removeEventListener = function __restProbe_remove(type, listener, options) {
    if (targetName(this) && listener) {
      const key = type + (typeof options === "boolean" ? options : !!options?.capture);
      const record = listened.get(listener)?.get(key);
      if (record) {
        record.live -= 1;
        listened.get(listener).delete(key);
      }
    }
    return remove.call(this, type, listener, options);
  };
  // What the back end sends (the event stream) and what the page asks of it (fetches).
  const Source = window.EventSource;
  window.EventSource = class extends Source {
    constructor(...args) {
      super(...args);
      add.call(this, "message", (event) => {
        let name = "unparsed";
        try {
          const item = JSON.parse(event.data);
          name = String(item.event ?? item.name ?? Object.keys(item).join(","));
        } catch {}
        const record = entry("event", name);
        record.ran += 1;
        record.ms += event.data.length;
      });
    }
  };
  const fetchBefore = window.fetch.bind(window);
  window.fetch = function __restProbe_fetch(input, init) {
    let what = String(input?.url ?? input).replace(location.origin, "");
    try {
      if (typeof init?.body === "string") what += " " + JSON.parse(init.body).cmd;
    } catch {}
    entry("fetch", what).started += 1;
    return fetchBefore(input, init);
  };
  // What ran since the last reset; live counts are as they stand.
  window.__restProbe = {
    snapshot() {
      return [...sites.values()].map((record) => ({ ...record, ms: Math.round(record.ms * 10) / 10 }));
    },
    // CSS animations and transitions running now, by what they move: one that never ends
    // repaints its element every frame.
    animations() {
      const describe = (element) =>
        element
          ? element.tagName.toLowerCase() +
            (typeof element.className === "string" && element.className ? "." + element.className.split(" ")[0] : "") +
            (element.isConnected ? "" : " (detached)")
          : "?";
      return document
        .getAnimations()
        .filter((animation) => animation.playState === "running")
        .map((animation) => {
          const timing = animation.effect?.getTiming();
          return (
            `${animation.animationName ?? animation.transitionProperty ?? "animation"} on ${describe(animation.effect?.target)}` +
            (timing?.iterations === Infinity ? " (endless)" : "")
          );
        });
    },
    reset() {
      for (const record of sites.values()) {
        record.started = 0;
        record.ran = 0;
        record.ms = 0;
      }
    },
  };
}

// A back-end command from here, as the page's transport sends one.
async function invokeFromNode(backend, cmd, args) {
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
function writeTasks(repo, count) {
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
function agentSteps() {
  let lines = "";
  for (let n = 0; n < 600; n++)
    lines +=
      `\x1b[33m${String(n).padStart(4)}\x1b[0m reading \x1b[36msrc/module_${n % 37}/part_${n}.cpp\x1b[0m` +
      " and planning the next step of the work\r\n";
  return JSON.stringify([{ print: lines }, { print: `${MARKER}\r\n` }, { waitForever: true }]);
}

// The walk's steps, as window_memory_page.js takes them.
const walk = {
  reveal: async (page, taskId) => {
    const row = `[data-testid="sidebar"] [data-task-id="${taskId}"]`;
    if (await page.$(row)) return;
    await page.evaluate(() => {
      for (const fold of document.querySelectorAll('[data-testid="sidebar"] [aria-label^="Expand "]')) fold.click();
    });
    await page.waitForSelector(row);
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
    await page.waitForFunction(
      ({ taskId, marker }) => {
        const shown = document.querySelector(
          `[data-testid="task-tab-content"][data-task-id="${taskId}"] [data-testid="stage-terminal"] .xterm`,
        );
        const terminal = window.__korvane_terminal_pool_v1__?.entries?.get(taskId)?.terminal;
        if (!shown || !terminal) return false;
        const buffer = terminal.buffer.active;
        for (let i = 0; i < buffer.length; i++)
          if (buffer.getLine(i)?.translateToString(true).includes(marker)) return true;
        return false;
      },
      { taskId, marker },
      { timeout: 60_000, polling: 50 },
    );
    await walk.frames(page, 3);
  },
  close: async (page, taskId) => {
    const tab = `[data-tab-slot] [data-tab-id="${taskId}"]`;
    await page.waitForSelector(tab);
    await page.evaluate(
      (selector) => document.querySelector(selector).parentElement.querySelector("[data-tab-close]").click(),
      tab,
    );
    await page.waitForSelector(tab, { state: "detached" });
    await walk.frames(page, 2);
  },
};

// One minute (restMs) at rest: the page's own counts, its allocations sampled, its heap.
async function rest(page, cdp, label) {
  await cdp.send("HeapProfiler.collectGarbage");
  const before = await metrics(cdp);
  await page.evaluate(() => window.__restProbe.reset());
  await cdp.send("HeapProfiler.startSampling", {
    samplingInterval: 4096,
    includeObjectsCollectedByMajorGC: true,
    includeObjectsCollectedByMinorGC: true,
  });
  await new Promise((done) => setTimeout(done, restMs));
  const { profile } = await cdp.send("HeapProfiler.stopSampling");
  const sites = await page.evaluate(() => window.__restProbe.snapshot());
  const animations = await page.evaluate(() => window.__restProbe.animations());
  const after = await metrics(cdp);
  await cdp.send("HeapProfiler.collectGarbage");
  const collected = await metrics(cdp);
  return { label, before, after, collected, sites, animations, allocations: allocationsOf(profile) };
}

async function metrics(cdp) {
  const { metrics: list } = await cdp.send("Performance.getMetrics");
  const pick = Object.fromEntries(list.map(({ name, value }) => [name, value]));
  return {
    heapUsedKiB: Math.round(pick.JSHeapUsedSize / 1024),
    nodes: pick.Nodes,
    listeners: pick.JSEventListeners,
    documents: pick.Documents,
    scriptMs: Math.round(pick.ScriptDuration * 1000),
    taskMs: Math.round(pick.TaskDuration * 1000),
    layouts: pick.LayoutCount,
    styles: pick.RecalcStyleCount,
  };
}

// The sampled bytes allocated by each function itself (not its callees), the most first.
function allocationsOf(profile) {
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
  return { totalKiB: Math.round(total / 1024), top: [...own].sort((a, b) => b[1] - a[1]).slice(0, 15) };
}

function print(result) {
  const { label, before, after, collected, sites, animations, allocations } = result;
  console.log(`\n== ${label}`);
  console.log(
    `heap KiB ${before.heapUsedKiB} -> ${after.heapUsedKiB} (after a collection ${collected.heapUsedKiB});` +
      ` nodes ${before.nodes} -> ${after.nodes}; listeners ${before.listeners} -> ${after.listeners};` +
      ` script ms ${after.scriptMs - before.scriptMs}; task ms ${after.taskMs - before.taskMs};` +
      ` layouts ${after.layouts - before.layouts}; style recalcs ${after.styles - before.styles}`,
  );
  console.log(`allocated over the rest (sampled, collected included): ${allocations.totalKiB} KiB`);
  for (const [where, bytes] of allocations.top)
    console.log(`  ${String(Math.round(bytes / 1024)).padStart(7)} KiB  ${where}`);
  console.log("what ran or is live (kind, started, ran, live, ms or bytes, site):");
  const shown = sites
    .filter((s) => s.started > 0 || s.ran > 0 || (s.live > 0 && !s.kind.startsWith("listener")))
    .sort((a, b) => b.ran + b.started - (a.ran + a.started));
  for (const s of shown)
    console.log(
      `  ${s.kind.padEnd(16)} ${String(s.started).padStart(5)} ${String(s.ran).padStart(5)} ${String(s.live).padStart(4)} ${String(s.ms).padStart(8)}  ${s.where}`,
    );
  console.log(`running animations: ${animations.length ? animations.join("; ") : "none"}`);
  const listeners = sites.filter((s) => s.kind.startsWith("listener") && s.live > 0);
  console.log(
    `live listeners on window/document: ${listeners.reduce((n, s) => n + s.live, 0)}` +
      ` (${listeners.map((s) => `${s.kind.slice(9)} ${s.live}`).join(", ")})`,
  );
}

const world = makeWorld();
writeTasks(world.repo, 20);
world.env.FAKE_CLAUDE_STEPS = agentSteps();
const backend = await startBackend(bridge, world);
const context = await chromium.launchPersistentContext(mkdtempSync(join(world.root, "chromium-")), {
  executablePath: process.env.KORVANE_CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-webgl", "--no-first-run", "--disable-extensions"],
  env: { ...process.env, HOME: world.home },
  viewport: { width: 1280, height: 800 },
});
try {
  const page = await context.newPage();
  await page.route("https://github.com/**", (route) => route.fulfill({ status: 404, body: "" }));
  // The window's shell says no GPU draws its page under Xvfb: the page then keeps the default renderer.
  await page.addInitScript(
    ({ settings, probe }) => {
      window.__KORVANE_TEST_BRIDGE__ = settings;
      window.__KORVANE_WEBVIEW_GPU__ = false;
      new Function(`(${probe})()`)();
    },
    { settings: { baseUrl: backend.baseUrl, token: backend.token }, probe: installProbe.toString() },
  );
  page.on("pageerror", (error) => console.log(`page error: ${error.message}`));
  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable");
  await page.goto(`${backend.baseUrl}/`);
  await page.waitForSelector('[data-testid="workspace-frame"]', { timeout: 90_000 });
  await walk.reveal(page, CYCLE_TASK);
  // Idle as the window bench takes it: 30 s at least after the page loaded.
  await page.waitForTimeout(Math.max(0, 30_000 - (await page.evaluate(() => performance.now()))));
  print(await rest(page, cdp, "fresh idle page"));

  await invokeFromNode(backend, "start_stage_agent", {
    taskId: CYCLE_TASK,
    stage: "scope",
    mode: null,
    resumeSessionId: null,
  });
  if (process.env.PAGE_REST_AGENT_IDLE) {
    await page.waitForTimeout(8_000);
    print(await rest(page, cdp, "the agent started, its tab never opened"));
  }
  for (let cycle = 0; cycle < cycles; cycle++) {
    await walk.open(page, CYCLE_TASK, MARKER);
    await walk.close(page, CYCLE_TASK);
  }
  // As the bench's point after the cycles: its settle, then the read.
  await page.waitForTimeout(12_000);
  print(await rest(page, cdp, `after ${cycles} tab cycles`));
} finally {
  await context.close();
  await backend.stop();
  world.cleanup();
}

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
import { allocationsOf, openWalkPage, startCycleAgent, tabCycle } from "./page_walk.mjs";

const [bridge, cyclesArg, restArg] = process.argv.slice(2);
if (!bridge) throw new Error("usage: node bench/window/page_rest.mjs <korvane-test-bridge> [cycles] [rest seconds]");
const cycles = Number(cyclesArg ?? 30);
const restMs = Number(restArg ?? 60) * 1000;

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

const { page, cdp, backend, stop } = await openWalkPage(bridge, { init: installProbe });
try {
  await cdp.send("Performance.enable");
  // Idle as the window bench takes it: 30 s at least after the page loaded.
  await page.waitForTimeout(Math.max(0, 30_000 - (await page.evaluate(() => performance.now()))));
  print(await rest(page, cdp, "fresh idle page"));

  await startCycleAgent(backend);
  if (process.env.PAGE_REST_AGENT_IDLE) {
    await page.waitForTimeout(8_000);
    print(await rest(page, cdp, "the agent started, its tab never opened"));
  }
  for (let cycle = 0; cycle < cycles; cycle++) await tabCycle(page);
  // As the bench's point after the cycles: its settle, then the read.
  await page.waitForTimeout(12_000);
  print(await rest(page, cdp, `after ${cycles} tab cycles`));
} finally {
  await stop();
}

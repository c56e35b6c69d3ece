// The window memory bench's walk through the page, run in the loaded page by the shell
// (KORVANE_PAGE_SCRIPT). window_memory.sh puts a `window.__KORVANE_BENCH__` line before it
// with the tasks to use and the pause it needs to measure. At each point the page lets go
// of what it can (a full collection when the web process offers one), waits for the page
// to settle, reports "bench_point" with its own counts, and holds still while the
// script reads the processes' memory.
(async function () {
  const bench = window.__KORVANE_BENCH__;
  const ipc = window.__KORVANE_BRIDGE__;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  if (!ipc || !bench) { console.error("[bench] no bridge or no bench settings in the page"); return; }

  // Counts of what an unmounted view may leave behind: listeners on the window and the
  // document, and live intervals, from the moment this script starts.
  const listeners = new Map();
  const countListener = (target, type, delta) => {
    if (target !== window && target !== document) return;
    const key = (target === window ? "window:" : "document:") + type;
    listeners.set(key, (listeners.get(key) ?? 0) + delta);
  };
  const add = EventTarget.prototype.addEventListener;
  const remove = EventTarget.prototype.removeEventListener;
  const seen = new WeakMap();
  EventTarget.prototype.addEventListener = function (type, listener, options) {
    if (listener && (this === window || this === document)) {
      const capture = typeof options === "boolean" ? options : !!options?.capture;
      const key = type + (capture ? ":c" : "");
      const keys = seen.get(listener) ?? new Set();
      if (!keys.has(key)) { keys.add(key); seen.set(listener, keys); countListener(this, type, 1); }
    }
    return add.call(this, type, listener, options);
  };
  EventTarget.prototype.removeEventListener = function (type, listener, options) {
    if (listener && (this === window || this === document)) {
      const capture = typeof options === "boolean" ? options : !!options?.capture;
      const key = type + (capture ? ":c" : "");
      const keys = seen.get(listener);
      if (keys?.delete(key)) countListener(this, type, -1);
    }
    return remove.call(this, type, listener, options);
  };
  const intervals = new Set();
  const setIntervalBefore = window.setInterval;
  const clearIntervalBefore = window.clearInterval;
  window.setInterval = function (...args) { const id = setIntervalBefore.apply(window, args); intervals.add(id); return id; };
  window.clearInterval = function (id) { intervals.delete(id); return clearIntervalBefore.call(window, id); };

  // The commands the page sends between two points, and the event subscriptions it holds:
  // a subscription a closed view never drops, or a fetch repeated per view, shows here.
  const commands = new Map();
  let subscriptions = 0;
  let selfTestDone = false;
  const handler = window.webkit?.messageHandlers?.korvane;
  if (handler) {
    const post = handler.postMessage.bind(handler);
    handler.postMessage = function (message) {
      if (message && typeof message.cmd === "string" && !(message.id > 2000000000)) {
        commands.set(message.cmd, (commands.get(message.cmd) ?? 0) + 1);
        if (message.cmd === "plugin:event|listen") subscriptions += 1;
        if (message.cmd === "plugin:event|unlisten") subscriptions -= 1;
        if (message.cmd === "korvane_diagnostic_report" && String(message.args).includes('"after_navigation"')) selfTestDone = true;
      }
      return post(message);
    };
  }
  const commandsSince = () => {
    const sent = Object.fromEntries([...commands].sort((a, b) => b[1] - a[1]));
    commands.clear();
    return sent;
  };

  // Elements made from now on, held weakly: one still alive after a collection but out of
  // the page is a detached node something keeps (a module-level map, a stale ref).
  const made = [];
  for (const name of ["createElement", "createElementNS"]) {
    const create = Document.prototype[name];
    Document.prototype[name] = function (...args) {
      const element = create.apply(this, args);
      made.push(new WeakRef(element));
      return element;
    };
  }
  // The kept ones by tag and class, the most common first: what names the holder.
  const detachedKept = () => {
    const kinds = new Map();
    let kept = 0;
    for (let i = made.length - 1; i >= 0; i--) {
      const element = made[i].deref();
      if (!element) made.splice(i, 1);
      else if (!element.isConnected) {
        kept++;
        const kind = element.tagName.toLowerCase() + (typeof element.className === "string" && element.className ? "." + element.className.split(" ")[0] : "");
        kinds.set(kind, (kinds.get(kind) ?? 0) + 1);
      }
    }
    return { kept, kinds: [...kinds].sort((a, b) => b[1] - a[1]).slice(0, 6).map(([kind, n]) => kind + " " + n).join(", ") };
  };

  // Whatever `receive` is set, whenever, stays behind this one: the page's bridge sets its own
  // at its first call, and the window's self-test (the road) has already put an accessor of its
  // own in place, which keeps the page's behind it. Read through that accessor and set through
  // it, the chain runs one way; bound to what its getter returns and assigned over, the two
  // called each other without end.
  const waiting = new Map();
  const before = Object.getOwnPropertyDescriptor(ipc, "receive");
  let behind = before?.get ? before.get.call(ipc) : ipc.receive.bind(ipc);
  const receive = function (items) {
    const rest = [];
    for (const item of items) {
      const entry = waiting.get(item.id);
      if (entry) { waiting.delete(item.id); item.ok ? entry.resolve(item.value) : entry.reject(item.error); }
      else rest.push(item);
    }
    if (rest.length) behind(rest);
  };
  Object.defineProperty(ipc, "receive", {
    configurable: true, enumerable: true, get: () => receive,
    set: (own) => { if (before?.set) before.set.call(ipc, own); else behind = own; } });
  // Ids far above the page's own (and the self-test's), so they never meet.
  let next = 2000000000;
  const call = (cmd, args) => new Promise((resolve, reject) => {
    const id = ++next;
    waiting.set(id, { resolve, reject });
    window.webkit.messageHandlers.korvane.postMessage({ token: ipc.token, id, cmd, args: JSON.stringify(args) });
  });
  const report = (fields) => call("korvane_diagnostic_report", { report: fields }).catch(() => {});
  const waitFor = async (find, ms) => {
    for (let waited = 0; waited < ms; waited += 50) { const found = find(); if (found) return found; await sleep(50); }
    return null;
  };
  const frames = (n) => new Promise((resolve) => {
    const step = () => (n-- <= 0 ? resolve() : requestAnimationFrame(step));
    step();
  });
  const fail = async (why) => { await report({ bench_failed: why }); throw new Error(why); };

  const pool = () => window.__korvane_terminal_pool_v1__;
  // Whether the marker, the agent's last line, shows on the terminal's screen (its last rows, where
  // the last line printed stays). Read on the screen's rows alone: read over the whole scrollback
  // at each poll, the walk's own strings would be much of what a cycle allocates.
  const showsMarker = (taskId) => {
    const terminal = pool()?.entries?.get(taskId)?.terminal;
    if (!terminal) return false;
    const buffer = terminal.buffer.active;
    for (let i = buffer.length - 1; i >= Math.max(0, buffer.length - terminal.rows); i--)
      if (buffer.getLine(i)?.translateToString(true).includes(bench.marker)) return true;
    return false;
  };
  const row = (taskId) => document.querySelector('[data-testid="sidebar"] [data-task-id="' + taskId + '"]');
  const tabOf = (taskId) => document.querySelector('[data-tab-slot] [data-tab-id="' + taskId + '"]');
  const terminalShown = (taskId) =>
    document.querySelector('[data-testid="task-tab-content"][data-task-id="' + taskId + '"] [data-testid="stage-terminal"] .xterm') &&
    showsMarker(taskId);

  // A task's row may sit in a folded section of the sidebar: open the sections once.
  async function reveal(taskId) {
    if (row(taskId)) return row(taskId);
    for (const fold of document.querySelectorAll('[data-testid="sidebar"] [aria-label^="Expand "]')) fold.click();
    return waitFor(() => row(taskId), 15000);
  }
  async function open(taskId) {
    if (!(await reveal(taskId))) await fail("no sidebar row for " + taskId);
    row(taskId).click();
    if (!(await waitFor(() => terminalShown(taskId), 30000))) await fail("the terminal of " + taskId + " did not show its agent");
    await frames(3);
  }
  async function close(taskId) {
    const tab = await waitFor(() => tabOf(taskId), 5000);
    if (!tab) await fail("no tab for " + taskId);
    tab.parentElement.querySelector("[data-tab-close]").click();
    if (!(await waitFor(() => !tabOf(taskId), 5000))) await fail("the tab of " + taskId + " did not close");
    await frames(2);
  }
  async function startAgent(taskId) {
    try {
      await call("start_stage_agent", { taskId, stage: "scope", mode: null, resumeSessionId: null });
    } catch (error) { await fail("start_stage_agent " + taskId + ": " + error); }
  }

  // Young garbage the page no longer reaches is collected before a figure is read. The page
  // has no call that collects (JSC's $vm is closed in release builds; the shell's collection
  // comes only once the views have stopped changing), so short-lived garbage makes the
  // collector run. Those are young-generation collections:
  // what a closed view let go after living a while waits for JSC's next full collection,
  // which comes once the old generation nears twice its size after the last one, or under
  // memory pressure. So "detached_elements_kept" counts such garbage as well as what the
  // page truly keeps; a count near zero at some points and large at others is the former.
  async function collect() {
    for (let round = 0; round < 3; round++) {
      for (let mb = 0; mb < bench.garbageMb; mb++) {
        let junk = new Array(1 << 17).fill(mb);
        junk = null;
      }
      await sleep(300);
    }
  }
  // A full collection, for telling what closed views left as garbage from what the page keeps:
  // buffers held across young collections grow the old generation (their size counts towards
  // it) until an object promoted before is gone, which only a full collection takes. The held
  // buffers are then emptied in place (transfer), so they leave no garbage of their own.
  // Says how many MB it held and whether the full collection came.
  async function collectFully() {
    let promoted = { text: "x".repeat(1024) };
    const gone = new WeakRef(promoted);
    await collect();
    await collect();
    promoted = null;
    const held = [];
    let mb = 0;
    for (; mb < 1024 && gone.deref(); mb += 16) {
      held.push(new ArrayBuffer(16 << 20));
      await collect();
    }
    for (const buffer of held) buffer.transfer(0);
    held.length = 0;
    await collect();
    return "held " + mb + " MB, " + (gone.deref() ? "no full collection" : "full collection");
  }
  // The files the page fetched since the last point: code a view loads on first use shows here.
  let resourcesSeen = 0;
  const newResources = () => {
    const all = performance.getEntriesByType("resource");
    const fresh = all.slice(resourcesSeen).map((entry) => entry.name.replace(location.origin, ""));
    resourcesSeen = all.length;
    return fresh;
  };
  // What draws the page's WebGL: the terminal's GPU renderer is used only on a GPU.
  const glRenderer = () => {
    try {
      const gl = document.createElement("canvas").getContext("webgl2");
      const info = gl?.getExtension("WEBGL_debug_renderer_info");
      const name = gl ? String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER)) : "no WebGL";
      gl?.getExtension("WEBGL_lose_context")?.loseContext();
      return name;
    } catch (error) { return "failed: " + error; }
  };
  // A point after a rest makes no garbage of its own first: it reads what the window gave
  // back by itself, as a builder's idle window would.
  async function point(name, { garbage = true } = {}) {
    await sleep(bench.settleMs);
    if (garbage) await collect();
    await sleep(1000);
    const counts = {
      dom_nodes: document.getElementsByTagName("*").length,
      canvases: document.getElementsByTagName("canvas").length,
      xterm_widgets: document.querySelectorAll(".xterm").length,
      pooled_terminals: pool()?.size ?? 0,
      open_tabs: document.querySelectorAll("[data-tab-slot]").length,
      intervals: intervals.size,
      listeners: Object.fromEntries([...listeners].filter(([, n]) => n !== 0)),
      fetched: newResources(),
      ...(({ kept, kinds }) => ({ detached_elements_kept: kept, detached_kinds: kinds }))(detachedKept()),
      event_subscriptions: subscriptions,
      commands: commandsSince(),
    };
    await report({ bench_point: name, ...counts });
    await sleep(bench.measureMs);
  }

  // The road's mode (road_memory.sh): the window smoke test's self-test walks a task to its
  // merge in this page; once it has reported its end, the figures after the road, then with
  // every tab closed, then once a full collection has run.
  if (bench.mode === "road") {
    if (!(await waitFor(() => selfTestDone, 900000))) await fail("the self-test's road did not end");
    await point("after the road");
    for (const tab of [...document.querySelectorAll("[data-tab-slot] [data-tab-id]")]) {
      await close(tab.getAttribute("data-tab-id"));
    }
    await point("road tabs closed");
    await point("road tabs closed, " + (await collectFully()));
    await report({ bench_done: true });
    return;
  }

  if (!(await waitFor(() => document.querySelector('[data-testid="workspace-frame"]'), 60000))) await fail("the workspace did not show");
  if (!(await reveal(bench.cycleTask))) await fail("the sidebar did not list the tasks");
  bench.prelude?.();
  // Idle is what a builder sees at rest: past the shell's drop of start-up's code pages too.
  await sleep(Math.max(0, (bench.idleAtMs ?? 0) - performance.now()));
  await point("idle");
  if (bench.mode === "idle") { await report({ bench_done: true }); return; }

  await startAgent(bench.cycleTask);
  await open(bench.cycleTask);
  await close(bench.cycleTask);
  await point("one tab cycle");
  const openTimes = [];
  const timedOpen = async (taskId) => {
    const started = performance.now();
    await open(taskId);
    return performance.now() - started;
  };
  for (let cycle = 1; cycle < bench.cycles; cycle++) {
    openTimes.push(await timedOpen(bench.cycleTask));
    await close(bench.cycleTask);
  }
  // The cycles' mode (window_floor.sh): how far the window has come back a minute on. The bench
  // makes no garbage of its own after the cycles there: hundreds of MB of it, made after the
  // shell's one collection of the quiet spell, would be left for the minute to read.
  await point(bench.cycles + " tab cycles", { garbage: bench.mode !== "cycles" });
  if (bench.mode === "cycles") {
    await sleep(60000);
    await point("a minute after " + bench.cycles + " tab cycles", { garbage: false });
    // What of that the page keeps, apart from what only JSC's next full collection takes.
    await point(bench.cycles + " tab cycles, then " + (await collectFully()));
    // What the rest cost the next view: its open against the cycles' own (a release after the
    // quiet spell that dropped compiled code or caches shows here).
    const afterRest = await timedOpen(bench.cycleTask);
    await close(bench.cycleTask);
    const sorted = [...openTimes].sort((a, b) => a - b);
    await report({ bench_done: true, tab_open_ms: { cycles_median: Math.round(sorted[sorted.length >> 1]), after_rest: Math.round(afterRest) } });
    return;
  }

  for (const taskId of bench.pageTasks) await startAgent(taskId);
  for (const taskId of bench.pageTasks) await open(taskId);
  await point(bench.pageTasks.length + " task pages open");
  for (const taskId of bench.pageTasks) await close(taskId);
  await point(bench.pageTasks.length + " task pages closed");
  await report({ bench_done: true, gl_renderer: glRenderer() });
})();

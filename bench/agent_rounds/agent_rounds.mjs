// The back end's memory over many agent starts and stops on one task: the real back end
// without a window (korvane-test-bridge, in the browser tests' world of frontend/e2e/world.mjs,
// with the stand-in agent CLI first on PATH as `claude`), driven over its loopback protocol as
// the page drives it: the event stream open and read throughout, and each round
//   start_stage_agent (scope)   the agent starts through the real launch road;
//   pty:output                  it has said its line (the page binds its terminal then:
//                               list_pty_sessions, replay_agent_terminal, stage_run_state);
//   abort_stage                 the builder stops it;
//   pty:exit                    it has ended, and no session of the task is live any more.
// The memory of the back end's process, from /proc/<pid>/smaps_rollup (RSS, PSS, anonymous)
// and malloc's own figures (in use and free, through the bridge's test_malloc_stats), at
//   served        the back end serves and the task is made, before any round;
//   first round   after the first round, idle (what every first start sets up once);
//   end, idle     after the last round, idle;
// each idle point after the settle seconds, for each count of rounds side by side (a fresh
// world and back end each). The line after each run is end minus first round, and per round.
// "live" counts the sessions running at the point: the project's own agent that the opening
// starts (the matrix curator) stays at work throughout, as the stand-in keeps every agent
// until it is stopped.
// Not a test: it prints figures. Needs a test build (scripts/build).
// KORVANE_BENCH_MALLOC_INFO=<prefix>: each point's malloc_info report is written to <prefix>-<point>.xml;
// KORVANE_BENCH_KEEP_WORLD=1: each run's world is kept, and named, for a look at what it left.
// Run: node bench/agent_rounds/agent_rounds.mjs <korvane-test-bridge> [rounds ...] [--settle seconds]
//   default rounds: 60 600; default settle: 10 seconds, past the back end's quiet release (5 s).
import { readFileSync, writeFileSync } from "node:fs";
import { invokeBackend, keepSessionEvent, readBackendEvents } from "../../frontend/e2e/backendCalls.mjs";
import { makeWorld, startBackend } from "../../frontend/e2e/world.mjs";

const args = process.argv.slice(2);
const bridge = args.shift();
if (!bridge) {
  console.error(
    "usage: node bench/agent_rounds/agent_rounds.mjs <korvane-test-bridge> [rounds ...] [--settle seconds]",
  );
  process.exit(2);
}
let settleSeconds = 10;
const counts = [];
while (args.length) {
  const arg = args.shift();
  if (arg === "--settle") settleSeconds = Number(args.shift());
  else counts.push(Number(arg));
}
if (counts.length === 0) counts.push(60, 600);

const AGENT_LINE = "agent-rounds-started";
// A safety net for what never comes: on a loaded machine one start of the stand-in is seconds.
const WAIT_MS = 90_000;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/** The back end's process: the child of this one (startBackend spawns it) started on the world's project. */
function childPid(world) {
  const found = readFileSync("/proc/self/task/" + process.pid + "/children", "utf8")
    .trim()
    .split(/\s+/);
  for (const pid of found) {
    try {
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
      if (cmdline.includes(world.repo)) return Number(pid);
    } catch {
      // gone meanwhile
    }
  }
  throw new Error("the back end's process was not found among this process's children");
}

/** RSS, PSS and anonymous memory in kB, from smaps_rollup. */
function rollup(pid) {
  const figures = {};
  for (const line of readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").split("\n")) {
    const found = /^(Rss|Pss|Anonymous):\s+(\d+) kB$/.exec(line);
    if (found) figures[found[1]] = Number(found[2]);
  }
  return figures;
}

function threads(pid) {
  return Number(/^Threads:\s+(\d+)$/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
}

class Backend {
  constructor(backend) {
    this.backend = backend;
    this.outputs = new Map(); // session id -> text said so far
    this.exits = new Set();
    this.waiters = [];
    this.abort = new AbortController();
  }

  async invoke(cmd, args = {}) {
    const reply = await invokeBackend(this.backend, cmd, args);
    if (!reply.ok) throw new Error(`${cmd} failed: ${JSON.stringify(reply.error)}`);
    return reply.value;
  }

  /** Reads the event stream as a page does, until stopped; keeps what the rounds wait for. */
  listen() {
    return readBackendEvents(this.backend, this.abort.signal, (item) => this.take(item));
  }

  take(item) {
    keepSessionEvent(this, item);
    for (const waiter of this.waiters.splice(0)) waiter();
  }

  async until(what, check) {
    const limit = Date.now() + WAIT_MS;
    while (!check()) {
      if (Date.now() > limit) throw new Error(`waited ${WAIT_MS / 1000} s for ${what}`);
      await Promise.race([new Promise((done) => this.waiters.push(done)), sleep(100)]);
    }
  }

  async liveSessions(taskId) {
    const sessions = await this.invoke("list_pty_sessions");
    return sessions.filter((session) => session.taskId === taskId && session.status === "running");
  }

  async round(taskId) {
    const { sessionId } = await this.invoke("start_stage_agent", {
      taskId,
      stage: "scope",
      mode: null,
      resumeSessionId: null,
    });
    await this.until(`${sessionId} to say its line`, () => (this.outputs.get(sessionId) ?? "").includes(AGENT_LINE));
    // What the page asks once the stage pane binds to the live agent.
    await this.liveSessions(taskId);
    await this.invoke("replay_agent_terminal", { sessionId });
    await this.invoke("stage_run_state", { taskId, stage: "scope" });
    await this.invoke("abort_stage", { sessionId });
    await this.until(`${sessionId} to end`, () => this.exits.has(sessionId));
    this.outputs.delete(sessionId);
    this.exits.delete(sessionId);
    const limit = Date.now() + WAIT_MS;
    while ((await this.liveSessions(taskId)).length > 0) {
      if (Date.now() > limit) throw new Error(`the task still had a live session ${WAIT_MS / 1000} s after the stop`);
      await sleep(50);
    }
  }

  stop() {
    this.abort.abort();
    return this.backend.stop();
  }
}

async function point(name, backend, pid) {
  await sleep(settleSeconds * 1000);
  const memory = rollup(pid);
  const malloc = await backend.invoke("test_malloc_stats");
  const live = (await backend.invoke("list_pty_sessions")).filter((session) => session.status === "running").length;
  if (process.env.KORVANE_BENCH_MALLOC_INFO)
    writeFileSync(`${process.env.KORVANE_BENCH_MALLOC_INFO}-${name.replace(/\W+/g, "-")}.xml`, malloc.infoXml);
  return {
    name,
    rss: memory.Rss,
    pss: memory.Pss,
    anon: memory.Anonymous,
    inUse: Math.round(malloc.inUseBytes / 1024),
    free: Math.round(malloc.freeBytes / 1024),
    arenas: (malloc.infoXml.match(/<heap nr=/g) ?? []).length,
    live,
    threads: threads(pid),
    load: readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" "),
  };
}

async function run(rounds) {
  const world = makeWorld();
  // The agent of every round says its line, then reads its terminal until stopped.
  world.env.FAKE_CLAUDE_STEPS = JSON.stringify([{ print: `${AGENT_LINE}\r\n` }, { waitForever: true }]);
  const started = await startBackend(bridge, world);
  const backend = new Backend(started);
  const points = [];
  const began = Date.now();
  try {
    const pid = childPid(world);
    await backend.listen();
    // The project opened and set up as the window's start view does it.
    await backend.invoke("open_project", { path: world.repo });
    await backend.invoke("init_korvane", { path: world.repo });
    await backend.invoke("open_project", { path: world.repo });
    const task = await backend.invoke("create_task", { title: "Agent rounds" });
    points.push(await point("served", backend, pid));
    for (let round = 1; round <= rounds; round++) {
      await backend.round(task.id);
      if (round === 1) points.push(await point("first round", backend, pid));
      if (round % 100 === 0) process.stderr.write(`${round}/${rounds} rounds, pid ${pid}\n`);
    }
    points.push(await point("end, idle", backend, pid));
  } finally {
    await backend.stop();
    if (process.env.KORVANE_BENCH_KEEP_WORLD) console.log(`world kept: ${world.root}`);
    else world.cleanup();
  }
  return { rounds, points, seconds: (Date.now() - began) / 1000 };
}

const mb = (kb) => (kb / 1024).toFixed(1).padStart(8);
console.log(`== korvane-test-bridge's memory over agent starts and stops on one task (settle ${settleSeconds} s)`);
console.log(
  `${"rounds".padEnd(7)}${"point".padEnd(13)}${"RSS MB".padStart(8)}${"PSS MB".padStart(8)}${"anon MB".padStart(8)}` +
    `${"malloc".padStart(8)}${"free".padStart(8)}${"arenas".padStart(7)}${"threads".padStart(8)}${"live".padStart(5)}   load`,
);
for (const rounds of counts) {
  const { points, seconds } = await run(rounds);
  for (const p of points)
    console.log(
      `${String(rounds).padEnd(7)}${p.name.padEnd(13)}${mb(p.rss)}${mb(p.pss)}${mb(p.anon)}${mb(p.inUse)}${mb(p.free)}` +
        `${String(p.arenas).padStart(7)}${String(p.threads).padStart(8)}${String(p.live).padStart(5)}   ${p.load}`,
    );
  const first = points.find((p) => p.name === "first round");
  const end = points.at(-1);
  if (first && rounds > 1) {
    const per = (kb) => `${((kb * 1024) / (rounds - 1) / 1024).toFixed(1)} kB`;
    console.log(
      `${String(rounds).padEnd(7)}${"growth".padEnd(13)}${mb(end.rss - first.rss)}${mb(end.pss - first.pss)}` +
        `${mb(end.anon - first.anon)}${mb(end.inUse - first.inUse)}${mb(end.free - first.free)}` +
        `   per round: PSS ${per(end.pss - first.pss)}, malloc in use ${per(end.inUse - first.inUse)}; ${seconds.toFixed(0)} s`,
    );
  }
}
console.log("malloc: bytes malloc holds in use and free (mallinfo2's uordblks + hblkhd, and fordblks)");

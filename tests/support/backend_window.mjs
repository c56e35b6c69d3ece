// One korvane window as its page drives it, for tests of several back ends: the real back end
// without a window (korvane-test-bridge), started in a world of frontend/e2e/world.mjs,
// answered over its loopback protocol while its event stream is read throughout, as the page
// does (frontend/e2e/backendCalls.mjs). Two windows started in one world share the builder's
// home and the repository; a world of its own is another builder's.
import { invokeBackend, readBackendEvents } from "../../frontend/e2e/backendCalls.mjs";
import { startBackend } from "../../frontend/e2e/world.mjs";

// A safety net for what never comes: a busy two-core machine starts an agent in seconds.
export const WAIT_MS = 120_000;

const pause = (ms) => new Promise((done) => setTimeout(done, ms));

/** Checks until `check` holds (each event that arrives, or every 50 ms, checks again). */
export async function until(what, check, wake = () => pause(50)) {
  const limit = Date.now() + WAIT_MS;
  while (!(await check())) {
    if (Date.now() > limit) throw new Error(`waited ${WAIT_MS / 1000} s for ${what}`);
    await wake();
  }
}

export class Window {
  constructor(name, backend) {
    this.name = name;
    this.backend = backend;
    this.events = [];
    this.waiters = [];
    this.abort = new AbortController();
  }

  /** Starts a back end in the world and reads its event stream; resolves once both are open. */
  static async open(name, executable, world) {
    const window = new Window(name, await startBackend(executable, world));
    await window.listen();
    return window;
  }

  /** The reply as the page gets it: {ok, value} or {ok: false, error}. */
  invoke(cmd, args = {}) {
    return invokeBackend(this.backend, cmd, args);
  }

  /** The value of a command that must succeed. */
  async call(cmd, args = {}) {
    const reply = await this.invoke(cmd, args);
    if (!reply.ok) throw new Error(`window ${this.name}: ${cmd} failed: ${JSON.stringify(reply.error)}`);
    return reply.value;
  }

  listen() {
    return readBackendEvents(this.backend, this.abort.signal, (item) => {
      this.events.push(item);
      for (const waiter of this.waiters.splice(0)) waiter();
    });
  }

  /** Resolves at the next event, or after 100 ms at the latest. */
  nextEvent() {
    return Promise.race([new Promise((done) => this.waiters.push(done)), pause(100)]);
  }

  until(what, check) {
    return until(`window ${this.name}: ${what}`, check, () => this.nextEvent());
  }

  /** What the session's agent has said in its terminal so far. */
  said(sessionId) {
    return this.events
      .filter(({ event, payload }) => event === "pty:output" && payload?.sessionId === sessionId)
      .map(({ payload }) => Buffer.from(payload.data ?? "", "base64").toString("latin1"))
      .join("");
  }

  ended(sessionId) {
    return this.events.some(({ event, payload }) => event === "pty:exit" && payload?.sessionId === sessionId);
  }

  /** The tasks the newest presence event shows at work in other windows or with other builders ("Active elsewhere"). */
  activeElsewhere() {
    const latest = this.events.findLast(({ event }) => event === "fs:peer-presence-changed");
    return (latest?.payload?.peers ?? []).flatMap((peer) => (peer.activeTasks ?? []).map((task) => task.taskId));
  }

  /** The sessions of the owner (a task id, or a groomer's "backlog-groomer-<item id>") running here. */
  async liveSessions(owner) {
    return (await this.call("list_pty_sessions")).filter(
      (session) => session.taskId === owner && session.status === "running",
    );
  }

  /** The project opened as the window's start view opens it. */
  openProject(world) {
    return this.call("open_project", { path: world.repo });
  }

  /** What the back end has written to its standard error (its log) so far. */
  log() {
    return this.backend.log();
  }

  stop() {
    this.abort.abort();
    return this.backend.stop();
  }
}

/** A case's body that, when it fails, shows what the back ends of `windows()` logged. */
export const showingLogs = (windows, body) => async () => {
  try {
    await body();
  } catch (error) {
    for (const window of windows()) if (window) console.log(`back end ${window.name}'s log:\n${window.log()}`);
    throw error;
  }
};

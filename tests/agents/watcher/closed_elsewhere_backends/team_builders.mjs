// Two builders of one team, each with a real back end (korvane-test-bridge) in a world of
// their own (frontend/e2e/world.mjs: temporary home, identity, stand-in `claude` first on
// PATH), both on the first world's bare origin: the second builder's project is a clone of
// it. Each back end is driven over its loopback protocol as the page drives it, its event
// stream read throughout, so a test waits on what the back end reports.
import { execFileSync } from "node:child_process";
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";

import { makeWorld, startBackend } from "../../../../frontend/e2e/world.mjs";
import { Window } from "../../../support/backend_window.mjs";

const repoRoot = resolve(import.meta.dirname, "..", "..", "..", "..");

/** git's answer in the world's environment (its home, so its identity). */
export function gitOut(world, cwd, ...args) {
  return execFileSync("git", args, { cwd, env: { ...process.env, ...world.env }, stdio: "pipe" })
    .toString()
    .trim();
}

/** The first builder's world: the one makeWorld gives, with a name of its own. */
export function firstWorld() {
  const world = makeWorld();
  setIdentity(world, "First Builder", "first@example.invalid");
  return world;
}

/**
 * A second builder's world: its own home, device and git identity, its project a clone of
 * the first world's bare origin (its own origin and project, made by makeWorld, are dropped).
 */
export function secondWorld(first) {
  const world = makeWorld();
  setIdentity(world, "Second Builder", "second@example.invalid");
  rmSync(world.repo, { recursive: true, force: true });
  rmSync(world.origin, { recursive: true, force: true });
  world.origin = first.origin;
  execFileSync("git", ["clone", "-q", first.origin, world.repo], {
    env: { ...process.env, ...world.env },
    stdio: "pipe",
  });
  return world;
}

function setIdentity(world, name, email) {
  writeFileSync(
    join(world.home, ".gitconfig"),
    `[user]\n\tname = ${name}\n\temail = ${email}\n[init]\n\tdefaultBranch = main\n`,
  );
}

/** A builder's back end started in their world, with its event stream open. */
export class Builder extends Window {
  static async start(bridge, world, name) {
    const builder = new Builder(name, await startBackend(bridge, world), world);
    await builder.listen();
    return builder;
  }

  constructor(name, backend, world) {
    super(name, backend);
    this.world = world;
  }

  /** How many sync statuses the back end has reported so far. */
  get syncStatuses() {
    return this.events.filter(({ event }) => event === "korvane:sync-status-changed").length;
  }

  /** The project opened and set up as the window's start view does it. */
  async openNewProject() {
    await this.call("open_project", { path: this.world.repo });
    await this.call("init_korvane", { path: this.world.repo });
    await this.call("open_project", { path: this.world.repo });
  }

  /**
   * Shares the project folder through git as a team does once it starts to: the checkout's
   * ignore line for it taken out, the folder committed and pushed (by hand, once), and the
   * project opened again, as the builder would reopen it.
   */
  async shareProjectFolder() {
    const { repo } = this.world;
    const ignore = join(repo, ".gitignore");
    const lines = readFileSync(ignore, "utf8").split("\n");
    writeFileSync(ignore, lines.filter((line) => line.trim() !== ".korvane/").join("\n"));
    gitOut(this.world, repo, "add", ".gitignore", ".korvane");
    gitOut(this.world, repo, "commit", "-qm", "Share the project folder");
    gitOut(this.world, repo, "push", "-q", "origin", "main");
    await this.call("open_project", { path: repo });
  }

  /** Turns on the automatic push of the project folder in Settings, as a team has it. */
  async enableAutoPush() {
    const loaded = await this.call("read_config");
    const config = structuredClone(loaded);
    config.defaults = { ...(config.defaults ?? {}), autoPushEnabled: true };
    await this.call("write_config", { config, loaded });
  }

  /** The tip of the base branch in this builder's checkout. */
  head() {
    return gitOut(this.world, this.world.repo, "rev-parse", "HEAD");
  }

  /** Whether the commit is in this builder's base branch. */
  holds(commit) {
    try {
      gitOut(this.world, this.world.repo, "merge-base", "--is-ancestor", commit, "HEAD");
      return true;
    } catch {
      return false;
    }
  }

  /**
   * "Sync now", as the page's button asks it: the back end's own pull and push. Resolves once
   * a status the sync reported shows what was asked (`done`, looked at after each status event).
   */
  async syncNow(what, done, cmd = "trigger_sync") {
    const before = this.syncStatuses;
    await this.call(cmd);
    try {
      await this.until(what, async () => this.syncStatuses > before && (await done()));
    } catch (error) {
      error.message += `\nthe sync status: ${JSON.stringify(await this.call("get_sync_status"))}`;
      throw error;
    }
  }

  stop() {
    this.abort.abort();
    return this.backend.stop();
  }
}

/** The tip of main on the shared remote. */
export function remoteTip(world) {
  return gitOut(world, world.repo, "--git-dir", world.origin, "rev-parse", "refs/heads/main");
}

/** Whether the path is in the tree of the commit (by default main's tip on the shared remote). */
export function remoteHas(world, path, commit = remoteTip(world)) {
  return gitOut(world, world.repo, "--git-dir", world.origin, "ls-tree", "--name-only", commit, path) !== "";
}

/**
 * The shared remote's state.json of the task, parsed; null without one. Read from one commit,
 * the tip as it was first looked at: a push meanwhile (a delete) moves the tip, not this read.
 */
export function remoteTaskState(world, taskId) {
  const path = `.korvane/tasks/${taskId}/state.json`;
  const tip = remoteTip(world);
  if (!remoteHas(world, path, tip)) return null;
  return JSON.parse(gitOut(world, world.repo, "--git-dir", world.origin, "show", `${tip}:${path}`));
}

/** What a started agent was started with, as the stand-in CLI recorded it. */
export function agentRecord(world) {
  return JSON.parse(readFileSync(world.agent.record, "utf8"));
}

// The agent CLI's MCP client: the official SDK, as the stand-in CLI uses it.
const sdk = createRequire(join(repoRoot, "tests", "mcp", "interop", "package.json"));
const { Client } = sdk("@modelcontextprotocol/sdk/client/index.js");
const { SSEClientTransport } = sdk("@modelcontextprotocol/sdk/client/sse.js");

/**
 * Calls a tool as the agent CLI would with the korvane server entry of its --mcp-config (the
 * URL and the bearer token it was given), over a connection of its own; the tool's result,
 * or {refused: message} when the server answered the call with an error.
 */
export async function callAsAgent(mcpConfig, name, args) {
  const entry = mcpConfig.mcpServers.korvane;
  const transport = new SSEClientTransport(new URL(entry.url), { requestInit: { headers: entry.headers ?? {} } });
  const client = new Client({ name: "closed-elsewhere-test", version: "1.0.0" });
  await client.connect(transport);
  try {
    return await client.callTool({ name, arguments: args });
  } catch (error) {
    return { refused: String(error.message) };
  } finally {
    await client.close();
  }
}

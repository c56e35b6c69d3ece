// The world a browser test runs in: a temporary home with its XDG folders, a
// git repository with a bare origin, the stand-in programs first on PATH (the
// agent CLI `claude`, whose state a control file sets, and the terminal emulator
// `x-terminal-emulator` among them), and the real back end (korvane-test-bridge)
// started in it, with its port and token.
import { spawn, execFileSync } from "node:child_process";
import {
  existsSync,
  mkdtempSync,
  mkdirSync,
  readFileSync,
  renameSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";

const repoRoot = resolve(import.meta.dirname, "..", "..");

function git(cwd, ...args) {
  execFileSync("git", args, { cwd, stdio: "pipe" });
}

export function makeWorld() {
  const root = mkdtempSync(join(tmpdir(), "korvane-e2e-"));
  const home = join(root, "home");
  const xdg = {
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local", "share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_STATE_HOME: join(home, ".local", "state"),
    XDG_RUNTIME_DIR: join(root, "runtime"),
  };
  // Temporary files of the back end and its agents stay in the world too, so runners side by
  // side share no folder (the guards' logs, for one, default to a folder per user in /tmp).
  const temporary = join(root, "tmp");
  for (const folder of [home, temporary, ...Object.values(xdg)]) mkdirSync(folder, { recursive: true, mode: 0o700 });
  const bin = join(root, "bin");
  mkdirSync(bin);
  symlinkSync(join(repoRoot, "tests", "tools", "fake-claude"), join(bin, "claude"));
  // The sign-in button's terminal: runs the command it is given (`claude /login`), bounded.
  symlinkSync(join(repoRoot, "tests", "tools", "fake-terminal"), join(bin, "x-terminal-emulator"));
  // What a test sets to change the stand-in CLI while the back end runs (setClaudeControl);
  // no file at first, so the environment's defaults hold.
  const claudeControl = join(root, "claude-control.json");
  const terminalRecord = join(root, "terminal-record.jsonl");
  // What a started agent does: says a known line, then reads its terminal until stopped;
  // unless its task has a script of its own in `scripts` (<task id>.json).
  const roles = join(root, "agent-roles");
  mkdirSync(roles);
  const groomers = join(root, "groomer-scripts");
  const groomerRecords = join(root, "groomer-records");
  for (const folder of [groomers, groomerRecords]) mkdirSync(folder);
  const agent = {
    line: "agent-says-hello-42",
    record: join(root, "agent-record.json"),
    input: join(root, "agent-input.txt"),
    scripts: join(root, "agent-scripts"),
    roles,
    groomers,
    groomerRecords,
  };
  mkdirSync(agent.scripts);
  // The project set-up's extractors, scripted by role: each writes what its run is judged by, then ends.
  const writes = (path, text) => ({ runs: [[{ writeFile: { path, text } }]] });
  const extractors = {
    "project-profile-extractor": writes(
      ".korvane/project.md",
      "---\nkorvane:\n  source: extracted\n---\n\n# Project Profile\n\nA browser test project.\n",
    ),
    "design-system-extractor": writes(
      ".korvane/design-system/design-system.md",
      "# Design System\n\nNo styling conventions.\n",
    ),
    "project-rules-extractor": writes(".korvane/ops-rules/rules.json", '{"rules": []}'),
  };
  for (const [role, script] of Object.entries(extractors))
    writeFileSync(join(roles, `${role}.json`), JSON.stringify(script));
  // Every item captured or accepted is groomed by a groomer of its own, with its own token; by
  // default it confirms the item as it stands (holdGroomers makes groomers wait for their steps).
  writeFileSync(join(roles, `${GROOMER_ROLE}.json`), JSON.stringify(groomerScript(false, groomers)));
  // The answers the stand-in `gh` gives, one file per call (tests/tools/fake-gh); none at first, so every call fails.
  const gh = join(root, "gh-answers");
  mkdirSync(gh);
  writeFileSync(
    join(home, ".gitconfig"),
    "[user]\n\tname = Browser Test\n\temail = browser-test@example.invalid\n[init]\n\tdefaultBranch = main\n",
  );
  const env = {
    PATH: `${bin}:${join(repoRoot, "tests", "tools", "fake-gh")}:${process.env.PATH}`,
    HOME: home,
    SHELL: "/bin/sh",
    LANG: "C.UTF-8",
    TMPDIR: temporary,
    TERM: "xterm-256color",
    FAKE_CLAUDE_STEPS: JSON.stringify([{ print: `${agent.line}\r\n` }, { waitForever: true }]),
    FAKE_CLAUDE_RECORD: agent.record,
    FAKE_CLAUDE_GROOMER_RECORDS: agent.groomerRecords,
    FAKE_CLAUDE_INPUT: agent.input,
    FAKE_CLAUDE_SCRIPTS: agent.scripts,
    FAKE_CLAUDE_ROLE_SCRIPTS: roles,
    FAKE_CLAUDE_CONTROL: claudeControl,
    FAKE_TERMINAL_RECORD: terminalRecord,
    KORVANE_FAKE_GH_DIR: gh,
    // A front end built after the back end is served in place of the one it embeds.
    ...(process.env.KORVANE_TEST_ASSETS ? { KORVANE_TEST_ASSETS: process.env.KORVANE_TEST_ASSETS } : {}),
    ...xdg,
  };
  const origin = join(root, "origin.git");
  const repo = join(root, "project");
  mkdirSync(repo);
  const gitEnv = { ...process.env, ...env };
  execFileSync("git", ["init", "-q", "--bare", origin], { env: gitEnv });
  execFileSync("git", ["init", "-q", "-b", "main", repo], { env: gitEnv });
  writeFileSync(join(repo, "README.md"), "# Browser test project\n");
  for (const args of [
    ["add", "README.md"],
    ["commit", "-qm", "Start"],
    ["remote", "add", "origin", origin],
    ["push", "-q", "origin", "main"],
  ])
    execFileSync("git", args, { cwd: repo, env: gitEnv, stdio: "pipe" });
  return {
    root,
    home,
    repo,
    origin,
    env,
    agent,
    gh,
    bin,
    claudeControl,
    terminalRecord,
    cleanup: () => rmSync(root, { recursive: true, force: true }),
  };
}

const GROOMER_ROLE = "backlog-groomer";

/** What a groomer does over MCP, as its document says: loads its context, writes the item, completes it. */
export function groomingSteps(fields = {}, summary = "Groomed for the browser test.") {
  const call = (name, args) => ({ toolCall: { name, arguments: args } });
  return [
    call("korvane_get_backlog_context", { grooming_id: "{item_id}" }),
    call("korvane_update_backlog_item", { item_id: "{item_id}", ...fields }),
    call("korvane_complete_grooming", { item_id: "{item_id}", summary }),
  ];
}

// A held groomer waits for the steps handed to its item (handGroomer); one not held grooms at once.
function groomerScript(held, groomers) {
  const steps = held ? [{ playScript: join(groomers, "{item_id}.json") }] : groomingSteps();
  return { runs: [steps] };
}

/** Writes the file whole through a rename, so a reader that waits for it never reads half. */
export function writeWhole(file, text) {
  const temporary = `${file}.test.tmp`;
  writeFileSync(temporary, text);
  renameSync(temporary, file);
}

/**
 * Groomers started from now on wait until the test hands them their steps (held), or groom
 * their item as it stands at once (not held, the default). A scenario that holds them lets go
 * once its items are created, so the groomers of later scenarios hold no agent slot.
 */
export function holdGroomers(world, held) {
  writeWhole(
    join(world.agent.roles, `${GROOMER_ROLE}.json`),
    JSON.stringify(groomerScript(held, world.agent.groomers)),
  );
}

/** Hands the held groomer of the item its steps (groomingSteps, or an exit); it plays them once. */
export function handGroomer(world, itemId, steps) {
  writeWhole(join(world.agent.groomers, `${itemId}.json`), JSON.stringify({ steps }));
}

/** Whether steps handed to the item's groomer wait to be played. */
export function groomerHanded(world, itemId) {
  return existsSync(join(world.agent.groomers, `${itemId}.json`));
}

/** Takes back steps handed to the item's groomer that no groomer played. */
export function takeBackGroomer(world, itemId) {
  rmSync(join(world.agent.groomers, `${itemId}.json`), { force: true });
}

/** The tool results the groomer of the item has recorded so far (none before it started). */
export function groomerResults(world, itemId) {
  const file = join(world.agent.groomerRecords, `${itemId}.json`);
  return existsSync(file) ? (JSON.parse(readFileSync(file, "utf8")).toolResults ?? []) : [];
}

/**
 * Sets the stand-in CLI's state for its next starts: {version, signin, updateTo} as
 * tests/tools/fake-claude reads them; null goes back to the environment's defaults.
 * Written whole through a rename, so a start never reads half a file.
 */
export function setClaudeControl(world, fields) {
  if (fields === null) {
    rmSync(world.claudeControl, { force: true });
    return;
  }
  const temporary = `${world.claudeControl}.test.tmp`;
  writeFileSync(temporary, JSON.stringify(fields, null, 2));
  renameSync(temporary, world.claudeControl);
}

/** The stand-in CLI's state as it stands (its `update` and `/login` change it); {} without a file. */
export function readClaudeControl(world) {
  return existsSync(world.claudeControl) ? JSON.parse(readFileSync(world.claudeControl, "utf8")) : {};
}

/** Starts the back end in the world; resolves once it serves, with {port, token, baseUrl, stop}. */
export function startBackend(executable, world) {
  const child = spawn(resolve(executable), ["--path", world.repo], {
    cwd: world.repo,
    env: world.env,
    stdio: ["pipe", "pipe", "pipe"],
  });
  const stderr = [];
  child.stderr.on("data", (chunk) => stderr.push(chunk));
  return new Promise((resolvePromise, reject) => {
    const lines = createInterface({ input: child.stdout });
    // A safety net for a back end that never serves: on a loaded machine its start alone is slow.
    const timer = setTimeout(() => reject(new Error(`the back end did not start:\n${Buffer.concat(stderr)}`)), 90_000);
    child.on("error", reject);
    child.on("exit", (code) => reject(new Error(`the back end ended with ${code}:\n${Buffer.concat(stderr)}`)));
    lines.on("line", (line) => {
      const found = /^port=(\d+) token=([0-9a-f]+)$/.exec(line);
      if (!found) return;
      clearTimeout(timer);
      const port = Number(found[1]);
      resolvePromise({
        port,
        token: found[2],
        baseUrl: `http://127.0.0.1:${port}`,
        log: () => Buffer.concat(stderr).toString(),
        stop: () =>
          new Promise((done) => {
            if (child.exitCode !== null) return done();
            const kill = setTimeout(() => child.kill("SIGKILL"), 10_000);
            child.once("exit", () => {
              clearTimeout(kill);
              done();
            });
            child.stdin.end();
          }),
      });
    });
  });
}

/**
 * Stops the back end and starts a new one on the same world, as the app quit and started again.
 * The back end object given takes the new one's port, token, log and stop, so the scenarios after
 * the one that restarts it, and the runner's last stop, go on with the new one.
 */
export async function restartBackend(backend, executable, world) {
  await backend.stop();
  Object.assign(backend, await startBackend(executable, world));
}

export { git };

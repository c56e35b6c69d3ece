// The agent CLI's readiness in the real app against the real back end, with the stand-in CLI's
// state changed through its control file while the back end runs: a fresh repository's
// setting-up view holds its set-up for a CLI that is too old or signed out until a re-check finds
// it ready (signing in through the stand-in terminal, or by hand with the line the view gives
// when no terminal can be opened); the version gate blocks the world's main view for a too-old
// CLI; and the status bar offers, and runs, the update of a CLI below the recommended version.
// Each scenario puts the stand-in back as it was and ends on the world's project.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { delimiter, join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, screenshot, until } from "../road.e2e.mjs";
import { readClaudeControl, setClaudeControl } from "../world.mjs";

/** A repository of the scenario's own under the world's folder, with one commit. */
function freshRepository(world, name) {
  const repo = join(world.root, name);
  const env = { ...process.env, ...world.env };
  const git = (...args) => execFileSync("git", args, { cwd: repo, env, stdio: "pipe" });
  mkdirSync(repo);
  git("init", "-q", "-b", "main");
  writeFileSync(join(repo, "README.md"), `# ${name}\n`);
  git("add", "README.md");
  git("commit", "-qm", "Start");
  return repo;
}

/** What the window's folder picker answers next (null: the builder cancels). */
async function answerFolderPicker(backend, path) {
  const response = await fetch(`${backend.baseUrl}/__test/dialog-answer`, {
    method: "POST",
    headers: { Authorization: `Bearer ${backend.token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ answer: path }),
  });
  assert.equal(response.ok, true, "the picker's answer was taken");
}

/** The builder picks "Open Project…" in the window's menu and chooses `path`. */
async function openFromMenu(page, backend, path) {
  await answerFolderPicker(backend, path);
  await invoke(page, "plugin:event|emit", { event: "menu:open-project", payload: null });
}

/** The readiness panel of the fresh repository's setting-up view. */
async function readinessPanel(page, repo) {
  const view = page.getByTestId("view-setting-up");
  await view.getByText(repo, { exact: true }).waitFor();
  const panel = view.getByTestId("claude-readiness");
  await panel.waitFor();
  return { view, panel };
}

/**
 * Once the panel has let the set-up go, its background runs are let end (so nothing of the fresh
 * repository is still running when the world's project is opened again).
 */
async function setUpStarted(view, panel) {
  await panel.waitFor({ state: "detached" });
  await view.getByRole("list", { name: "Setup steps" }).waitFor();
  for (const step of ["profile", "design"])
    await view
      .locator(`[data-step="${step}"][data-state="completed"], [data-step="${step}"][data-state="failed"]`)
      .waitFor();
}

/** Back on the world's project, on its main view, with the stand-in CLI as the world made it. */
async function backToWorldProject(page, backend, world) {
  setClaudeControl(world, null);
  await openFromMenu(page, backend, world.repo);
  await page.getByTestId("workspace-frame").waitFor();
  await page.locator(`[title^=${JSON.stringify(`Project root: ${world.repo}.`)}]`).waitFor();
  await answerFolderPicker(backend, null);
}

const terminalRuns = (world) =>
  existsSync(world.terminalRecord)
    ? readFileSync(world.terminalRecord, "utf8")
        .split("\n")
        .filter(Boolean)
        .map((line) => JSON.parse(line))
    : [];

/** Another terminal emulator the back end would find once the world's stand-in is out of the way. */
function otherTerminalOnPath(world) {
  return world.env.PATH.split(delimiter).some(
    (folder) => folder !== world.bin && existsSync(join(folder, "x-terminal-emulator")),
  );
}

export const tests = [
  {
    name: "readiness: a too-old agent CLI holds a fresh repository's set-up until the version re-check finds it new enough",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const repo = freshRepository(world, "readiness-version");
      try {
        setClaudeControl(world, { version: "2.1.50 (Claude Code)" });
        await openFromMenu(page, backend, repo);
        const { view, panel } = await readinessPanel(page, repo);
        const block = panel.locator('[data-block="version_too_old"]');
        await block.getByText("Installed, but version needs updating").waitFor();
        assert.match(
          await block.textContent(),
          /Installed: 2\.1\.50 \(Claude Code\)\. korvane needs 2\.1\.98 or newer\. Update Claude Code by running claude update in your terminal, then re-check\./,
        );
        assert.deepEqual(
          await panel.locator("[data-block]").evaluateAll((blocks) => blocks.map((b) => b.getAttribute("data-block"))),
          ["version_too_old"],
        );
        await screenshot(page, screenshots, "readiness-version-too-old");
        await checkAccessibility("the readiness panel with a too-old CLI");
        assert.equal(existsSync(join(repo, ".korvane", "project.md")), false, "no set-up run started");

        // Updated outside korvane, as the panel asks.
        setClaudeControl(world, { version: "2.1.200 (Claude Code)" });
        await block.getByRole("button", { name: "Re-check version" }).click();
        await setUpStarted(view, panel);
      } finally {
        await backToWorldProject(page, backend, world);
      }
      return problems;
    },
  },
  {
    name: "readiness: a signed-out agent CLI is signed in through the terminal the panel opens, and the re-check lets the set-up go",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const repo = freshRepository(world, "readiness-signin");
      try {
        setClaudeControl(world, { signin: "signed-out" });
        await openFromMenu(page, backend, repo);
        const { view, panel } = await readinessPanel(page, repo);
        const block = panel.locator('[data-block="not_signed_in"]');
        await block.getByText("Installed, not signed in").waitFor();
        await screenshot(page, screenshots, "readiness-not-signed-in");
        await checkAccessibility("the readiness panel with a signed-out CLI");

        const before = terminalRuns(world).length;
        await block.getByRole("button", { name: "Sign in to Claude Code" }).click();
        await block
          .getByText("Complete sign-in in the Terminal window we opened, then come back and re-check.")
          .waitFor();
        await block.getByRole("button", { name: "Re-open sign-in Terminal" }).waitFor();
        // The stand-in terminal ran the stand-in CLI's sign-in in the project's folder.
        await until(async () => terminalRuns(world).length > before);
        const run = terminalRuns(world).at(-1);
        assert.equal(run.cwd, repo);
        assert.deepEqual([run.argv[0], run.argv.at(-1), run.exit], ["-e", "/login", 0]);
        assert.equal(readClaudeControl(world).signin, "signed-in");
        await screenshot(page, screenshots, "readiness-terminal-opened");

        await block.getByRole("button", { name: "I signed in — re-check" }).click();
        await setUpStarted(view, panel);
      } finally {
        await backToWorldProject(page, backend, world);
      }
      return problems;
    },
  },
  {
    name: "readiness: without any terminal to open, the panel gives the sign-in line, which a shell runs in the project even with quotes in its path",
    async run({ context, backend, world, screenshots }) {
      const { page, problems } = await openMainView(context, backend);
      if (otherTerminalOnPath(world)) {
        console.log("skipped: a terminal emulator other than the stand-in is on PATH");
        return problems;
      }
      const repo = freshRepository(world, "readiness it's a 'quoted' repo");
      const standIn = join(world.bin, "x-terminal-emulator");
      const aside = `${standIn}.aside`;
      renameSync(standIn, aside);
      try {
        setClaudeControl(world, { signin: "signed-out" });
        await openFromMenu(page, backend, repo);
        const { view, panel } = await readinessPanel(page, repo);
        const block = panel.locator('[data-block="not_signed_in"]');
        await block.getByRole("button", { name: "Sign in to Claude Code" }).click();
        const alert = block.getByRole("alert");
        await alert.waitFor();
        const text = await alert.textContent();
        assert.equal(
          text,
          `Open your terminal in this project and run:\n\ncd '${world.root}/readiness it'\\''s a '\\''quoted'\\'' repo' && claude /login`,
        );
        await screenshot(page, screenshots, "readiness-sign-in-by-hand");

        // The builder pastes the line into a shell of their own (the world's PATH finds the stand-in CLI):
        // it goes to the project's folder, and nothing in the path runs or splits.
        const line = text.split("\n\n")[1];
        const shell = (command) =>
          execFileSync("/bin/sh", ["-c", command], {
            cwd: world.root,
            env: { ...process.env, ...world.env },
            encoding: "utf8",
          });
        assert.equal(shell(line.replace(/ && claude \/login$/, " && pwd")), `${repo}\n`);
        shell(line);
        assert.equal(readClaudeControl(world).signin, "signed-in");

        await block.getByRole("button", { name: "I signed in — re-check" }).click();
        await setUpStarted(view, panel);
      } finally {
        renameSync(aside, standIn);
        await backToWorldProject(page, backend, world);
      }
      return problems;
    },
  },
  {
    name: "readiness: the version gate blocks the main view for a too-old agent CLI until the re-check finds it updated",
    async run({ context, backend, world, screenshots }) {
      setClaudeControl(world, { version: "2.1.50 (Claude Code)" });
      try {
        const { page, problems, checkAccessibility } = await openMainView(context, backend);
        const gate = page.getByRole("dialog", { name: "Update Claude Code to continue" });
        await gate.waitFor();
        await gate.getByText("2.1.50 (Claude Code)").waitFor();
        await gate.getByText("2.1.98 or newer").waitFor();
        await screenshot(page, screenshots, "version-gate");
        await checkAccessibility("the version gate");
        // It cannot be dismissed.
        await page.keyboard.press("Escape");
        await page.mouse.click(5, 5);
        assert.equal(await gate.isVisible(), true, "the gate stays over the window");

        await gate.getByRole("button", { name: "Re-check version" }).click();
        await gate.getByRole("button", { name: "Re-check version" }).waitFor();
        assert.equal(await gate.isVisible(), true, "still too old: the gate stays");
        setClaudeControl(world, { version: "2.1.196 (Claude Code)" });
        await gate.getByRole("button", { name: "Re-check version" }).click();
        await gate.waitFor({ state: "detached" });
        await page.getByTestId("welcome-state").waitFor();
        return problems;
      } finally {
        setClaudeControl(world, null);
      }
    },
  },
  {
    name: "readiness: the status bar offers the update of a working agent CLI below the recommended version, and the update takes the offer away",
    async run({ context, backend, world, screenshots }) {
      setClaudeControl(world, { version: "2.1.120 (Claude Code)", updateTo: "2.1.196 (Claude Code)" });
      try {
        const { page, problems, checkAccessibility } = await openMainView(context, backend);
        const offer = page.getByTestId("versions-update-offer");
        await offer.waitFor();
        assert.equal(await offer.getAttribute("title"), "Claude Code 2.1.196 is recommended. Update Claude Code.");
        assert.match(await offer.textContent(), /claude 2\.1\.120 \(Claude Code\)/);
        await offer.click();
        const popover = page.getByRole("dialog", { name: "Update Claude Code" });
        await popover.getByText("Update Claude Code to 2.1.196 for the latest reliability improvements.").waitFor();
        await popover.getByText("You are running Claude Code 2.1.120 (Claude Code).").waitFor();
        // Above the segment, inside the window.
        const [segment, box] = [await offer.boundingBox(), await popover.boundingBox()];
        assert.ok(box.y + box.height <= segment.y - 7, "the popover sits above the segment");
        assert.ok(box.x >= 8 && box.x + box.width <= 1280 - 7, "the popover is inside the window");
        await screenshot(page, screenshots, "update-offer");
        await checkAccessibility("the update offer");
        await page.keyboard.press("Escape");
        await popover.waitFor({ state: "detached" });

        await offer.click();
        await popover.getByRole("button", { name: "Update Claude Code" }).click();
        // The back end ran the stand-in's `claude update`, which installed the recommended version.
        await offer.waitFor({ state: "detached" });
        await popover.waitFor({ state: "detached" });
        assert.equal(readClaudeControl(world).version, "2.1.196 (Claude Code)");
        return problems;
      } finally {
        setClaudeControl(world, null);
      }
    },
  },
];

// A settings save changes only what the builder changed, with two korvane windows (two real
// back ends) open on one repository, each saving a field of its own as the Settings page saves
// (frontend/src/settings/useProjectConfig.ts): it reads the configuration again, applies its
// one change and sends write_config with the record it read. Window A saves the run command,
// window B the worktree assets, 40 times each at once and 40 times each one after the other;
// after every pair of saves config.yaml holds both, and the builder's own comments stay.
//   node tests/two_windows/settings_saves.mjs <korvane-test-bridge>
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { makeWorld } from "../../frontend/e2e/world.mjs";
import { Window, closeWorld, openFirstWindow, showingLogs } from "./window.mjs";

const executable = process.argv[2];
const SAVES = 40;
// The builder's comments, one atop the file and one inside a section both windows' saves rewrite.
const TOP_COMMENT = "# Settings of the team; korvane keeps what is written here by hand.";
const SECTION_COMMENT = "    # The command the team agreed to start the app with.";

// The page's changes of the two fields (frontend/src/settings/configFieldMerges.ts).
const EMPTY_REPO = { name: null, languages: null, frameworks: null, testRunner: null, runCommand: null, ciCd: null };
const NEW_DEFAULTS = { mode: "human-in-the-loop", designTool: "pencil" };
const section = (config, key) =>
  config?.[key] && typeof config[key] === "object" && !Array.isArray(config[key]) ? config[key] : null;
const setRunCommand = (text) => (config) => ({
  ...config,
  repo: { ...(section(config, "repo") ?? EMPTY_REPO), runCommand: text },
});
const setWorktreeAssets = (paths) => (config) => ({
  ...config,
  defaults: { ...(section(config, "defaults") ?? NEW_DEFAULTS), worktreeAssets: paths },
});

const runCommandOf = (save) => `make serve-a${String(save).padStart(2, "0")}`;
const assetOf = (save) => `assets/b${String(save).padStart(2, "0")}.env`;

/** A page's save: what is stored now, read again, with the one change over it, sent with what was read. */
async function save(window, change) {
  const stored = await window.call("read_config");
  await window.call("write_config", { config: change(stored), loaded: stored });
}

test("two windows' settings saves each keep the other's", async (t) => {
  const world = makeWorld();
  const configFile = join(world.repo, ".korvane", "config.yaml");
  let a = null;
  let b = null;

  /** config.yaml holds A's run command and B's asset of the save, and the builder's comments. */
  async function bothKept(label, saved) {
    const text = readFileSync(configFile, "utf8");
    assert.ok(text.startsWith(`${TOP_COMMENT}\n`), `${label}: the comment atop the file\n${text}`);
    assert.ok(text.includes(`\n${SECTION_COMMENT}\n`), `${label}: the comment in the section\n${text}`);
    assert.ok(text.includes(`\n    run_command: ${runCommandOf(saved)}\n`), `${label}: A's save\n${text}`);
    assert.ok(text.includes(`\n    worktree_assets:\n    - ${assetOf(saved)}\n`), `${label}: B's save\n${text}`);
    for (const window of [a, b]) {
      const config = await window.call("read_config");
      assert.deepEqual(
        [config.repo?.runCommand, config.defaults?.worktreeAssets],
        [runCommandOf(saved), [assetOf(saved)]],
        `${label}: as window ${window.name} reads it`,
      );
    }
  }

  // A failed case shows what both back ends logged.
  const shown = (body) => showingLogs(() => [a, b], body);

  try {
    a = await openFirstWindow(executable, world);
    const written = readFileSync(configFile, "utf8");
    assert.ok(written.includes("\n    run_command: null\n"), written);
    writeFileSync(
      configFile,
      `${TOP_COMMENT}\n${written.replace("\n    run_command: null\n", `\n${SECTION_COMMENT}\n    run_command: null\n`)}`,
    );
    b = await Window.open("B", executable, world);
    await b.openProject(world);

    await t.test(
      `at once: ${SAVES} saves each, both windows reading before either writes`,
      shown(async () => {
        for (let saved = 1; saved <= SAVES; saved++) {
          // Both pages read what is stored, then both send their saves together: the later
          // write is made on a record that lacks the earlier one's change.
          const [storedA, storedB] = await Promise.all([a.call("read_config"), b.call("read_config")]);
          await Promise.all([
            a.call("write_config", { config: setRunCommand(runCommandOf(saved))(storedA), loaded: storedA }),
            b.call("write_config", { config: setWorktreeAssets([assetOf(saved)])(storedB), loaded: storedB }),
          ]);
          await bothKept(`save ${saved} at once`, saved);
        }
      }),
    );

    await t.test(
      `one after the other: ${SAVES} saves each, taking turns`,
      shown(async () => {
        for (let turn = 1; turn <= SAVES; turn++) {
          const saved = SAVES + turn;
          await save(a, setRunCommand(runCommandOf(saved)));
          await save(b, setWorktreeAssets([assetOf(saved)]));
          await bothKept(`save ${saved} in turn`, saved);
        }
      }),
    );
  } finally {
    await closeWorld(world, [a, b]);
  }
});

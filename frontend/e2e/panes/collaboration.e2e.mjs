// Sync readiness and the Git sync settings in the real app against the real back end. A push
// refused by the world's remote (its push address goes through a git helper that answers as a
// host denying the builder) opens the collaboration set-up; the builder re-checks, continues
// offline, goes online again from the sync menu, reopens the set-up with "Fix credentials" and,
// with the remote restored, re-checks it closed. Then the Git sync section's fields are saved
// and read back from the stored configuration, and the sync log shows a real pull.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, screenshot, until } from "../road.e2e.mjs";

const TITLE = "Set up korvane for collaboration";

const git = (world, cwd, ...args) =>
  execFileSync("git", args, { cwd, env: { ...process.env, ...world.env }, stdio: "pipe" })
    .toString()
    .trim();

/**
 * Sends the world's pushes to a git remote helper that refuses them the way a host refuses a
 * builder without write access; fetching still reaches the real origin.
 */
function refusePushes(world) {
  const helper = join(world.bin, "git-remote-refusing");
  writeFileSync(
    helper,
    "#!/bin/sh\necho 'remote: Permission to team/project.git denied to browser-test.' >&2\nexit 128\n",
  );
  chmodSync(helper, 0o755);
  git(world, world.repo, "remote", "set-url", "--push", "origin", "refusing::team/project");
}

function restorePushes(world) {
  git(world, world.repo, "remote", "set-url", "--push", "origin", world.origin);
}

/** The sync segment's menu, opened; its items by name. */
async function syncMenu(page) {
  const segment = page.locator("button[data-sync-state]");
  await segment.click();
  const menu = page.getByRole("menu", { name: "Sync actions" });
  await menu.waitFor();
  return menu;
}

async function syncMode(page) {
  return (await invoke(page, "get_sync_status")).mode;
}

const readDefaults = async (page) => ((await invoke(page, "read_config")) ?? {}).defaults ?? {};

export const tests = [
  {
    name: "collaboration: a refused push opens the set-up; re-check, continue offline, go online and fix it from the sync menu",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      refusePushes(world);
      try {
        const report = await invoke(page, "run_readiness_probes");
        assert.equal(report.pushAllowed.kind, "fail", JSON.stringify(report.pushAllowed));
        assert.equal(report.pushAllowed.reason.kind, "pushDenied");

        // The orchestrator's own probe finds the same and asks for the set-up.
        const dialog = page.getByRole("dialog", { name: TITLE });
        await dialog.waitFor();
        await dialog.getByRole("heading", { name: "Push permission" }).waitFor();
        await dialog.getByRole("progressbar", { name: "Step 1 of 1" }).waitFor();
        assert.match(await dialog.textContent(), /You are signed in, but pushes to this repository are denied\./);
        await until(
          async () => (await page.evaluate(() => document.activeElement?.textContent)) === "Continue offline",
        );
        await checkAccessibility("the collaboration set-up");
        await screenshot(page, screenshots, "collaboration-setup");

        // Still refused: the dialog stays on the step.
        await dialog.getByRole("button", { name: "Re-check" }).click();
        await dialog.getByRole("button", { name: "Re-check" }).waitFor();
        await dialog.getByRole("heading", { name: "Push permission" }).waitFor();

        await dialog.getByRole("button", { name: "Continue offline" }).click();
        await dialog.waitFor({ state: "detached" });
        await until(async () => {
          const mode = await syncMode(page);
          return mode.kind === "offline" && mode.reason?.kind === "userOverride";
        });
        await page.locator('button[data-sync-state="offlineUser"]').waitFor();

        // Online again, the stored readiness still says the push is refused.
        await (await syncMenu(page)).getByRole("menuitem", { name: "Go online" }).click();
        await page.locator('button[data-sync-state="pushBlocked"]').waitFor();
        await screenshot(page, screenshots, "collaboration-push-blocked");
        await (await syncMenu(page)).getByRole("menuitem", { name: "Fix credentials" }).click();
        await dialog.getByRole("heading", { name: "Push permission" }).waitFor();

        restorePushes(world);
        await dialog.getByRole("button", { name: "Re-check" }).click();
        await dialog.waitFor({ state: "detached" });
        await page.getByText("Tooling looks ready").waitFor();
        await until(async () => (await syncMode(page)).kind === "online");
      } finally {
        restorePushes(world);
        if ((await syncMode(page)).kind !== "online") await invoke(page, "set_offline_mode", { enabled: false });
      }
      await page.close();
      return problems;
    },
  },
  {
    name: "collaboration: the Git sync section saves its fields, and the sync log shows a real pull",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const before = await readDefaults(page);

      // What the onboarding committed locally is pushed first, through the sync menu.
      const segment = page.locator("button[data-sync-state]");
      await segment.waitFor();
      if ((await segment.getAttribute("data-sync-state")).startsWith("ahead")) {
        await (await syncMenu(page)).getByRole("menuitem", { name: /^Push/ }).click();
      }
      // A teammate's commit on the origin, pulled through the sync menu.
      const teammate = mkdtempSync(join(world.root, "teammate-"));
      git(world, world.root, "clone", "-q", world.origin, teammate);
      writeFileSync(join(teammate, "TEAM.md"), "# Notes from a teammate\n");
      git(world, teammate, "add", "TEAM.md");
      git(world, teammate, "commit", "-qm", "Teammate notes");
      git(world, teammate, "push", "-q", "origin", "main");
      await page.locator('button[data-sync-state="inSync"]').waitFor();
      await (await syncMenu(page)).getByRole("menuitem", { name: "Refresh now" }).click();
      await until(async () => git(world, world.repo, "log", "-1", "--format=%s", "main") === "Teammate notes");

      await (await syncMenu(page)).getByRole("menuitem", { name: "Open settings" }).click();
      const panel = page.getByRole("tabpanel", { name: "Git sync" });
      await panel.waitFor();

      // Worktree assets: a path the repository does not have is saved and marked.
      const assets = panel.getByRole("region", { name: "Worktree assets" });
      await assets.getByRole("button", { name: "Add file or folder" }).click();
      await assets.getByRole("textbox", { name: "Worktree asset path" }).fill("/etc/hosts");
      await assets.getByRole("textbox", { name: "Worktree asset path" }).press("Enter");
      await assets
        .getByRole("alert")
        .filter({ hasText: 'Enter a path relative to the repo root (no leading "/").' })
        .waitFor();
      await assets.getByRole("textbox", { name: "Worktree asset path" }).fill(".env.local");
      await assets.getByRole("textbox", { name: "Worktree asset path" }).press("Enter");
      await assets.getByText("* Not found yet — copied if it exists when a worktree is created.").waitFor();
      await until(
        async () => JSON.stringify((await readDefaults(page)).worktreeAssets) === JSON.stringify([".env.local"]),
      );

      // Base branch: an unknown one is refused, the real one saved.
      const branch = panel.getByRole("combobox", { name: "Base branch" });
      assert.equal(await branch.inputValue(), "main");
      await branch.fill("no-such-branch");
      await branch.press("Enter");
      await panel
        .getByRole("alert")
        .filter({ hasText: '"no-such-branch" is not a branch in this repo. Pick an existing branch.' })
        .waitFor();
      await branch.fill("main");
      await branch.press("Enter");
      await until(async () => (await readDefaults(page)).baseBranch === "main");
      await screenshot(page, screenshots, "git-sync-section-fields");

      // Auto-push and completion mode.
      const push = panel.getByRole("checkbox", { name: "Push to main automatically" });
      const pushWas = await push.isChecked();
      await push.click();
      await until(async () => (await readDefaults(page)).autoPushEnabled === !pushWas);
      const modeWas = before.completionMode ?? "merge";
      const MODE_LABEL = { merge: /Merge automatically/, pull_request: /Open a pull request/ };
      const otherMode = modeWas === "merge" ? "pull_request" : "merge";
      assert.equal(await panel.getByRole("radio", { name: MODE_LABEL[modeWas] }).isChecked(), true);
      await panel.getByRole("radio", { name: MODE_LABEL[otherMode] }).check();
      await until(async () => (await readDefaults(page)).completionMode === otherMode);

      // A project that completes through pull requests needs a signed-in GitHub CLI: while the
      // stand-in gh is signed out the tooling is not ready and says what to do; signed in, it is.
      const readiness = panel.getByRole("region", { name: "Tooling readiness" });
      await panel.getByRole("radio", { name: MODE_LABEL.pull_request }).check();
      await until(async () => (await readDefaults(page)).completionMode === "pull_request");
      await panel.getByRole("button", { name: "Re-run checks" }).click();
      await readiness.getByText("Needs attention", { exact: true }).waitFor();
      await readiness.getByRole("status").filter({ hasText: "Install the GitHub CLI (gh)" }).waitFor();
      const signedIn = join(world.gh, "auth-status.exit");
      writeFileSync(signedIn, "0");
      await panel.getByRole("button", { name: "Re-run checks" }).click();
      await readiness.getByText("Ready", { exact: true }).waitFor();
      await panel.getByRole("radio", { name: MODE_LABEL[otherMode] }).check();
      await until(async () => (await readDefaults(page)).completionMode === otherMode);

      // Offline mode through the section, and the tooling checks re-run.
      await panel.getByRole("checkbox", { name: "Offline mode" }).check();
      await until(async () => (await syncMode(page)).reason?.kind === "userOverride");
      await panel.getByText("Offline · userOverride").waitFor();
      assert.equal(await push.isDisabled(), true);
      await panel.getByRole("checkbox", { name: "Offline mode" }).uncheck();
      await until(async () => (await syncMode(page)).kind === "online");
      await panel.getByRole("button", { name: "Re-run checks" }).click();
      await page.getByText("Re-checked tooling").waitFor();
      await readiness.getByText("Ready", { exact: true }).waitFor();
      rmSync(signedIn);
      await checkAccessibility("the Git sync section");
      await screenshot(page, screenshots, "git-sync-section");

      // Put the world's configuration back as it was.
      await push.click();
      await panel.getByRole("radio", { name: MODE_LABEL[modeWas] }).check();
      await assets.getByRole("button", { name: "Remove .env.local" }).click();
      await until(async () => {
        const now = await readDefaults(page);
        return (
          now.autoPushEnabled === pushWas &&
          (now.completionMode ?? "merge") === modeWas &&
          (now.worktreeAssets ?? []).length === 0
        );
      });

      // The sync log reads the outcomes again at each opening, the pull among them.
      await panel.getByRole("button", { name: "Open sync log..." }).click();
      const log = page.getByRole("dialog", { name: "Sync log" });
      await log.getByRole("table").waitFor();
      const synced = log.getByRole("row").filter({ hasText: "Pulled 1 commits" });
      await synced.first().waitFor();
      assert.equal(await synced.first().getByRole("cell").first().textContent(), "synced");
      await checkAccessibility("the sync log");
      await screenshot(page, screenshots, "sync-log");
      await log.getByRole("button", { name: "Close" }).click();
      await log.waitFor({ state: "detached" });
      await page.getByRole("button", { name: "Close settings" }).click();
      await page.close();
      return problems;
    },
  },
];

// The settings overlay in the real app against the real back end: it opens from the status bar's
// project segment and by its key, each section's change reaches the back end and reads back
// (the run command from .korvane/config.yaml on disk), a change written to the file while the
// overlay is open survives a save of another field, and Escape closes it.
import assert from "node:assert/strict";
import { existsSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, screenshot, until } from "../road.e2e.mjs";

// GitHub's avatar pictures are answered in the browser, so no page reaches the network.
const PIXEL = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
  "base64",
);

async function withAvatarPictures(context, body) {
  const answer = (route) => route.fulfill({ status: 200, contentType: "image/png", body: PIXEL });
  await context.route("https://github.com/**", answer);
  try {
    return await body();
  } finally {
    await context.unroute("https://github.com/**", answer);
  }
}

/**
 * Waits for a toast with the text, then dismisses nothing: toasts leave on their own. The toast is
 * seen, not only in the page: what the pointer would meet at its middle is the toast, not an open
 * dialog over it.
 */
async function toastShows(page, text) {
  const toast = page.getByText(text, { exact: true }).first();
  await toast.waitFor();
  const onTop = await toast.evaluate((element) => {
    const box = element.getBoundingClientRect();
    const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
    return hit !== null && (element.closest("li") ?? element).contains(hit);
  });
  assert.ok(onTop, `the toast "${text}" is under something else`);
}

const configFile = (world) => join(world.repo, ".korvane", "config.yaml");

/**
 * Asserts that a dialog opened over the settings overlay is laid out to be read: taller than its
 * padding and buttons alone, with `inside` lying within it, and its buttons reachable by a click.
 */
async function readable(dialog, inside) {
  const box = await dialog.boundingBox();
  assert.ok(box && box.height > 120, `the dialog is ${box?.height}px tall`);
  const content = await inside.boundingBox();
  assert.ok(content && content.height > 0, "its content has a size");
  assert.ok(
    content.y >= box.y - 1 && content.y + content.height <= box.y + box.height + 1,
    `its content (${JSON.stringify(content)}) lies inside it (${JSON.stringify(box)})`,
  );
}

export const tests = [
  {
    name: "settings: dialogs opened inside the overlay are readable, and a sync failure's Open sync log opens the log",
    async run({ context, backend, world, screenshots }) {
      // Sync runs for a project from its next opening after set-up: a fresh world is set up first.
      if (!existsSync(join(world.repo, ".korvane"))) await (await openMainView(context, backend)).page.close();
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const overlay = page.getByRole("dialog", { name: "Settings" });
      await page.getByTestId("workspace-frame").click({ position: { x: 600, y: 400 } });
      await page.keyboard.press("Control+Comma");
      await overlay.waitFor();

      // The re-run confirmation says what it replaces.
      const rerunButton = overlay.getByRole("button", { name: "Re-run project profile" });
      await until(async () => !(await rerunButton.isDisabled()));
      await rerunButton.click();
      const rerun = page.getByRole("dialog", { name: "Re-run project profile?" });
      await readable(
        rerun,
        rerun.getByText("This replaces your current project profile with newly extracted content."),
      );
      await screenshot(page, screenshots, "settings-rerun-confirmation");
      await page.keyboard.press("Escape");
      await rerun.waitFor({ state: "detached" });

      // The sync log lists its outcomes.
      await overlay.getByRole("tab", { name: "Git sync" }).click();
      await overlay.getByRole("button", { name: "Open sync log..." }).click();
      const log = page.getByRole("dialog", { name: "Sync log" });
      await readable(log, log.getByText("The 50 most recent outcomes from the sync orchestrator.", { exact: false }));
      await log.getByRole("button", { name: "Close" }).click();
      await log.waitFor({ state: "detached" });

      // Remove korvane can be confirmed: its field is there to type the name into.
      await overlay.getByRole("tab", { name: "Danger zone" }).click();
      await overlay.getByRole("button", { name: "Remove korvane" }).click();
      const remove = page.getByRole("dialog", { name: "Remove korvane" });
      const field = remove.getByRole("textbox");
      await readable(remove, field);
      await readable(remove, remove.getByText("to confirm.", { exact: false }));
      await field.fill("not the name");
      assert.equal(await remove.getByRole("button", { name: "Remove korvane" }).isDisabled(), true);
      await field.fill(world.repo.split("/").pop());
      assert.equal(
        await remove.getByRole("button", { name: "Remove korvane" }).isDisabled(),
        false,
        "the right name enables the removal",
      );
      await checkAccessibility("settings: remove dialog");
      await screenshot(page, screenshots, "settings-remove-readable");
      await page.keyboard.press("Escape");
      await remove.waitFor({ state: "detached" });
      await page.keyboard.press("Escape");
      await overlay.waitFor({ state: "detached" });

      // A fetch that fails is a sync failure, announced with the way to its log.
      const away = `${world.origin}.away`;
      renameSync(world.origin, away);
      try {
        await invoke(page, "trigger_pull");
        await page.getByRole("button", { name: "Open sync log" }).click();
      } finally {
        renameSync(away, world.origin);
      }
      await overlay.waitFor();
      await readable(log, log.getByRole("table"));
      await log.getByText("softFailure", { exact: true }).first().waitFor();
      await screenshot(page, screenshots, "settings-sync-log-from-toast");
      // The log is the dialog on top: its own Close is what a click reaches.
      await log.getByRole("button", { name: "Close" }).click();
      await log.waitFor({ state: "detached" });
      assert.equal(await overlay.getByRole("tab", { name: "Git sync" }).getAttribute("aria-selected"), "true");
      await page.keyboard.press("Escape");
      await overlay.waitFor({ state: "detached" });
      return problems;
    },
  },
  {
    name: "settings: opens from the project segment and by its key; each section reads back from the back end, a change made meanwhile is kept",
    async run({ context, backend, world, screenshots }) {
      return withAvatarPictures(context, async () => {
        const { page, problems, checkAccessibility } = await openMainView(context, backend);
        const original = await invoke(page, "read_config");
        const overlay = page.getByRole("dialog", { name: "Settings" });
        try {
          // The project segment opens the overlay at its first section.
          await page.getByRole("button", { name: /^Project root: .*Click to open project settings\.$/ }).click();
          await overlay.waitFor();
          assert.equal(await overlay.getByRole("tab", { name: "General" }).getAttribute("aria-selected"), "true");
          await until(
            async () =>
              (await overlay
                .getByRole("button", { name: "Close settings" })
                .evaluate((b) => b === document.activeElement)) === true,
          );

          // Run command: saved, and read back from the file on disk and from the back end.
          const runCommand = overlay.getByRole("textbox", { name: "Run command" });
          await until(async () => !(await runCommand.isDisabled()));
          await runCommand.fill("make serve && echo ready");
          await runCommand.press("Enter");
          await toastShows(page, "Settings saved");
          await until(async () =>
            /run_command:\s*['"]?make serve && echo ready/.test(readFileSync(configFile(world), "utf8")),
          );
          assert.equal((await invoke(page, "read_config")).repo.runCommand, "make serve && echo ready");

          // A change written to config.yaml while the overlay is open survives a save of another field.
          const onDisk = readFileSync(configFile(world), "utf8");
          assert.match(onDisk, /auto_push_enabled:\s*false/);
          writeFileSync(configFile(world), onDisk.replace(/auto_push_enabled:\s*false/, "auto_push_enabled: true"));
          await runCommand.fill("make dev");
          await runCommand.blur();
          await until(async () => (await invoke(page, "read_config")).repo.runCommand === "make dev");
          const kept = await invoke(page, "read_config");
          assert.equal(kept.defaults.autoPushEnabled, true, "the change made on disk was kept");
          assert.match(readFileSync(configFile(world), "utf8"), /auto_push_enabled:\s*true/);

          // GitHub handle.
          const handle = overlay.getByRole("textbox", { name: "GitHub handle" });
          await handle.fill("browser tester");
          await overlay
            .getByText("GitHub usernames can't contain spaces — yours is one word, like gandalf-the-grey.")
            .waitFor();
          await handle.fill("browser-tester");
          await overlay.getByRole("button", { name: "Save", exact: true }).click();
          await toastShows(page, "GitHub handle saved");
          await overlay.getByText("set in korvane config").waitFor();
          assert.equal((await invoke(page, "resolve_github_identity")).handle, "browser-tester");
          await checkAccessibility("settings: General");
          await screenshot(page, screenshots, "settings-general");

          await overlay.getByRole("tab", { name: "Git sync" }).click();
          await screenshot(page, screenshots, "settings-git-sync");

          // Privacy: minimal mode, read back, and standard again.
          await overlay.getByRole("tab", { name: "Privacy" }).click();
          const recordings = overlay.getByRole("checkbox", { name: "Allow session recordings" });
          await until(async () => !(await recordings.isDisabled()));
          await overlay.getByRole("radio", { name: "Minimal" }).check();
          await toastShows(page, "Switched to Minimal mode");
          assert.equal(await recordings.isChecked(), false);
          assert.equal(await recordings.isDisabled(), true);
          assert.equal((await invoke(page, "telemetry_get_recording_state")).mode, "minimal");
          await checkAccessibility("settings: Privacy");
          await screenshot(page, screenshots, "settings-privacy");
          await overlay.getByRole("radio", { name: "Standard" }).check();
          await toastShows(page, "Switched to Standard mode");
          assert.equal((await invoke(page, "telemetry_get_recording_state")).mode, "standard");

          // Permissions: the consent on and off, and a tier switched off and on again.
          await overlay.getByRole("tab", { name: "Permissions" }).click();
          const consent = overlay.getByRole("radiogroup", { name: "Claude Code integration" });
          const on = consent.getByRole("radio", { name: "On" });
          const off = consent.getByRole("radio", { name: "Off" });
          await until(async () => !(await on.isDisabled()));
          if (await on.isChecked()) {
            await off.click();
            await toastShows(page, "MCP permission revoked");
          }
          await until(async () => !(await on.isDisabled()));
          // A toast of the same words from the first switch may still show: the stored consent decides.
          const consentIs = (status) =>
            until(async () => (await invoke(page, "get_mcp_consent_status")).status === status);
          await on.click();
          await toastShows(page, "MCP permission granted");
          await consentIs("granted");
          await until(async () => !(await off.isDisabled()));
          await off.click();
          await toastShows(page, "MCP permission revoked");
          await consentIs("revoked");

          const writesTier = overlay.getByRole("switch", { name: "Workflow writes" });
          assert.equal(await writesTier.getAttribute("aria-checked"), "true");
          await writesTier.click();
          await until(async () => (await invoke(page, "read_config")).permissions?.tier3WorkflowWrites === false);
          assert.match(readFileSync(configFile(world), "utf8"), /tier3_workflow_writes:\s*false/);
          assert.equal(
            (await invoke(page, "read_config")).repo.runCommand,
            "make dev",
            "the tier's save kept the run command",
          );
          await overlay.getByRole("button", { name: "Audit grant" }).click();
          await overlay
            .getByTestId("ecosystem-grant-audit-pane")
            .getByText(/^DENY · \d+ rules · always on$/)
            .waitFor();
          await checkAccessibility("settings: Permissions");
          await screenshot(page, screenshots, "settings-permissions");
          await writesTier.click();
          await until(async () => (await invoke(page, "read_config")).permissions?.tier3WorkflowWrites === true);

          // Danger zone: clear the cache, and reset the settings to their defaults.
          await overlay.getByRole("tab", { name: "Danger zone" }).click();
          await overlay.getByRole("button", { name: "Clear cache" }).click();
          await toastShows(page, "Cache cleared");
          await overlay.getByRole("button", { name: "Reset settings" }).click();
          const reset = page.getByRole("dialog", { name: "Reset settings" });
          await reset.waitFor();
          await checkAccessibility("settings: reset dialog");
          await reset.getByRole("button", { name: "Reset settings" }).click();
          await toastShows(page, "Settings reset");
          await reset.waitFor({ state: "detached" });
          const afterReset = await invoke(page, "read_config");
          assert.notEqual(afterReset.repo?.runCommand ?? null, "make dev");
          assert.doesNotMatch(readFileSync(configFile(world), "utf8"), /make dev/);
          await overlay.getByRole("button", { name: "Remove korvane" }).click();
          const remove = page.getByRole("dialog", { name: "Remove korvane" });
          await remove.getByRole("textbox").fill("not the name");
          assert.equal(await remove.getByRole("button", { name: "Remove korvane" }).isDisabled(), true);
          await screenshot(page, screenshots, "settings-danger-remove");
          // Escape closes the nested dialog only, then the overlay.
          await page.keyboard.press("Escape");
          await remove.waitFor({ state: "detached" });
          assert.equal(await overlay.isVisible(), true);
          await screenshot(page, screenshots, "settings-danger");
          await page.keyboard.press("Escape");
          await overlay.waitFor({ state: "detached" });

          // The settings key opens it again, at the first section.
          await page.getByTestId("workspace-frame").click({ position: { x: 600, y: 400 } });
          await page.keyboard.press("Control+Comma");
          await overlay.waitFor();
          assert.equal(await overlay.getByRole("tab", { name: "General" }).getAttribute("aria-selected"), "true");
          await page.keyboard.press("Escape");
          await overlay.waitFor({ state: "detached" });
        } finally {
          // Later scenarios find the project configured as it was.
          await invoke(page, "write_config", { config: original });
        }
        await page.close();
        return problems;
      });
    },
  },
];

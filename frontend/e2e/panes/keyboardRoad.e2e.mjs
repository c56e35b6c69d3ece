// One task from Ctrl+N to main by the keyboard alone, in the real app against the real back end:
// the new-task dialog by its shortcut, then each stage's action reached from wherever focus is
// by F6 into the main area and Tab, leaving an agent's terminal by Escape then Tab, as the
// shortcut help says; Enter and Space press what focus is on, Ctrl+Enter sends what was typed.
// After each form sent and each approval, the focus is in the main area, never on the page's body. No click touches the page; the
// back end is asked only what it holds, and the stand-in agents are scripted as on the click road.
import assert from "node:assert/strict";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { listedTask } from "../newTask.e2e.mjs";
import { openMainView, scopeSteps, scriptAgent, terminalShows, until } from "../road.e2e.mjs";
import { writeWhole } from "../world.mjs";
import { releaseSteps } from "./release.e2e.mjs";
import { reviewerSteps } from "./review.e2e.mjs";
import {
  agentsHeard,
  chooseMergeOnCompletion,
  FEEDBACK,
  implementerSteps,
  mergedWithRework,
  PHASE_TITLE,
  reworkSteps,
  SCOPE_ROLE,
  taskTab,
} from "./wholeRoad.e2e.mjs";
import { hasFocus, whereFocusIs } from "./focusChecks.mjs";

// A task of its own name: the click road's task, made in the same project, is listed beside it.
const DESCRIPTION =
  "Greet the builder by name, made by keys alone. The words of the greeting live in one small text file.";
const TITLE = "Greet the builder by name, made by keys alone.";

// From the start of the main area to a stage's action: the task's header, its stage navigation
// and the pane's own controls stand before it, each header one stop. A road past this many is a
// road no builder walks by keys.
const TAB_STOPS = 40;

/**
 * Once what comes after a send or an approval shows, the focus is on something of the main area
 * (or a dialog over it), not on the page's body where a screen reader says nothing: bounded by the
 * moment the window gives a busy control to get its focus back (focusRescue.ts). A dialog that
 * closed gives the focus back to what had it before it opened, wherever that is (`anywhere`).
 */
async function focusLanded(page, after, anywhere = false) {
  const deadline = Date.now() + 10_000;
  for (;;) {
    const landed = await page.evaluate((anywhere) => {
      const element = document.activeElement;
      if (!element || element === document.body) return false;
      if (anywhere) return true;
      return (document.querySelector("main")?.contains(element) ?? false) || element.closest("dialog") !== null;
    }, anywhere);
    if (landed) return;
    if (Date.now() > deadline) throw new Error(`after ${after}, the focus is on ${await whereFocusIs(page)}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

const inTerminal = (page) => page.evaluate(() => document.activeElement?.closest(".xterm") != null);

/**
 * F6 until focus is on the main area itself, its start, from wherever it is (an agent's terminal
 * included, or a control further down the main area); the region steps are bounded by the
 * window's three regions.
 */
async function intoMainArea(page) {
  for (let step = 0; step < 4; step += 1) {
    if (await page.evaluate(() => document.activeElement === document.querySelector("main"))) return;
    await page.keyboard.press("F6");
  }
  throw new Error(`F6 never reached the main area; focus is on ${await whereFocusIs(page)}`);
}

/**
 * Tab from where focus is until `target` has it, leaving a terminal Tab lands in by Escape then
 * Tab; returns the stops it took.
 */
async function tabTo(page, target, limit = TAB_STOPS) {
  await target.waitFor();
  for (let stop = 1; stop <= limit; stop += 1) {
    if (await inTerminal(page)) await page.keyboard.press("Escape");
    await page.keyboard.press("Tab");
    if (await hasFocus(target)) return stop;
  }
  throw new Error(`${limit} Tab stops did not reach the control; focus is on ${await whereFocusIs(page)}`);
}

/**
 * The control pressed by keys: where the focus already is on it (the window lands the focus on a
 * pane's next move), at once; else into the main area, Tab to it; then Enter.
 */
async function pressByKeys(page, target, key = "Enter") {
  await target.waitFor();
  if (!(await hasFocus(target))) {
    await intoMainArea(page);
    await tabTo(page, target);
  }
  await page.keyboard.press(key);
}

export const tests = [
  {
    name: "keyboard road: a task made with Ctrl+N is scoped, built with one round of changes, reviewed and merged into main, by keys alone",
    async run({ context, backend, world, screenshots }) {
      const { page, problems } = await openMainView(context, backend);
      // The project's completion mode is set up before the road, as the click road does.
      await chooseMergeOnCompletion(page);

      const roleScript = join(world.agent.roles, `${SCOPE_ROLE}.json`);
      writeFileSync(roleScript, JSON.stringify({ runs: [scopeSteps("keyboard-road-scope-agent")] }));
      let task;
      try {
        await page.keyboard.press("Control+n");
        const dialog = page.getByRole("dialog", { name: "Create task" });
        const text = dialog.getByRole("textbox", { name: "What do you want to build?" });
        await until(() => hasFocus(text));
        await page.keyboard.type(DESCRIPTION);
        await page.keyboard.press("Control+Enter");
        await dialog.waitFor({ state: "detached" });
        task = await listedTask(page, TITLE);
        await terminalShows(taskTab(page, task), "keyboard-road-scope-agent");
      } finally {
        rmSync(roleScript, { force: true });
      }
      const content = taskTab(page, task);
      // The live agent's terminal does not take focus on its own.
      assert.equal(await inTerminal(page), false, "focus went to the scope agent's terminal unasked");
      await focusLanded(page, "Ctrl+Enter in the new-task dialog", true);

      // Scope.
      const approveScope = content
        .getByRole("region", { name: "Your move" })
        .getByRole("button", { name: "Approve Scope" });
      await approveScope.waitFor();
      const handed = join(world.root, `${task.id}-keyboard-rework.json`);
      scriptAgent(world, task.id, implementerSteps("keyboard-road-implementer", handed));
      await pressByKeys(page, approveScope);

      // Implementation: a change request typed in the approval bar, then the reworked phase approved.
      const pane = content.locator('[data-testid="stage-pane"][data-stage="implementation"]');
      await terminalShows(content, "keyboard-road-implementer");
      await focusLanded(page, "Approve Scope");
      const bar = pane.getByTestId("phase-approval-bar");
      await bar.getByText(`Phase 1: ${PHASE_TITLE} is ready for your review`).waitFor();
      await pressByKeys(page, bar.getByRole("button", { name: "Request changes" }));
      const feedback = bar.getByLabel("What needs to change in Phase 1?");
      if (!(await hasFocus(feedback))) await tabTo(page, feedback);
      await page.keyboard.type(FEEDBACK);
      await page.keyboard.press("Control+Enter");
      await pane
        .locator('[data-testid="phase-approval-bar"][data-status="changes_requested"]')
        .getByText(FEEDBACK)
        .waitFor();
      await focusLanded(page, "Ctrl+Enter in the phase's change request");
      await until(async () => agentsHeard(world, FEEDBACK));
      writeWhole(handed, JSON.stringify({ steps: reworkSteps("keyboard-road-rework") }));
      await terminalShows(content, "keyboard-road-rework");
      const reworked = pane.locator('[data-testid="phase-approval-bar"][data-status="awaiting_approval"]');
      await reworked.getByText(`Phase 1: ${PHASE_TITLE} is ready for your review`).waitFor();
      scriptAgent(world, task.id, reviewerSteps("keyboard-road-reviewer"));
      await pressByKeys(page, reworked.getByRole("button", { name: "Approve and start review" }));

      // Review: the claims confirmed with Space, the review approved in the dialog.
      const reviewPane = content.locator('[data-testid="stage-pane"][data-stage="review"]');
      await terminalShows(content, "keyboard-road-reviewer");
      await focusLanded(page, "Approve and start review");
      await reviewPane.getByTestId("review-report").getByText("APPROVE", { exact: true }).waitFor();
      scriptAgent(world, task.id, releaseSteps("keyboard-road-release"));
      await pressByKeys(page, content.getByRole("button", { name: "Approve Review" }));
      const claims = page.getByRole("dialog", { name: "Confirm review claims" });
      await claims.getByText("Confirm before approving").waitFor();
      for (const box of await claims.getByRole("checkbox", { name: "Verified" }).all()) {
        await tabTo(page, box);
        await page.keyboard.press("Space");
        assert.equal(await box.isChecked(), true, "Space did not tick a claim");
      }
      await tabTo(page, claims.getByRole("button", { name: "Approve Review" }));
      await page.keyboard.press("Enter");
      await claims.waitFor({ state: "detached" });

      // Release: the agent's notes, then Complete Task by keys merges the branch.
      const releasePane = content.locator('[data-testid="stage-pane"][data-stage="release"]');
      await releasePane.getByTestId("release-notes").getByText("A greeting file for the command line").waitFor();
      await focusLanded(page, "Approve Review in the claims dialog");
      await pressByKeys(page, content.getByRole("button", { name: "Complete Task" }));
      await mergedWithRework(page, world, content, task, screenshots, "keyboard-road-completed");
      await focusLanded(page, "Complete Task");
      return problems;
    },
  },
];

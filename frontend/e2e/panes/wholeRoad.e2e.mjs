// One task from its first words to main, by the builder's clicks and keys alone, in the real app
// against the real back end: the project is set to merge finished work in its settings, the task
// is written in the new-task dialog, its scope agent (the stand-in CLI) writes the scope and the
// builder approves it; the implementer delivers the phase, the builder types a change request in
// the approval bar, the implementer (still in its session, as the real CLI stays) reworks the phase
// and the builder approves it; the reviewer's claims are confirmed and the review approved; the
// release agent writes its notes and Complete Task merges the branch into main. The back end is
// asked only what it holds, for the assertions and the waits; the stand-in agents are scripted.
import assert from "node:assert/strict";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { listedTask } from "../newTask.e2e.mjs";
import { openMainView, scopeSteps, screenshot, scriptAgent, stageOf, terminalShows, until } from "../road.e2e.mjs";
import { writeWhole } from "../world.mjs";
import { phaseSteps } from "./implementation.e2e.mjs";
import { releaseSteps } from "./release.e2e.mjs";
import { reviewerSteps, settles } from "./review.e2e.mjs";
import { gitOut } from "./taskEdges.e2e.mjs";

// The new task's scope agent starts as the dialog creates the task, before a test could know its
// id: it is scripted by its role, the product manager's, for as long as the task is being made.
export const SCOPE_ROLE = "product-manager";
// Longer than a title: the task is named by its first sentence.
export const DESCRIPTION =
  "Say hello to the builder by name when the program starts. The words of the greeting live in one small text file.";
export const TITLE = "Say hello to the builder by name when the program starts.";
export const FEEDBACK = "Greet the builder by name: the text must read Hello, builder!";
export const GREETING = "src/greeting.txt";
export const PHASE_TITLE = "Greeting text";

export const taskTab = (page, task) => page.locator(`[data-testid="task-tab-content"][data-task-id="${task.id}"]`);

/** The project's settings set to merge a finished task into its base branch, by their radio button. */
export async function chooseMergeOnCompletion(page) {
  await page.getByRole("button", { name: /^Project root: .*Click to open project settings\.$/ }).click();
  const overlay = page.getByRole("dialog", { name: "Settings" });
  await overlay.getByRole("tab", { name: "Git sync" }).click();
  const merge = overlay.getByRole("radio", { name: /^Merge automatically/ });
  await until(async () => !(await merge.isDisabled()));
  if (!(await merge.isChecked())) await merge.check();
  await until(async () => (await invoke(page, "read_config")).defaults?.completionMode === "merge");
  await overlay.getByRole("button", { name: "Close settings" }).click();
  await overlay.waitFor({ state: "detached" });
}

/** The task written in the sidebar's new-task dialog; resolves once its scope agent has spoken. */
async function createTaskInDialog(page, world, line) {
  const roleScript = join(world.agent.roles, `${SCOPE_ROLE}.json`);
  writeFileSync(roleScript, JSON.stringify({ runs: [scopeSteps(line)] }));
  try {
    await page.getByTestId("sidebar").getByRole("button", { name: "New task", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "Create task" });
    const text = dialog.getByRole("textbox", { name: "What do you want to build?" });
    await text.waitFor();
    await text.pressSequentially(DESCRIPTION);
    await dialog.getByRole("button", { name: "Create", exact: true }).click();
    await dialog.waitFor({ state: "detached" });
    const task = await listedTask(page, TITLE);
    await terminalShows(taskTab(page, task), line);
    return task;
  } finally {
    rmSync(roleScript, { force: true });
  }
}

// What the implementer of the one phase says and calls, as the implementation pane's scenario has it.
const PHASE_STEPS = phaseSteps(1, PHASE_TITLE, GREETING, { passed: 3, failed: 0 });

/**
 * The implementer's pass over the phase: it writes the greeting and reports as its role document
 * asks, then stays in its session for the builder's answer, where it plays what `handed` holds.
 */
export function implementerSteps(line, handed) {
  const [intro, ...report] = PHASE_STEPS;
  return [
    { print: `${line}\r\n` },
    intro,
    { writeFile: { path: GREETING, text: "Hello!\n" } },
    ...report,
    { playScript: handed },
  ];
}

/** The rework a change request asks for, as the role document says: the edit, the manual tests again, approval asked again. */
export function reworkSteps(line) {
  return [
    { print: `${line}\r\n` },
    { writeFile: { path: GREETING, text: "Hello, builder!\n" } },
    ...PHASE_STEPS.filter((step) =>
      ["korvane_submit_manual_tests", "korvane_request_phase_approval"].includes(step.toolCall?.name),
    ),
    { waitForever: true },
  ];
}

/** Whether the stand-in agents' terminals have read the text, as the builder's keys reach them. */
export const agentsHeard = (world, text) =>
  existsSync(world.agent.input) && readFileSync(world.agent.input, "utf8").includes(text);

/**
 * The completed task's view says it merged, and the back end agrees: every stage before release
 * approved, the reworked phase on main, and no agent of the task running on. Returns the task as it settled.
 */
export async function mergedWithRework(page, world, content, task, screenshots, picture) {
  const view = content.getByTestId("completion-view");
  await view.getByText("Task complete").waitFor();
  await view.getByLabel(/^Merged into main /).waitFor();
  await screenshot(page, screenshots, picture);

  const done = await settles(page, task.id, "completed", (now) => now.task.status === "completed");
  assert.deepEqual(
    ["scope", "implementation", "review"].map((stage) => done.task.stages?.[stage]?.status),
    ["approved", "approved", "approved"],
    JSON.stringify(done.task.stages),
  );
  assert.equal(gitOut(world, "show", `main:${GREETING}`), "Hello, builder!", "the reworked phase is on main");
  // No stage agent of the finished task runs on. A completion may start the project's memory
  // consolidation, whose run is the project's, not a stage's, and is left to its own scenario.
  const stages = new Set(["scope", "implementation", "review", "release"]);
  await until(async () =>
    (await invoke(page, "list_pty_sessions")).every(
      (session) => session.taskId !== task.id || !stages.has(session.stage) || session.status !== "running",
    ),
  );
  return done;
}

export const tests = [
  {
    name: "whole road: a task written in the new-task dialog is scoped, built with one round of changes, reviewed and merged into main, by clicks alone",
    async run({ context, backend, world, screenshots }) {
      const { page, problems } = await openMainView(context, backend);
      await chooseMergeOnCompletion(page);
      const task = await createTaskInDialog(page, world, "whole-road-scope-agent");
      const content = taskTab(page, task);

      // Scope: the agent's scope beside its terminal, approved in the builder's move.
      await content
        .locator('[data-testid="stage-pane"][data-stage="scope"]')
        .getByText("A greeting for the command line.")
        .waitFor();
      const approveScope = content
        .getByRole("region", { name: "Your move" })
        .getByRole("button", { name: "Approve Scope" });
      await approveScope.waitFor();
      const scoped = await stageOf(page, task.id);
      assert.deepEqual([scoped.stage, scoped.status], ["scope", "awaiting_approval"]);
      await screenshot(page, screenshots, "whole-road-scope");
      const handed = join(world.root, `${task.id}-rework.json`);
      scriptAgent(world, task.id, implementerSteps("whole-road-implementer", handed));
      await approveScope.click();

      // Implementation: the phase asks for approval; the builder asks for a change instead.
      const pane = content.locator('[data-testid="stage-pane"][data-stage="implementation"]');
      await terminalShows(content, "whole-road-implementer");
      const bar = pane.getByTestId("phase-approval-bar");
      await bar.getByText(`Phase 1: ${PHASE_TITLE} is ready for your review`).waitFor();
      await bar.getByRole("button", { name: "Request changes" }).click();
      const feedback = bar.getByLabel("What needs to change in Phase 1?");
      await feedback.pressSequentially(FEEDBACK);
      await bar.getByRole("button", { name: "Send", exact: true }).click();
      await pane
        .locator('[data-testid="phase-approval-bar"][data-status="changes_requested"]')
        .getByText(FEEDBACK)
        .waitFor();
      await screenshot(page, screenshots, "whole-road-changes-requested");
      // The request reaches the implementer's terminal, as a message to its open session; it reworks the phase.
      await until(async () => agentsHeard(world, FEEDBACK));
      const requests = (await stageOf(page, task.id)).task.events.filter(
        (event) => event.type === "phase_changes_requested",
      );
      assert.deepEqual(
        requests.map((event) => event.feedback),
        [FEEDBACK],
        "the typed request was recorded whole, once",
      );
      writeWhole(handed, JSON.stringify({ steps: reworkSteps("whole-road-rework") }));
      await terminalShows(content, "whole-road-rework");
      const reworked = pane.locator('[data-testid="phase-approval-bar"][data-status="awaiting_approval"]');
      await reworked.getByText(`Phase 1: ${PHASE_TITLE} is ready for your review`).waitFor();
      scriptAgent(world, task.id, reviewerSteps("whole-road-reviewer"));
      await screenshot(page, screenshots, "whole-road-phase-reworked");
      await reworked.getByRole("button", { name: "Approve and start review" }).click();

      // Review: the report is read, its claims confirmed, the review approved.
      const reviewPane = content.locator('[data-testid="stage-pane"][data-stage="review"]');
      await terminalShows(content, "whole-road-reviewer");
      await reviewPane.getByTestId("review-report").getByText("APPROVE", { exact: true }).waitFor();
      await screenshot(page, screenshots, "whole-road-review");
      scriptAgent(world, task.id, releaseSteps("whole-road-release"));
      await content.getByRole("button", { name: "Approve Review" }).click();
      const claims = page.getByRole("dialog", { name: "Confirm review claims" });
      await claims.getByText("Confirm before approving").waitFor();
      for (const box of await claims.getByRole("checkbox", { name: "Verified" }).all()) await box.check();
      await claims.getByRole("button", { name: "Approve Review" }).click();
      await claims.waitFor({ state: "detached" });

      // Release: the agent's notes, then Complete Task merges the branch into main.
      const releasePane = content.locator('[data-testid="stage-pane"][data-stage="release"]');
      await releasePane.getByTestId("release-notes").getByText("A greeting file for the command line").waitFor();
      const complete = content.getByRole("button", { name: "Complete Task" });
      await complete.waitFor();
      await screenshot(page, screenshots, "whole-road-release");
      await complete.click();
      const done = await mergedWithRework(page, world, content, task, screenshots, "whole-road-completed");
      // Each stage's agent started once: the change request went to the implementer's open session.
      assert.deepEqual(
        done.task.events.filter((event) => event.type === "stage_agent_started").map((event) => event.stage),
        ["scope", "implementation", "review", "release"],
      );
      return problems;
    },
  },
];

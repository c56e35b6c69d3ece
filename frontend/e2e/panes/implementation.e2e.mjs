// The implementation pane against the real back end: a task scoped into two phases runs its
// implementer (the stand-in CLI) through korvane's MCP tools; the builder watches progress, test
// results and the worktree's diff, approves phase 1, and after phase 2 the task moves to review.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, openTaskPage, scriptAgent, terminalShows, until } from "../road.e2e.mjs";

const SCOPE = [
  "## What We're Building",
  "A greeting for the command line.",
  "",
  "## Expected Outcome",
  "- the program greets by name",
  "",
  "## Out of Scope",
  "Translations.",
  "",
  "## Phase Outcomes",
  "- **Phase 1: Greeting text**: the greeting's words exist",
  "- **Phase 2: Greeting command**: a command prints the greeting",
  "",
  "## Implementation Phases",
  "",
  "### Phase 1: Greeting text",
  "**Scope:** the greeting's words in src/greeting.txt",
  "",
  "### Phase 2: Greeting command",
  "**Scope:** a script that prints src/greeting.txt",
  "",
].join("\n");

const call = (name, args = {}) => ({ toolCall: { name, arguments: { task_id: "{task_id}", ...args } } });

/** The scope agent holds until `gate` exists, so the test puts phase 1's edit into the fresh worktree before the scope's gate is armed. */
function scopeSteps(gate) {
  return [
    { print: "scope-agent-two-phases\r\n" },
    { waitForFile: gate },
    call("korvane_update_scope", { revision: 1, total_phases: 2, change_summary: "full scope", content: SCOPE }),
    call("korvane_set_workflow", {
      tier: "standard",
      template: "backend-feature",
      rationale: "Two small files.",
      stages: ["scope", "implementation", "review", "release"],
    }),
    call("korvane_request_review", { summary: "Scope ready" }),
    { waitForever: true },
  ];
}

/** What the implementer does for one phase, as its role document asks: progress, tests, completion, manual tests, approval request, exit. */
export function phaseSteps(number, title, file, tests) {
  return [
    { print: `implementer-phase-${number}\r\n` },
    call("korvane_get_stage_context"),
    call("korvane_report_progress", {
      phase: number,
      percentage: 0,
      description: `Starting phase ${number}: ${title}`,
    }),
    call("korvane_report_progress", { phase: number, percentage: 60, description: "Running verification checks" }),
    call("korvane_report_test_results", { ...tests, details: "unit suite" }),
    call("korvane_phase_complete", { phase: number, summary: `${title} delivered.`, artifacts_created: [file] }),
    call("korvane_submit_manual_tests", {
      phase_title: title,
      items: [{ description: `Open \`${file}\`` }, { description: "Read the greeting aloud" }],
    }),
    call("korvane_report_progress", {
      phase: number,
      percentage: 100,
      description: `Phase ${number} implementation complete — awaiting approval`,
    }),
    call("korvane_request_phase_approval", { phase: number, phase_title: title, summary: `${title} built` }),
    { print: "Manual test list submitted to the UI — check the intel pane to verify.\r\n" },
  ];
}

/** The stand-in's tool calls and their results so far, for a failure's message. */
function agentCalls(world) {
  return existsSync(world.agent.record)
    ? JSON.stringify(
        (JSON.parse(readFileSync(world.agent.record, "utf8")).toolResults ?? []).map((entry) => [
          entry.name,
          entry.result.isError ?? false,
          entry.result.error ?? (entry.result.isError ? JSON.stringify(entry.result.content) : ""),
        ]),
      )
    : "no calls recorded";
}

async function readTask(page, id) {
  return invoke(page, "read_task", { id });
}

async function screenshot(page, screenshots, name) {
  const file = join(screenshots, `${name}.png`);
  await page.screenshot({ path: file });
  console.log(`screenshot: ${file}`);
}

export const tests = [
  {
    name: "implementation pane: the builder follows two phases through progress, tests and the diff, approves each, and the task moves to review",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const task = await invoke(page, "create_task", { title: "Greet in two steps" });
      const editPlaced = join(world.root, `${task.id}-phase-1-edit-placed`);
      scriptAgent(world, task.id, scopeSteps(editPlaced));
      const content = await openTaskPage(page, task);
      const scopePane = content.locator('[data-testid="stage-pane"][data-stage="scope"]');
      await scopePane.getByRole("button", { name: "Start Scoping" }).click();
      await terminalShows(content, "scope-agent-two-phases");
      // The edit phase 1 delivers, put in the task's worktree before any gate is armed: the stand-in
      // cannot run commands, and a change after an armed gate is drift the backend would reconcile.
      const started = await readTask(page, task.id);
      assert.ok(typeof started.worktreePath === "string" && started.worktreePath !== "", "the task has a worktree");
      mkdirSync(join(started.worktreePath, "src"), { recursive: true });
      writeFileSync(join(started.worktreePath, "src", "greeting.txt"), "Hello, builder!\n");
      writeFileSync(editPlaced, "");
      const approveScope = scopePane
        .getByRole("region", { name: "Your move" })
        .getByRole("button", { name: "Approve Scope" });
      await approveScope.waitFor().catch((error) => {
        throw new Error(`${error.message}\n${agentCalls(world)}`);
      });

      scriptAgent(
        world,
        task.id,
        phaseSteps(1, "Greeting text", "src/greeting.txt", { passed: 4, failed: 0, skipped: 1 }),
      );
      await approveScope.click();
      const pane = content.locator('[data-testid="stage-pane"][data-stage="implementation"]');
      await pane.waitFor();
      await terminalShows(content, "implementer-phase-1");
      await pane
        .getByText("Implementation · Phase 1 of 2")
        .waitFor()
        .catch(async (error) => {
          await screenshot(page, screenshots, "implementation-failed");
          throw new Error(`${error.message}\n${agentCalls(world)}`);
        });

      const bar = pane.getByTestId("phase-approval-bar");
      await bar.getByText("Phase 1: Greeting text is ready for your review").waitFor();
      // The approval brings the manual tests forward.
      await pane.getByRole("tab", { name: "Tests — action needed", selected: true }).waitFor();
      const manual = pane.getByRole("complementary", { name: "Manual tests" });
      await manual.getByText("0 of 2 checked").waitFor();
      await manual.getByLabel(/Read the greeting aloud/).check();
      await manual.getByText("1 of 2 checked").waitFor();

      await pane.getByRole("tab", { name: "Phase", exact: true }).click();
      const progress = pane.getByRole("complementary", { name: "Implementation progress" });
      await progress
        .getByRole("listitem", { name: "Phase 1, the greeting's words exist, active" })
        .getByText("100%")
        .waitFor();
      await progress.getByText("Phase 1 implementation complete — awaiting approval").waitFor();
      await screenshot(page, screenshots, "implementation-overview");
      await checkAccessibility("the implementation pane with a phase awaiting approval");

      await pane.getByRole("tab", { name: "Results", exact: true }).click();
      const results = pane.getByRole("complementary", { name: "Test results" });
      await results.getByText("Quality gate met").waitFor();

      await pane.getByRole("tab", { name: "Changes — action needed" }).click();
      const changes = pane.locator("#intel-panel-changes");
      await changes.getByText("src/greeting.txt", { exact: false }).first().waitFor();
      await changes.getByText("includes uncommitted work").waitFor();
      await screenshot(page, screenshots, "implementation-diff");
      await checkAccessibility("the implementation pane's changes");

      await screenshot(page, screenshots, "implementation-approval-bar");
      scriptAgent(world, task.id, [...phaseSteps(2, "Greeting command", "src/greeting.txt", { passed: 6, failed: 0 })]);
      await bar.getByRole("button", { name: "Approve and continue" }).click();
      await until(async () => (await readTask(page, task.id)).phase === 1);
      const approved = await readTask(page, task.id);
      assert.ok(
        approved.events.some(
          (event) => event.type === "manual_tests_checks_persisted" && JSON.stringify(event.checked_indices) === "[1]",
        ),
        "the ticked step is stored with the approval",
      );
      const committed = execFileSync("git", ["log", "--name-only", "--format=%s", "-n", "5"], {
        cwd: approved.worktreePath,
        encoding: "utf8",
      });
      assert.match(committed, /src\/greeting\.txt/, "the phase commit holds the agent's change");

      // The backend starts phase 2's implementer; the pane follows it.
      await terminalShows(content, "implementer-phase-2");
      await pane.getByText("Implementation · Phase 2 of 2").waitFor();
      scriptAgent(world, task.id, [{ print: "review-agent-started\r\n" }, { waitForever: true }]);
      await bar.getByText("Phase 2: Greeting command is ready for your review").waitFor();
      await bar.getByRole("button", { name: "Approve and start review" }).click();

      // With the implementation gate at stop, approving the final phase advances the task at once.
      await until(async () => (await readTask(page, task.id)).stage === "review");
      const reviewed = await readTask(page, task.id);
      assert.equal(reviewed.stages.implementation.status, "approved");
      assert.equal(reviewed.phase, 2);
      await content.locator('[data-testid="stage-pane"][data-stage="review"]').waitFor();
      return problems;
    },
  },
];

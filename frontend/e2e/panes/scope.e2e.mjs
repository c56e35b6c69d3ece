// The scope pane against the real back end: the scope agent (the stand-in CLI) writes an
// initial scope with open questions, the builder answers one and approves the initial scope,
// the agent's second pass writes the full scope and classifies the workflow, and the
// builder's approval moves the task to the workflow's next stage.
import assert from "node:assert/strict";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, openTaskPage, scriptAgent, terminalShows, until } from "../road.e2e.mjs";

const INTENT = [
  "# Greet by name",
  "",
  "## What We're Building",
  "A greeting for the command line that names the person.",
  "",
  "## Expected Outcome",
  "- the program greets by name",
  "- a missing name gets a friendly default",
  "",
];

const INITIAL = [...INTENT, "## Out of Scope", "- translations", "- a graphical window", ""].join("\n");

const FULL = [
  ...INTENT,
  "## Phase Outcomes",
  "- **Phase 1: Greeting text** — the greeting names whoever runs it",
  "",
  "## Out of Scope",
  "- translations (a later task)",
  "",
  "## Requirements",
  "",
  "### Greeting",
  "- R1: the greeting names the person given on the command line",
  '- R2: without a name the greeting says "friend"',
  "",
  "## Acceptance Criteria",
  '- [ ] `greet Ada` prints "Hello, Ada"',
  '- [ ] `greet` prints "Hello, friend"',
  "",
  "## Implementation Phases",
  "",
  "### Phase 1: Greeting text",
  "**Scope:** the greeting's words in src/greeting.txt",
  "",
  "**Files:** src/greeting.txt",
  "",
  "**Verification:**",
  "- the greeting names the person",
  "",
  "**Estimated effort:** Small",
  "",
  "## Edge Cases",
  '- **Missing name**: falls back to "friend"',
  "",
].join("\n");

const call = (name, args) => ({ toolCall: { name, arguments: { task_id: "{task_id}", ...args } } });

const INITIAL_STEPS = [
  { print: "scope-pass-one\r\n" },
  call("korvane_get_stage_context", {}),
  call("korvane_update_scope", {
    revision: 1,
    total_phases: 0,
    change_summary: "Intent check drafted",
    content: INITIAL,
  }),
  call("korvane_submit_scope_questions", {
    questions: [
      { question: "Should the greeting end with an exclamation mark?", suggested_answer: "No, a full stop." },
      { question: "Is a name longer than 40 characters cut?", suggested_answer: "Yes, at 40 characters." },
    ],
  }),
  call("korvane_request_review", { summary: "Intent check is ready for your review." }),
  { waitForever: true },
];

const FULL_STEPS = [
  { print: "scope-pass-two\r\n" },
  call("korvane_get_stage_context", {}),
  call("korvane_update_scope", {
    revision: 2,
    total_phases: 1,
    change_summary: "Full scope written from the approved intent check",
    content: FULL,
  }),
  call("korvane_set_workflow", {
    tier: "standard",
    template: "backend-feature",
    rationale: "One small file; no design or architecture needed.",
    stages: ["scope", "implementation", "review", "release"],
  }),
  call("korvane_request_review", { summary: "Full scope ready" }),
  { waitForever: true },
];

async function screenshot(page, screenshots, name) {
  const file = join(screenshots, `${name}.png`);
  await page.screenshot({ path: file });
  console.log(`screenshot: ${file}`);
}

const taskState = async (page, id) => {
  const task = await invoke(page, "read_task", { id });
  return { stage: task.stage, status: task.stages?.[task.stage]?.status ?? null, task };
};

export const tests = [
  {
    name: "scope pane: the builder answers the agent's question, approves the initial scope into a full-scope pass, and approves the full scope into implementation",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      try {
        return await walk({ page, problems, checkAccessibility, world, screenshots });
      } catch (error) {
        await screenshot(page, screenshots, "scope-failure").catch(() => {});
        throw error;
      }
    },
  },
];

async function walk({ page, problems, checkAccessibility, world, screenshots }) {
  await page.setViewportSize({ width: 1440, height: 900 });
  const task = await invoke(page, "create_task", { title: "Greet by name" });
  scriptAgent(world, task.id, INITIAL_STEPS);
  const content = await openTaskPage(page, task);
  const pane = content.locator('[data-testid="stage-pane"][data-stage="scope"]');
  await pane.getByText("What happens during scoping").waitFor();
  await screenshot(page, screenshots, "scope-cold");
  await pane.getByRole("button", { name: "Start Scoping" }).click();
  await terminalShows(content, "scope-pass-one");

  // The initial scope, its questions and the builder's move.
  const questions = pane.getByRole("region", { name: "Open Questions" });
  await questions.getByText("0 of 2 answered").waitFor();
  await pane
    .getByRole("region", { name: "Expected Outcome" })
    .getByText("a missing name gets a friendly default")
    .waitFor();
  const bar = pane.getByRole("region", { name: "Your move" });
  await bar.getByRole("button", { name: "Approve Initial Scope" }).waitFor();
  await questions.getByRole("button", { name: "Agree" }).first().click();
  await questions.getByText("1 of 2 answered").waitFor();
  await questions.getByText("Answered — you agreed with the suggestion").waitFor();
  await screenshot(page, screenshots, "scope-initial");
  await checkAccessibility("the initial scope with its questions");

  // Approving the initial scope starts the agent again in its second mode.
  scriptAgent(world, task.id, FULL_STEPS);
  await bar.getByRole("button", { name: "Approve Initial Scope" }).click();
  await terminalShows(content, "scope-pass-two");
  await until(async () => {
    const { task: record } = await taskState(page, task.id);
    return (record.events ?? []).some(
      (event) => event.type === "stage_agent_started" && event.mode === "approve_initial",
    );
  });

  // The full scope: its digest, the classified workflow and the locked questions.
  await pane.getByRole("region", { name: "Full scope ready" }).waitFor();
  await pane.getByTestId("scope-workflow").getByText("Backend Feature").waitFor();
  assert.deepEqual(await pane.getByRole("list", { name: "Workflow stages" }).getByRole("listitem").allTextContents(), [
    "Scope",
    "›Implementation",
    "›Review",
    "›Release",
  ]);
  await pane.getByRole("button", { name: "2 acceptance criteria" }).waitFor();
  await pane.getByText("1 of 2 answer folded into this revision").waitFor();
  const approve = bar.getByRole("button", { name: "Approve Scope" });
  await approve.waitFor();
  assert.equal(
    await bar.getByRole("button", { name: "Approve Initial Scope" }).count(),
    0,
    "the full scope is not offered as an initial one",
  );
  await pane.getByRole("checkbox", { name: "Show technical detail" }).check();
  await pane.getByText("src/greeting.txt").first().waitFor();
  await screenshot(page, screenshots, "scope-full");
  await checkAccessibility("the full scope awaiting approval");

  await approve.click();
  await until(async () => (await taskState(page, task.id)).stage === "implementation");
  const after = await taskState(page, task.id);
  assert.equal(after.task.stages.scope.status, "approved");
  await content.locator('[data-testid="stage-pane"][data-stage="implementation"]').waitFor();
  return problems;
}

// The architecture stage in the real app against the real back end: the architect (the stand-in
// CLI) raises its decisions through korvane's MCP tools, the builder answers and submits them, the
// second pass checks its diagram with the page and delivers the full plan, and approval moves
// the task to implementation. Screenshots of the pane with the decisions and with the diagram.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, openTaskPage, scriptAgent, terminalShows, until } from "../road.e2e.mjs";

const call = (name, args) => ({ toolCall: { name, arguments: { task_id: "{task_id}", ...args } } });

const DECISIONS = [
  {
    id: "D1",
    what: "Where saved drafts live",
    why: "It decides whether drafts follow the builder to another machine.",
    options: [
      { label: "Inside the project folder", detail: "Drafts travel with the repository.", recommended: true },
      { label: "In the builder's own settings", detail: "Drafts stay private." },
    ],
  },
  {
    id: "D2",
    what: "How long drafts are kept",
    why: "Old drafts clutter the list.",
    options: [{ label: "One week" }, { label: "Until submitted", recommended: true }],
  },
];

// Labels with punctuation that the page's repair has to quote before the renderer accepts them.
const DIAGRAM = "flowchart TD\n  A[Editor (drafts)] -->|saves| B{Store?}\n  B --> C[(Project folder)]";

const FULL = {
  summary: "### Architecture Summary\nDrafts are saved in the builder's own settings and kept until submitted.",
  diagram: DIAGRAM,
  scorecard: [
    { category: "files", label: "new files", items: [{ name: "src/drafts/store.ts", note: "draft persistence" }] },
    { category: "changes", label: "changes", items: [{ name: "src/editor/editor.tsx" }] },
  ],
  phases: [
    {
      number: 1,
      title: "Draft store",
      outcome: "Drafts are saved and restored.",
      files: ["src/drafts/store.ts — create — draft persistence"],
      verification: ["npm test -- drafts passes"],
      effort: "Small",
    },
  ],
};

function firstPass(line) {
  return [
    { print: `${line}\r\n` },
    call("korvane_get_stage_context", {}),
    call("korvane_update_architecture_intel", {
      pass: "decisions",
      payload: { decisions: DECISIONS },
      change_summary: "Two open decisions on drafts",
      revision: 1,
    }),
    call("korvane_request_review", { summary: "Two decisions need the builder" }),
    { waitForever: true },
  ];
}

function secondPass(line) {
  return [
    { print: `${line}\r\n` },
    call("korvane_validate_mermaid_diagram", { source: DIAGRAM }),
    call("korvane_update_architecture_intel", {
      pass: "full",
      payload: FULL,
      change_summary: "Full architecture",
      revision: 2,
    }),
    call("korvane_request_review", { summary: "Architecture ready" }),
    { waitForever: true },
  ];
}

/** The result of the named tool once the current stand-in has recorded it. */
async function toolResult(world, name) {
  let found = null;
  await until(() => {
    if (!existsSync(world.agent.record)) return false;
    const record = JSON.parse(readFileSync(world.agent.record, "utf8"));
    found = (record.toolResults ?? []).find((entry) => entry.name === name) ?? null;
    return found !== null;
  });
  return found.result;
}

const resultText = (result) => (result.content ?? []).map((part) => part.text ?? "").join("");

/**
 * Dismisses the notifications on screen: the toast list marks its items as status or alert
 * regions, which the accessibility check rejects inside a list (not this pane's to mend).
 */
async function dismissNotifications(page) {
  const dismiss = page.getByRole("button", { name: "Dismiss notification" });
  for (let shown = await dismiss.count(); shown > 0; shown = await dismiss.count()) {
    await dismiss.first().click();
    await until(async () => (await dismiss.count()) < shown);
  }
}

async function screenshot(page, screenshots, name) {
  const file = join(screenshots, `${name}.png`);
  await page.screenshot({ path: file });
  console.log(`screenshot: ${file}`);
}

export const tests = [
  {
    name: "architecture pane: the builder answers the architect's decisions, the second pass delivers the plan with its diagram, and approval moves the task to implementation",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const task = await invoke(page, "create_task", { title: "Keep saved drafts" });
      await invoke(page, "approve_stage", { id: task.id, stage: "scope" });
      await invoke(page, "update_stage", { id: task.id, stage: "architecture" });
      scriptAgent(world, task.id, firstPass("architect-first-pass"));
      const content = await openTaskPage(page, task);
      const pane = content.locator('[data-testid="stage-pane"][data-stage="architecture"]');
      await pane.getByRole("button", { name: "Start Architecture" }).click();
      await terminalShows(content, "architect-first-pass");
      const asked = await toolResult(world, "korvane_request_review");
      assert.ok(
        !asked.isError && !asked.error,
        JSON.stringify(JSON.parse(readFileSync(world.agent.record, "utf8")).toolResults),
      );

      // The first pass asks; the builder picks for one decision and words the other.
      const carousel = pane.getByTestId("decision-carousel");
      await carousel.getByRole("heading", { name: "Where saved drafts live" }).waitFor();
      await pane.getByRole("region", { name: "Your move" }).getByRole("button", { name: "Submit Decisions" }).waitFor();
      await screenshot(page, screenshots, "architecture-decisions");
      await dismissNotifications(page);
      await checkAccessibility("the architecture decisions");
      await carousel.getByRole("button", { name: /In the builder's own settings/ }).click();
      await carousel.getByRole("heading", { name: "How long drafts are kept" }).waitFor();
      await carousel.getByPlaceholder("Type your answer...").fill("Until the builder submits them");
      await carousel.getByRole("button", { name: "Go to decision 1, answered" }).waitFor();

      scriptAgent(world, task.id, secondPass("architect-second-pass"));
      await pane.getByRole("button", { name: "Submit Decisions" }).click();
      await terminalShows(content, "architect-second-pass");
      const recorded = await invoke(page, "read_task", { id: task.id });
      assert.deepEqual(recorded.architectureIntel?.answers ?? null, {
        D1: { kind: "option", optionIndex: 1 },
        D2: { kind: "freeform", text: "Until the builder submits them" },
      });

      // The diagram is checked by the page before it is submitted, then shown with the plan.
      const validated = await toolResult(world, "korvane_validate_mermaid_diagram");
      assert.match(resultText(validated), /^VALID:/, JSON.stringify(validated));
      await pane.getByTestId("arch-mermaid-hero").locator("svg").first().waitFor();
      await pane
        .getByRole("region", { name: "Key architecture decisions" })
        .getByText("kept until submitted", { exact: false })
        .waitFor();
      await screenshot(page, screenshots, "architecture-diagram");
      const scorecard = pane.getByRole("group", { name: "Architecture work scorecard" });
      await scorecard.getByRole("button", { name: "1 new files" }).click();
      await pane.getByRole("region", { name: "new files (1)" }).getByText("src/drafts/store.ts").waitFor();
      await pane.getByRole("checkbox", { name: "Show technical detail" }).check();
      await pane.getByText("PHASE 1 OF 1").waitFor();
      const approve = pane
        .getByRole("region", { name: "Your move" })
        .getByRole("button", { name: "Approve Architecture" });
      await approve.waitFor();
      await screenshot(page, screenshots, "architecture-phases");
      await dismissNotifications(page);
      await checkAccessibility("the full architecture");

      await approve.click();
      await until(async () => (await invoke(page, "read_task", { id: task.id })).stage === "implementation");
      const after = await invoke(page, "read_task", { id: task.id });
      assert.equal(after.stages.architecture.status, "approved");
      await content.locator('[data-testid="stage-pane"][data-stage="implementation"]').waitFor();
      return problems;
    },
  },
];

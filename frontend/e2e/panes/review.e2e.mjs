// The review pane through the real app and back end: the reviewer agent (the stand-in CLI)
// submits its structured report through korvane's MCP tools, the builder reads the findings,
// follows a claim to the change, confirms every claim, approves, and the task moves to release.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { ELEMENT_WAIT_MS, invoke } from "../browser.mjs";
import { openMainView, openTaskPage, scriptAgent, terminalShows } from "../road.e2e.mjs";

const call = (name, args) => ({ toolCall: { name, arguments: { task_id: "{task_id}", ...args } } });

/** What a reviewer does: loads its context, reports the checks, submits the review and asks the builder. */
export function reviewerSteps(line) {
  return [
    call("korvane_get_stage_context", {}),
    // The back end counts test results only when stamped in a later second than the stage's start,
    // as a real reviewer's checks always are.
    { sleep: 1100 },
    call("korvane_report_test_results", { passed: 4, failed: 0 }),
    call("korvane_submit_review", {
      revision: 1,
      verdict: "approve",
      summary: "The greeting works; one wording fix is worth making before release.",
      files_reviewed_count: 1,
      phases_reviewed_count: 1,
      automated_checks: [
        { name: "Type check", result: "pass" },
        { name: "Test suite", result: "pass", detail: "4 passed" },
      ],
      acceptance_criteria: [
        {
          ac_id: "AC-1",
          text: "The program greets by name",
          status: "pass",
          evidence: "src/greeting.txt:1 holds the greeting",
        },
        { ac_id: "AC-2", text: "The greeting is one line", status: "pass", evidence: "checked the file by hand" },
      ],
      headline_findings: [
        { severity: "recommended", impact: "The greeting ends with a stray blank, which shows in narrow terminals" },
      ],
      required_changes: [{ text: "Remove the trailing blank in src/greeting.txt:1", severity_group: "recommended" }],
      code_quality_findings: [
        {
          category: "Wording",
          severity: "warning",
          file: "src/greeting.txt",
          line: 1,
          description: "Trailing blank after the name",
          suggested_fix: "Remove the trailing blank",
        },
      ],
      security_findings: [],
      decisions: [{ text: "Kept the greeting in a text file so translators can edit it" }],
      change_annotations: [{ file: "src/greeting.txt", note: "Adds the greeting's words" }],
    }),
    call("korvane_request_review", { summary: "Review: APPROVE with one wording fix" }),
    { print: `${line}\r\n` },
    { waitForever: true },
  ];
}

async function screenshot(page, screenshots, name) {
  const file = join(screenshots, `${name}.png`);
  await page.screenshot({ path: file });
  console.log(`screenshot: ${file}`);
}

async function stageOf(page, taskId) {
  const task = await invoke(page, "read_task", { id: taskId });
  return { stage: task.stage, status: task.stages?.[task.stage]?.status ?? null, task };
}

// A safety net for a stage that never settles: a stand-in agent's start alone can take tens of seconds.
const SETTLE_MS = ELEMENT_WAIT_MS;

/** Waits until the task's stage satisfies `check`; a task that never gets there fails with what it shows instead. */
export async function settles(page, taskId, what, check) {
  const started = Date.now();
  for (;;) {
    const now = await stageOf(page, taskId);
    if (check(now)) return now;
    if (Date.now() - started > SETTLE_MS) {
      const events = (now.task.events ?? []).map((event) => event.type).join(", ");
      throw new Error(`the task never got ${what}: it is at ${now.stage} (${now.status}); events: ${events}`);
    }
    await new Promise((done) => setTimeout(done, 100));
  }
}

export const tests = [
  {
    name: "review pane: the reviewer's report is read, its claims confirmed against the change, and the approval moves the task to release",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const task = await invoke(page, "create_task", { title: "Greet by name" });
      // Straight to review: the earlier stages are approved by hand through the back end.
      await invoke(page, "approve_stage", { id: task.id, stage: "scope" });
      await invoke(page, "update_stage", { id: task.id, stage: "review" });
      const line = "reviewer-agent-says-hello";
      scriptAgent(world, task.id, reviewerSteps(line));
      const content = await openTaskPage(page, task);
      const pane = content.locator('[data-testid="stage-pane"][data-stage="review"]');
      await pane.getByRole("button", { name: "Start Review" }).click();
      // Said after the tool calls, so it is still in the terminal's view however long their results are.
      await terminalShows(content, line);
      await settles(page, task.id, "to await approval", (now) => now.status === "awaiting_approval");

      // The change the reviewer speaks of, committed on the task's branch.
      const { task: record } = await stageOf(page, task.id);
      const worktree = record.worktreePath;
      assert.ok(worktree, `the task has a worktree: ${JSON.stringify(Object.keys(record))}`);
      execFileSync("mkdir", ["-p", join(worktree, "src")]);
      writeFileSync(join(worktree, "src", "greeting.txt"), "Hello, {name} \n");
      for (const args of [
        ["add", "src/greeting.txt"],
        ["commit", "-qm", "Greeting"],
      ])
        execFileSync("git", args, { cwd: worktree, env: { ...process.env, ...world.env }, stdio: "pipe" });

      const report = pane.getByTestId("review-report");
      await report.getByText("APPROVE", { exact: true }).waitFor();
      await report.getByRole("region", { name: "Automated Checks 2 of 2, all passed" }).waitFor();
      await report.getByRole("region", { name: "Acceptance Criteria 2 of 2, all met" }).waitFor();
      const required = report.getByRole("region", { name: "Required Changes" });
      await required.getByText("Remove the trailing blank in src/greeting.txt:1").waitFor();
      await report
        .getByRole("region", { name: "Suggestions" })
        .getByText("The greeting ends with a stray blank, which shows in narrow terminals")
        .waitFor();
      await report
        .getByRole("region", { name: "Decisions" })
        .getByText("Kept the greeting in a text file so translators can edit it")
        .waitFor();
      await screenshot(page, screenshots, "review-report");
      await checkAccessibility("the review report");

      await content.getByRole("button", { name: "Approve Review" }).click();
      const dialog = page.getByRole("dialog", { name: "Confirm review claims" });
      await dialog.getByText("Confirm before approving").waitFor();
      assert.deepEqual(await dialog.locator("[data-claim-id] > span").allTextContents(), [
        "Required change — Remove the trailing blank in src/greeting.txt:1",
        "Criterion AC-1 passed — The program greets by name (evidence: src/greeting.txt:1 holds the greeting)",
        "Criterion AC-2 passed — The greeting is one line (evidence: checked the file by hand)",
      ]);
      await screenshot(page, screenshots, "review-confirm-dialog");
      await checkAccessibility("the claims dialog");

      // Following the first claim's evidence shows the change itself.
      await dialog
        .locator('[data-claim-id="claim-0"]')
        .getByRole("button", { name: "View change at src/greeting.txt:1" })
        .click();
      const viewer = page.getByRole("dialog", { name: "Changes to src/greeting.txt" });
      await viewer.waitFor();
      await viewer.getByText("Adds the greeting's words").waitFor();
      await viewer.getByRole("button", { name: "Close diff viewer" }).click();
      await viewer.waitFor({ state: "detached" });

      await content.getByRole("button", { name: "Approve Review" }).click();
      await dialog.waitFor();
      const approve = dialog.getByRole("button", { name: "Approve Review" });
      for (const box of await dialog.getByRole("checkbox", { name: "Verified" }).all()) {
        assert.equal(await approve.isDisabled(), true, "approving waits for every claim");
        await box.check();
      }
      await approve.click();
      await dialog.waitFor({ state: "detached" });
      const after = await settles(page, task.id, "to release", (now) => now.stage === "release");
      assert.equal(after.task.stages.review.status, "approved");
      await content.locator('[data-testid="stage-pane"][data-stage="release"]').waitFor();
      return problems;
    },
  },
];

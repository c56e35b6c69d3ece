// The release pane in the real app against the real back end: a task put in release has its
// release agent (the stand-in CLI) write the release notes and report through korvane's tools; the
// builder completes the task by merge and it ends completed, its branch merged into main.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, openTaskPage, scriptAgent, terminalShows, until } from "../road.e2e.mjs";

const NOTES = [
  "## Release Notes",
  "",
  "### What was built",
  "- A greeting file for the command line",
  "",
  "### Key decisions",
  "- No decisions logged.",
  "",
  "## Verification",
  "",
  "- [x] Production build passes",
  "- [x] Code committed and pushed",
].join("\n");

/** What the release agent of a task does: loads its context, writes the notes, logs and reports, then waits. */
function releaseSteps(line) {
  const call = (name, args) => ({ toolCall: { name, arguments: { task_id: "{task_id}", ...args } } });
  return [
    { print: `${line}\r\n` },
    call("korvane_get_stage_context", {}),
    call("korvane_update_stage_content", { stage: "release", content: NOTES, change_summary: "Release validated — build passes, code pushed", revision: 1 }),
    call("korvane_log_decision", { decision: "Release complete — task done", rationale: "Production build passes, code committed and pushed" }),
    { print: "Task complete.\r\n" },
    call("korvane_request_review", { summary: "Release validated" }),
    { waitForever: true },
  ];
}

const git = (cwd, env, ...args) => execFileSync("git", args, { cwd, env: { ...process.env, ...env }, stdio: "pipe" }).toString().trim();

async function screenshot(page, screenshots, name) {
  const file = join(screenshots, `${name}.png`);
  await page.screenshot({ path: file });
  console.log(`screenshot: ${file}`);
}

/** The task moved through its stages by the builder's approvals, each stage approved as it stands. */
async function bringToRelease(page, taskId) {
  for (let step = 0; step < 6; step++) {
    const task = await invoke(page, "read_task", { id: taskId });
    if (task.stage === "release") return;
    const order = task.workflow?.stages ?? ["scope", "design", "architecture", "implementation", "review", "release"];
    await invoke(page, "approve_stage", { id: taskId, stage: task.stage });
    await invoke(page, "update_stage", { id: taskId, stage: order[order.indexOf(task.stage) + 1] });
  }
  assert.fail("the task never reached release");
}

export const tests = [
  {
    name: "release pane: the release agent writes the notes beside its terminal, and Complete Task merges the branch into main",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const task = await invoke(page, "create_task", { title: "Ship the greeting" });
      await bringToRelease(page, task.id);
      const line = "release-agent-validating";
      scriptAgent(world, task.id, releaseSteps(line));

      const content = await openTaskPage(page, task);
      const pane = content.locator('[data-testid="stage-pane"][data-stage="release"]');
      await pane.waitFor();
      await content.getByRole("button", { name: "Start Release" }).click();
      await terminalShows(content, line);

      // The work the release ships: a commit on the task's branch in its worktree, as the agent's shell would make.
      let worktree = null;
      await until(async () => (worktree = (await invoke(page, "read_task", { id: task.id })).worktreePath ?? null) !== null);
      writeFileSync(join(worktree, "greeting.txt"), "Hello, builder!\n");
      git(worktree, world.env, "add", "greeting.txt");
      git(worktree, world.env, "commit", "-qm", `feat(${task.id}): Ship the greeting`);

      await pane.getByTestId("release-notes").getByText("A greeting file for the command line").waitFor();
      const complete = content.getByRole("button", { name: "Complete Task" });
      await complete.waitFor();
      await terminalShows(content, "Task complete.");
      await screenshot(page, screenshots, "release-pane");
      await checkAccessibility("the release pane awaiting completion");

      await complete.click();
      await until(async () => (await invoke(page, "read_task", { id: task.id })).status === "completed");
      const view = content.getByTestId("completion-view");
      await view.getByText("Task complete").waitFor();
      await view.getByLabel(/^Merged into main /).waitFor();
      await content.getByText("Completed", { exact: true }).waitFor();
      assert.equal(await content.getByRole("button", { name: "Complete Task" }).count(), 0, "no Complete Task on a completed task");
      assert.equal(git(world.repo, world.env, "show", "main:greeting.txt"), "Hello, builder!", "the task's work is on main");
      const done = await invoke(page, "read_task", { id: task.id });
      assert.ok(done.events.some((event) => event.type === "worktree_merged" && event.base_branch === "main"), JSON.stringify(done.events.map((e) => e.type)));
      await screenshot(page, screenshots, "release-completed");
      await checkAccessibility("the completion view");
      return problems;
    },
  },
];

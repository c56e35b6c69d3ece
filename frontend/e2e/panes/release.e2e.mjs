// The release pane in the real app against the real back end: a task put in release has its
// release agent (the stand-in CLI) write the release notes and report through korvane's tools; the
// builder completes the task by merge and it ends completed, its branch merged into main; in a
// project that completes by pull request the task ends awaiting the merge of the one korvane opened.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { rmSync, writeFileSync } from "node:fs";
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
  "### Try it",
  "```sh",
  "cat greeting.txt",
  "```",
  "",
  "## Verification",
  "",
  "- [x] Production build passes",
  "- [x] Code committed and pushed",
].join("\n");

/** What the release agent of a task does: loads its context, writes the notes, logs and reports, then waits. */
export function releaseSteps(line) {
  const call = (name, args) => ({ toolCall: { name, arguments: { task_id: "{task_id}", ...args } } });
  return [
    { print: `${line}\r\n` },
    call("korvane_get_stage_context", {}),
    call("korvane_update_stage_content", {
      stage: "release",
      content: NOTES,
      change_summary: "Release validated — build passes, code pushed",
      revision: 1,
    }),
    call("korvane_log_decision", {
      decision: "Release complete — task done",
      rationale: "Production build passes, code committed and pushed",
    }),
    { print: "Task complete.\r\n" },
    call("korvane_request_review", { summary: "Release validated" }),
    { waitForever: true },
  ];
}

const git = (cwd, env, ...args) =>
  execFileSync("git", args, { cwd, env: { ...process.env, ...env }, stdio: "pipe" })
    .toString()
    .trim();

async function screenshot(page, screenshots, name) {
  const file = join(screenshots, `${name}.png`);
  await page.screenshot({ path: file });
  console.log(`screenshot: ${file}`);
}

/** The task moved through its stages by the builder's approvals, each stage approved as it stands. */
export async function bringToRelease(page, taskId) {
  for (let step = 0; step < 6; step++) {
    const task = await invoke(page, "read_task", { id: taskId });
    if (task.stage === "release") return;
    const order = task.workflow?.stages ?? ["scope", "design", "architecture", "implementation", "review", "release"];
    await invoke(page, "approve_stage", { id: taskId, stage: task.stage });
    await invoke(page, "update_stage", { id: taskId, stage: order[order.indexOf(task.stage) + 1] });
  }
  assert.fail("the task never reached release");
}

/**
 * Puts the task in release with its agent scripted and started from the pane; resolves with the pane
 * and the task. `beforeStart(task)` prepares what the agent's first calls need, before it runs.
 */
async function startRelease({ context, backend, world }, title, line, beforeStart = () => {}) {
  const opened = await openMainView(context, backend);
  const { page } = opened;
  const task = await invoke(page, "create_task", { title });
  await bringToRelease(page, task.id);
  scriptAgent(world, task.id, releaseSteps(line));
  beforeStart(task);
  const content = await openTaskPage(page, task);
  const pane = content.locator('[data-testid="stage-pane"][data-stage="release"]');
  await pane.waitFor();
  await content.getByRole("button", { name: "Start Release" }).click();
  // The agent's report, then the last line its terminal printed: the tool results before it may be
  // long enough to scroll the agent's first lines out of the terminal's visible rows.
  await pane.getByTestId("release-notes").getByText("A greeting file for the command line").waitFor();
  await terminalShows(content, "TOOL_RESULT korvane_request_review");
  return { ...opened, task, content, pane };
}

/** Sets how the project completes tasks, keeping the rest of its configuration. */
async function setCompletionMode(page, mode) {
  const config = await invoke(page, "read_config");
  await invoke(page, "write_config", {
    config: { ...config, defaults: { ...(config.defaults ?? {}), completionMode: mode } },
  });
}

export const tests = [
  {
    name: "release pane: the release agent writes the notes beside its terminal, and Complete Task merges the branch into main",
    async run({ context, backend, world, screenshots }) {
      // Onboarding leaves a fresh project completing by pull request; this one merges, whatever ran before.
      const probe = await openMainView(context, backend);
      await setCompletionMode(probe.page, "merge");
      await probe.page.close();
      const { page, problems, checkAccessibility, task, content } = await startRelease(
        { context, backend, world },
        "Ship the greeting",
        "release-agent-validating",
      );

      // The work the release ships: a commit on the task's branch in its worktree, as the agent's shell would make.
      let worktree = null;
      await until(
        async () => (worktree = (await invoke(page, "read_task", { id: task.id })).worktreePath ?? null) !== null,
      );
      writeFileSync(join(worktree, "greeting.txt"), "Hello, builder!\n");
      git(worktree, world.env, "add", "greeting.txt");
      git(worktree, world.env, "commit", "-qm", `feat(${task.id}): Ship the greeting`);

      const complete = content.getByRole("button", { name: "Complete Task" });
      await complete.waitFor();
      await screenshot(page, screenshots, "release-pane");
      // The notes' code block with its quiet Copy button, which the contrast check reads too.
      await content.getByRole("button", { name: "Copy code" }).first().waitFor();
      await checkAccessibility("the release pane awaiting completion");

      await complete.click();
      await until(async () => (await invoke(page, "read_task", { id: task.id })).status === "completed");
      const view = content.getByTestId("completion-view");
      await view.getByText("Task complete").waitFor();
      await view.getByLabel(/^Merged into main /).waitFor();
      await content.getByText("Completed", { exact: true }).waitFor();
      assert.equal(
        await content.getByRole("button", { name: "Complete Task" }).count(),
        0,
        "no Complete Task on a completed task",
      );
      assert.equal(
        git(world.repo, world.env, "show", "main:greeting.txt"),
        "Hello, builder!",
        "the task's work is on main",
      );
      const done = await invoke(page, "read_task", { id: task.id });
      assert.ok(
        done.events.some((event) => event.type === "worktree_merged" && event.base_branch === "main"),
        JSON.stringify(done.events.map((e) => e.type)),
      );
      await screenshot(page, screenshots, "release-completed");
      await checkAccessibility("the completion view");
      return problems;
    },
  },
  {
    name: "release pane: in a project that completes by pull request, the task ends awaiting the merge of the pull request korvane opened",
    async run({ context, backend, world, screenshots }) {
      const url = "https://github.com/acme/greeting/pull/7";
      const answers = { "api-user.out": "browser-test\n", "pr-create.out": `${url}\n` };
      const probe = await openMainView(context, backend);
      await setCompletionMode(probe.page, "pull_request");
      await probe.page.close();
      try {
        for (const [file, text] of Object.entries(answers)) writeFileSync(join(world.gh, file), text);
        // No open pull request for any branch yet: korvane creates one.
        writeFileSync(join(world.gh, "pr-list.out"), "[]\n");
        // Nor for the task's branch, which its release agent looks up as soon as it reports.
        const noPullRequestYet = (task) => writeFileSync(join(world.gh, `pr-list-head-feature_${task.id}.out`), "[]\n");
        const { page, problems, checkAccessibility, task, content } = await startRelease(
          { context, backend, world },
          "Ship by pull request",
          "release-agent-for-pr",
          noPullRequestYet,
        );
        const complete = content.getByRole("button", { name: "Complete Task" });
        await complete.waitFor();
        await until(async () =>
          (await invoke(page, "read_task", { id: task.id })).events.some(
            (event) => event.type === "pull_request_opened",
          ),
        );
        await complete.click();
        await until(async () => (await invoke(page, "read_task", { id: task.id })).status === "awaiting_merge");
        const view = content.getByTestId("completion-view");
        await view.getByText("Awaiting merge", { exact: true }).waitFor();
        await view
          .getByText(
            "This task’s pull request is open and waiting in the merge queue. It completes once the PR is merged.",
          )
          .waitFor();
        const link = view.getByRole("link", { name: /^Pull request opened · github\.com / });
        assert.equal(await link.getAttribute("href"), url);
        assert.equal(
          await content.getByRole("button", { name: "Complete Task" }).count(),
          0,
          "no Complete Task while the merge is awaited",
        );
        await screenshot(page, screenshots, "release-awaiting-merge");
        await checkAccessibility("a task awaiting its pull request's merge");
        return problems;
      } finally {
        for (const file of Object.keys(answers)) rmSync(join(world.gh, file), { force: true });
        const restore = await openMainView(context, backend);
        await setCompletionMode(restore.page, "merge");
      }
    },
  },
];

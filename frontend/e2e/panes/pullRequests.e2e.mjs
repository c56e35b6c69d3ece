// The pull-request queue in the real app against the real back end: in a project that completes by
// pull request, tasks whose release agents (the stand-in CLI) opened their pull requests through the
// stand-in gh wait in the queue; the builder merges one through gh, sends one back to implementation
// and has korvane bring the base branch into the third.
import assert from "node:assert/strict";
import { chmodSync, existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, screenshot, scriptAgent, until } from "../road.e2e.mjs";

const NOTES = [
  "## Release Notes",
  "",
  "### What was built",
  "- A greeting file for the command line",
  "",
  "## Verification",
  "",
  "- [x] Code committed and pushed",
].join("\n");

/** What a release agent does here: writes the notes and hands off, which opens the pull request; then waits. */
function releaseSteps() {
  const call = (name, args) => ({ toolCall: { name, arguments: { task_id: "{task_id}", ...args } } });
  return [
    { print: "release-agent-for-queue\r\n" },
    call("korvane_get_stage_context", {}),
    call("korvane_update_stage_content", {
      stage: "release",
      content: NOTES,
      change_summary: "Release validated",
      revision: 1,
    }),
    call("korvane_request_review", { summary: "Release validated" }),
    { waitForever: true },
  ];
}

async function setCompletionMode(page, mode) {
  const config = await invoke(page, "read_config");
  await invoke(page, "write_config", {
    config: { ...config, defaults: { ...(config.defaults ?? {}), completionMode: mode } },
  });
}

/**
 * Writes one answer of the stand-in gh, remembering what the file held before the first write, so
 * that the answers of earlier scenarios come back afterwards.
 */
function answerWriter(world) {
  const before = new Map();
  const write = (file, text) => {
    const path = join(world.gh, file);
    if (!before.has(file)) before.set(file, existsSync(path) ? readFileSync(path) : null);
    writeFileSync(path, text);
  };
  const restore = () => {
    for (const [file, text] of before) {
      if (text === null) rmSync(join(world.gh, file), { force: true });
      else writeFileSync(join(world.gh, file), text);
    }
  };
  return { write, restore };
}

/** A task taken to release by approvals, its release agent run until its pull request is open, then completed. */
async function awaitingMerge(page, world, title, url, answer) {
  const task = await invoke(page, "create_task", { title });
  for (let step = 0; step < 6; step++) {
    const current = await invoke(page, "read_task", { id: task.id });
    if (current.stage === "release") break;
    const order = current.workflow?.stages ?? [
      "scope",
      "design",
      "architecture",
      "implementation",
      "review",
      "release",
    ];
    await invoke(page, "approve_stage", { id: task.id, stage: current.stage });
    await invoke(page, "update_stage", { id: task.id, stage: order[order.indexOf(current.stage) + 1] });
  }
  answer(`pr-list-head-feature_${task.id}.out`, "[]\n");
  answer("pr-create.out", `${url}\n`);
  scriptAgent(world, task.id, releaseSteps());
  await invoke(page, "start_stage_agent", { taskId: task.id, stage: "release", mode: null, resumeSessionId: null });
  await until(async () =>
    (await invoke(page, "read_task", { id: task.id })).events.some((event) => event.type === "pull_request_opened"),
  );
  await invoke(page, "complete_task", { id: task.id });
  await until(async () => (await invoke(page, "read_task", { id: task.id })).status === "awaiting_merge");
  return { ...task, title };
}

/** One open pull request as `gh pr list --json` describes it. */
const listed = (task, number, fields) => ({
  number,
  title: task.title,
  headRefName: `feature/${task.id}`,
  baseRefName: "main",
  mergeable: "MERGEABLE",
  mergeStateStatus: "CLEAN",
  statusCheckRollup: [{ __typename: "CheckRun", name: "build", status: "COMPLETED", conclusion: "SUCCESS" }],
  reviewDecision: "",
  url: `https://github.com/acme/greeting/pull/${number}`,
  state: "OPEN",
  comments: [],
  ...fields,
});

export const tests = [
  {
    name: "pull-request queue: tasks completed by pull request wait in the queue; merge through gh, send back and fix now",
    async run({ context, backend, world, screenshots }) {
      const { write: answer, restore } = answerWriter(world);
      const setup = await openMainView(context, backend);
      const made = [];
      try {
        await setCompletionMode(setup.page, "pull_request");
        answer("api-user.out", "browser-test\n");
        answer("pr-list.out", "[]\n");
        const ready = await awaitingMerge(
          setup.page,
          world,
          "Queue a greeting",
          "https://github.com/acme/greeting/pull/21",
          answer,
        );
        const reviewed = await awaitingMerge(
          setup.page,
          world,
          "Queue a farewell",
          "https://github.com/acme/greeting/pull/22",
          answer,
        );
        const behind = await awaitingMerge(
          setup.page,
          world,
          "Queue a welcome",
          "https://github.com/acme/greeting/pull/23",
          answer,
        );
        made.push(ready, reviewed, behind);
        await setup.page.close();

        // What GitHub says of the three: one ready, one with changes requested, one with conflicts.
        answer(
          "pr-list.out",
          JSON.stringify([
            listed(reviewed, 22, {
              reviewDecision: "CHANGES_REQUESTED",
              comments: [
                {
                  author: { login: "ana" },
                  createdAt: new Date(Date.now() - 3 * 60_000).toISOString(),
                  body: "Please rename the flag",
                },
              ],
            }),
            listed(behind, 23, { mergeStateStatus: "DIRTY", mergeable: "CONFLICTING" }),
            listed(ready, 21),
          ]),
        );
        // The merge as the host does it: the pull request is merged from then on.
        answer(
          "pr-view-21.out",
          JSON.stringify({
            state: "OPEN",
            url: "https://github.com/acme/greeting/pull/21",
            headRefName: `feature/${ready.id}`,
          }),
        );
        answer(
          "pr-merge-21.run",
          `#!/bin/sh\nprintf '%s' '${JSON.stringify({ state: "MERGED", url: "https://github.com/acme/greeting/pull/21", headRefName: `feature/${ready.id}` })}' > "$KORVANE_FAKE_GH_DIR/pr-view-21.out"\n`,
        );
        chmodSync(join(world.gh, "pr-merge-21.run"), 0o755);

        const { page, problems, checkAccessibility } = await openMainView(context, backend);
        const sidebar = page.getByTestId("sidebar");
        await sidebar.getByRole("button", { name: "Open Pull requests", exact: true }).click();
        const queue = page.getByTestId("pull-request-queue");
        await queue.getByText("3 awaiting merge").waitFor();
        await queue.getByText("1 ready to merge").waitFor();
        const row = (task) => queue.locator(`[role="row"][data-task-id="${task.id}"]`);
        const titles = await queue.getByRole("button", { name: /^Open .* in korvane$/ }).allTextContents();
        assert.deepEqual(
          titles,
          [ready.title, behind.title, reviewed.title],
          "merge first, then fix now, then send back",
        );
        await row(ready).getByText(`#21 · feature/${ready.id}`).waitFor();
        assert.equal(
          await row(ready).getByRole("link", { name: "View on GitHub" }).getAttribute("href"),
          "https://github.com/acme/greeting/pull/21",
        );
        await row(reviewed).getByText("1 comment · last by ana 3m ago").waitFor();
        await row(behind).getByText("resolves conflicts").waitFor();
        await screenshot(page, screenshots, "pull-request-queue");
        await checkAccessibility("the pull-request queue");

        // Merge through gh: the task completes and leaves the queue.
        await row(ready).getByRole("button", { name: "Merge" }).click();
        await until(async () => (await invoke(page, "read_task", { id: ready.id })).status === "completed");
        await queue.getByText("2 awaiting merge").waitFor();
        assert.equal(await row(ready).count(), 0, "the merged task left the queue");
        const waiting = sidebar.getByRole("region", { name: "Pull requests" });
        await until(async () => (await waiting.locator(`[data-task-id="${ready.id}"]`).count()) === 0);
        const merged = await invoke(page, "read_task", { id: ready.id });
        assert.ok(
          merged.events.some((event) => event.type === "pull_request_merged"),
          JSON.stringify(merged.events.map((e) => e.type)),
        );

        // Send back: the builder's feedback goes with the task to implementation.
        await row(reviewed).getByRole("button", { name: "Send back to implementation" }).click();
        const dialog = page.getByRole("dialog", { name: "Send back to implementation" });
        await dialog.getByText(`Changes requested · ${reviewed.title}`).waitFor();
        await dialog.getByLabel("Feedback for the agent").fill("Rename the flag as the reviewer asked");
        await screenshot(page, screenshots, "pull-request-send-back");
        await dialog.getByRole("button", { name: "Send back to implementation" }).click();
        await dialog.waitFor({ state: "detached" });
        const sentBack = await invoke(page, "read_task", { id: reviewed.id });
        assert.equal(sentBack.stage, "implementation");
        await queue.getByText("1 awaiting merge").waitFor();

        // Fix now: korvane loops the task back and starts its implementer to bring main in.
        scriptAgent(world, behind.id, [{ print: "implementer-integrating-main\r\n" }, { waitForever: true }]);
        await row(behind).getByRole("button", { name: "Fix now" }).click();
        await until(async () => (await invoke(page, "read_task", { id: behind.id })).stage === "implementation");
        await queue.getByText("No pull requests awaiting merge").waitFor();
        await screenshot(page, screenshots, "pull-request-queue-empty");
        return problems;
      } finally {
        const cleanup = await openMainView(context, backend);
        const sessions = await invoke(cleanup.page, "list_pty_sessions");
        for (const session of sessions.filter(
          (entry) => made.some((task) => task.id === entry.taskId) && entry.status === "running",
        )) {
          await invoke(cleanup.page, "abort_stage", { sessionId: session.sessionId }).catch(() => {});
        }
        await setCompletionMode(cleanup.page, "merge");
        await cleanup.page.close();
        restore();
      }
    },
  },
];

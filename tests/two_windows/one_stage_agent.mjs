// A task's stage agent runs in one korvane window only, with two windows (two real back
// ends) open on one repository: a start in the second window while the first one's agent
// works is refused with the text another desktop's active task gets, starts nothing, and
// leaves the task as the first window's agent recorded it, and the second window shows the
// task at work elsewhere while it runs; once that agent has been stopped and has ended, the
// second window's start goes through. Then, both windows started at the
// same moment, both starts of one task are sent together, try after try: exactly one window
// starts an agent, the other is refused, and the stand-in agent counts one launch a try.
//   node tests/two_windows/one_stage_agent.mjs <korvane-test-bridge>
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { makeWorld, writeWhole } from "../../frontend/e2e/world.mjs";
import { Window, closeWorld, launchesPlayed, openFirstWindow, showingLogs } from "./window.mjs";

const executable = process.argv[2];
const TRIES_AT_ONCE = 20;
// What every scope agent of the task says once it works; then it reads its terminal until stopped.
const AGENT_LINE = "scope-agent-at-work";
// The stand-in counts the launches of a role that has a script (its role scripts' runs played).
const SCOPE_ROLE = "product-manager";

const refusal = (taskId) =>
  `This task is currently active in another desktop: ${taskId} has its agent running in another korvane window on this machine`;

const startScope = (window, taskId) =>
  window.invoke("start_stage_agent", {
    taskId,
    stage: "scope",
    mode: null,
    resumeSessionId: null,
  });

/** The error text of a refused reply, whichever form the reply gives it in. */
const errorText = (reply) => (typeof reply.error === "string" ? reply.error : (reply.error?.message ?? ""));

async function agentAtWork(window, sessionId) {
  await window.until(`${sessionId} to say its line`, () => window.said(sessionId).includes(AGENT_LINE));
}

async function stopAgent(window, sessionId) {
  await window.call("abort_stage", { sessionId });
  await window.until(`${sessionId} to end`, () => window.ended(sessionId));
}

/** The task's sessions running in both windows, each named with its window. */
async function liveInBoth(windows, taskId) {
  const lists = await Promise.all(windows.map((window) => window.liveSessions(taskId)));
  return lists.flatMap((sessions, at) => sessions.map((session) => `${windows[at].name}:${session.sessionId}`));
}

test("a task's stage agent runs in one of two windows on one repository", async (t) => {
  const world = makeWorld();
  writeWhole(
    join(world.agent.roles, `${SCOPE_ROLE}.json`),
    JSON.stringify({ runs: [[{ print: `${AGENT_LINE}\r\n` }, { waitForever: true }]] }),
  );
  let a = null;
  let b = null;
  // A failed case shows what both back ends logged.
  const shown = (body) => showingLogs(() => [a, b], body);
  try {
    a = await openFirstWindow(executable, world);
    const task = await a.call("create_task", { title: "One agent whichever window starts it" });
    b = await Window.open("B", executable, world);
    await b.openProject(world);
    const launches = () => launchesPlayed(world, task.id, SCOPE_ROLE);

    await t.test(
      "one after the other: B is refused while A's agent works, then starts once it has ended",
      shown(async () => {
        const first = await a.call("start_stage_agent", {
          taskId: task.id,
          stage: "scope",
          mode: null,
          resumeSessionId: null,
        });
        await agentAtWork(a, first.sessionId);
        assert.equal(launches(), 1);
        // B shows the task as at work in another window, as its page lists it under Active elsewhere.
        await b.until("A's task to be shown at work elsewhere", () => b.activeElsewhere().includes(task.id));
        const before = await b.call("read_task", { id: task.id });

        const refused = await startScope(b, task.id);
        assert.equal(refused.ok, false, JSON.stringify(refused));
        assert.equal(errorText(refused), refusal(task.id));
        assert.deepEqual(await b.liveSessions(task.id), [], "nothing started in B");
        assert.equal(launches(), 1, "the stand-in was not launched again");
        // What B's page is told of the stage: the task as A's agent recorded it, running its
        // scope; B's terminal manager holds no run of it (stage_run_state has none to report).
        const seen = await b.call("read_task", { id: task.id });
        assert.deepEqual(seen.events, before.events, "B's refused start wrote nothing to the task");
        assert.equal(seen.stages.scope.status, "in_progress");
        assert.equal(
          seen.events.findLast((event) => event.type === "stage_agent_started")?.session_id,
          first.sessionId,
        );
        const listed = (await b.call("list_tasks")).find((entry) => entry.id === task.id);
        assert.equal(listed?.currentStageStatus, "in_progress");
        console.log(
          `B's stage run state of the scope: ${JSON.stringify(await b.call("stage_run_state", { taskId: task.id, stage: "scope" }))}`,
        );

        await stopAgent(a, first.sessionId);
        await b.until("A's task no longer shown at work elsewhere", () => !b.activeElsewhere().includes(task.id));
        const second = await startScope(b, task.id);
        assert.equal(second.ok, true, JSON.stringify(second));
        await agentAtWork(b, second.value.sessionId);
        assert.equal(launches(), 2);
        assert.deepEqual(await liveInBoth([a, b], task.id), [`B:${second.value.sessionId}`]);
        await stopAgent(b, second.value.sessionId);
      }),
    );

    await t.test(
      `at the same moment: ${TRIES_AT_ONCE} tries of both windows' starts sent together`,
      shown(async () => {
        // Both windows anew, started at the same moment and opened together; the first try follows at once.
        await Promise.all([a.stop(), b.stop()]);
        [a, b] = [null, null];
        [a, b] = await Promise.all([Window.open("A", executable, world), Window.open("B", executable, world)]);
        await Promise.all([a.openProject(world), b.openProject(world)]);
        const winners = { A: 0, B: 0 };
        for (let attempt = 1; attempt <= TRIES_AT_ONCE; attempt++) {
          const before = launches();
          const replies = await Promise.all([startScope(a, task.id), startScope(b, task.id)]);
          const started = replies.flatMap((reply, at) => (reply.ok ? [[a, b][at]] : []));
          assert.equal(started.length, 1, `try ${attempt}: ${JSON.stringify(replies)}`);
          const winner = started[0];
          const loser = winner === a ? b : a;
          const { sessionId } = replies[winner === a ? 0 : 1].value;
          assert.equal(errorText(replies[winner === a ? 1 : 0]), refusal(task.id), `try ${attempt}`);
          await agentAtWork(winner, sessionId);
          assert.deepEqual(await liveInBoth([a, b], task.id), [`${winner.name}:${sessionId}`], `try ${attempt}`);
          assert.deepEqual(await loser.liveSessions(task.id), [], `try ${attempt}`);
          assert.equal(launches(), before + 1, `try ${attempt}: one launch of the stand-in`);
          winners[winner.name] += 1;
          await stopAgent(winner, sessionId);
          assert.deepEqual(await liveInBoth([a, b], task.id), [], `try ${attempt}: none live after the stop`);
        }
        console.log(`starts won: A ${winners.A}, B ${winners.B}`);
      }),
    );
  } finally {
    await closeWorld(world, [a, b]);
  }
});

// A task closed by another builder ends this builder's agent of it, with two real back ends
// (korvane-test-bridge) of two builders on one bare remote, each in a world of its own. The
// first builder runs a task's stage agent; the second closes the task and syncs; once the
// first builder's back end has pulled the close by its own sync, the agent has ended (its
// pty:exit, no live session of the task) and the token it was given is refused by the first
// builder's MCP server for every write an agent makes. And a close the back end refuses
// changes nothing: the agent still runs and its token still works.
// Prints "N passed, N failed" and exits non-zero on failure.
// Run: node closed_elsewhere_backends.test.mjs <korvane-test-bridge>
// KORVANE_KEEP_WORLDS=1 keeps both worlds, and names them, for a look at what they left.
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import {
  Builder,
  agentRecord,
  callAsAgent,
  firstWorld,
  remoteTaskState,
  remoteTip,
  secondWorld,
} from "./team_builders.mjs";

const bridge = process.argv[2];
if (!bridge) {
  console.error("usage: node closed_elsewhere_backends.test.mjs <korvane-test-bridge>");
  process.exit(2);
}

const AGENT_LINE = "closed-elsewhere-agent-started";
const AUTHENTICATION_REQUIRED = "Authentication required for this tool";

// The writes an agent makes on its task: a decision, a discussion, its progress, and the
// signal that its stage's work is done.
const agentWrites = (taskId) => [
  ["korvane_log_decision", { task_id: taskId, decision: "Keep the scope small", rationale: "A test's decision" }],
  ["korvane_add_discussion", { task_id: taskId, section_id: "scope-summary", body: "A test's comment" }],
  ["korvane_report_progress", { task_id: taskId, phase: 1, percentage: 50, description: "Half way" }],
  ["korvane_request_approval", { task_id: taskId, summary: "The scope is written" }],
];

const taskFolder = (builder, taskId) => join(builder.world.repo, ".korvane", "tasks", taskId);

// The status written into the second builder's checkout, as another version or a hand edit does.
function writeStatus(status) {
  return async (second, taskId) => {
    const file = join(taskFolder(second, taskId), "state.json");
    const state = JSON.parse(readFileSync(file, "utf8"));
    state.status = status;
    writeFileSync(file, JSON.stringify(state, null, 2));
  };
}

// The closes, alike but for how the second builder makes them and what the remote then holds.
// A cancel and an archive come as the task's status in its state.json: the second builder's
// back end refuses to cancel a task the first one owns, and no command of the page archives.
// A delete is the page's command, which takes the folder of any task.
const CLOSES = [
  { name: "cancel", close: writeStatus("cancelled"), onRemote: (state) => state?.status === "cancelled" },
  { name: "archive", close: writeStatus("archived"), onRemote: (state) => state?.status === "archived" },
  {
    name: "delete",
    close: (second, taskId) => second.call("delete_task", { id: taskId }),
    onRemote: (state) => state === null,
  },
];

/** A task of the first builder, on the remote and pulled by the second. */
async function sharedTask(first, second, title) {
  const task = await first.call("create_task", { title });
  await first.syncNow(`${task.id} on the remote`, () => remoteTaskState(first.world, task.id) !== null);
  await second.syncNow(
    `${task.id} pulled`,
    () => existsSync(join(taskFolder(second, task.id), "state.json")),
    "trigger_pull",
  );
  return task.id;
}

/** Starts the task's stage agent; its session id and the MCP configuration it was started with. */
async function startAgent(builder, taskId) {
  const { sessionId } = await builder.call("start_stage_agent", {
    taskId,
    stage: "scope",
    mode: null,
    resumeSessionId: null,
  });
  await builder.until(`${sessionId} to say its line`, () => builder.said(sessionId).includes(AGENT_LINE));
  // The stand-in records its start before it says anything.
  const record = agentRecord(builder.world);
  assert.ok(JSON.stringify(record.argv).includes(taskId), "the agent's record is not the task's agent's");
  assert.ok(
    record.mcpConfig?.mcpServers?.korvane,
    `the agent was started without the korvane server: ${record.mcpConfigError}`,
  );
  return { sessionId, mcpConfig: record.mcpConfig };
}

async function agentCanWrite(mcpConfig, taskId, what) {
  const [name, args] = agentWrites(taskId)[0];
  const result = await callAsAgent(mcpConfig, name, args);
  assert.equal(result.refused, undefined, `${what}: the agent's ${name} was refused: ${result.refused}`);
  assert.ok(!result.isError, `${what}: the agent's ${name} failed: ${JSON.stringify(result.content)}`);
}

async function closedElsewhere(first, second, { name, close, onRemote }) {
  const taskId = await sharedTask(first, second, `Closed elsewhere by ${name}`);
  const agent = await startAgent(first, taskId);
  await agentCanWrite(agent.mcpConfig, taskId, "before the close");
  // What the agent's start and its write changed is published and taken in, so the close is
  // made on top of it. (A delete made beside an unpublished change of the task's state is a
  // conflict the sync leaves to the builder, and the close does not come in.)
  await first.syncNow("the agent's start published", () => {
    const state = remoteTaskState(first.world, taskId);
    return (
      state?.stages?.scope?.status === "in_progress" &&
      state.events.some((event) => event.type === "decision") &&
      first.head() === remoteTip(first.world)
    );
  });
  const startedTip = first.head();
  await second.syncNow("the agent's start pulled", () => second.holds(startedTip), "trigger_pull");

  await close(second, taskId);
  await second.syncNow(`the ${name} on the remote`, () => onRemote(remoteTaskState(second.world, taskId)));
  const closedTip = remoteTip(second.world);

  // The first builder's own sync takes the close in ("Refresh now"); its agent ends.
  await first.syncNow(`the ${name} pulled`, () => first.holds(closedTip), "trigger_pull");
  await first.until(`the agent of the task closed by ${name} to end`, () => first.ended(agent.sessionId));
  assert.deepEqual(await first.liveSessions(taskId), [], "a session of the closed task still runs");

  for (const [tool, args] of agentWrites(taskId)) {
    const result = await callAsAgent(agent.mcpConfig, tool, args);
    assert.ok(
      result.refused?.endsWith(AUTHENTICATION_REQUIRED),
      `the ended agent's ${tool} was not refused for its token: ${JSON.stringify(result)}`,
    );
  }
}

// One back end: a cancel with a reason the back end refuses neither ends the agent nor retires its token.
async function refusedCancel(first) {
  const task = await first.call("create_task", { title: "Cancel refused" });
  const agent = await startAgent(first, task.id);
  const reply = await first.invoke("cancel_task", { id: task.id, reason: "bored", duplicateOf: null });
  assert.equal(reply.ok, false, "a cancel with an unknown reason was taken");
  assert.match(JSON.stringify(reply.error), /Invalid cancel reason/);
  // The refusal is the reply: a teardown it had made would have been made before it.
  const live = await first.liveSessions(task.id);
  assert.deepEqual(
    live.map((session) => session.sessionId ?? session.id),
    [agent.sessionId],
    "the agent of a task whose cancel was refused is no longer running",
  );
  assert.ok(!first.ended(agent.sessionId), "the agent of a task whose cancel was refused has ended");
  await agentCanWrite(agent.mcpConfig, task.id, "after the refused cancel");
  await first.call("abort_stage", { sessionId: agent.sessionId });
  await first.until(`${agent.sessionId} to end`, () => first.ended(agent.sessionId));
}

const results = [];
async function scenario(name, body) {
  const began = Date.now();
  try {
    await body();
    results.push({ name, ok: true });
    console.log(`ok   ${name} (${((Date.now() - began) / 1000).toFixed(1)} s)`);
  } catch (error) {
    results.push({ name, ok: false });
    console.log(`FAIL ${name} (${((Date.now() - began) / 1000).toFixed(1)} s)\n${error.stack}`);
  }
}

const worlds = [];
const builders = [];
let passed = 0;
let failed = 0;
try {
  const firstSide = firstWorld();
  worlds.push(firstSide);
  // Every agent says its line, then reads its terminal until stopped.
  firstSide.env.FAKE_CLAUDE_STEPS = JSON.stringify([{ print: `${AGENT_LINE}\r\n` }, { waitForever: true }]);
  const first = await Builder.start(bridge, firstSide, "first builder");
  builders.push(first);
  await first.openNewProject();
  // The team's settings: the project folder is pushed on its own, and so pulled on each poll.
  await first.enableAutoPush();
  await first.shareProjectFolder();

  const secondSide = secondWorld(firstSide);
  worlds.push(secondSide);
  const second = await Builder.start(bridge, secondSide, "second builder");
  builders.push(second);
  await second.call("open_project", { path: secondSide.repo });

  for (const close of CLOSES) {
    await scenario(`a ${close.name} by another builder ends the agent and retires its token`, () =>
      closedElsewhere(first, second, close),
    );
  }
  await scenario("a refused cancel leaves the agent running with its token", () => refusedCancel(first));
} catch (error) {
  results.push({ name: "set-up", ok: false });
  console.log(`FAIL set-up\n${error.stack}`);
} finally {
  for (const builder of builders) await builder.stop();
  if (process.env.KORVANE_KEEP_WORLDS) for (const world of worlds) console.log(`world kept: ${world.root}`);
  else for (const world of worlds) world.cleanup();
}
for (const result of results) result.ok ? (passed += 1) : (failed += 1);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);

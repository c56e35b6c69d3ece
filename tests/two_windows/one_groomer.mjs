// One backlog item is groomed by one korvane window, with two windows (two real back ends)
// open on one repository: while the first window's groomers work (held by the stand-in until
// the test hands them their steps), opening the second window neither puts those items back
// to wait nor launches a groomer for them; the first window's groomers then groom each item
// once, and the stand-in counts one groomer launch an item.
//   node tests/two_windows/one_groomer.mjs <korvane-test-bridge>
import assert from "node:assert/strict";
import { test } from "node:test";
import { groomerResults, groomingSteps, handGroomer, holdGroomers, makeWorld } from "../../frontend/e2e/world.mjs";
import { Window, closeWorld, launchesPlayed, openFirstWindow, showingLogs } from "./window.mjs";

const executable = process.argv[2];
const IDEAS = ["drafts survive a restart", "a dark theme for the editor", "export the backlog as CSV"];
const GROOMER_ROLE = "backlog-groomer";
// Groomers serve the project, not a task: the stand-in counts their launches together.
const groomerLaunches = (world) => launchesPlayed(world, "project", GROOMER_ROLE);
const groomerOwner = (itemId) => `backlog-groomer-${itemId}`;
// What the resumption of grooming after an opening says once it is done (colours taken out).
const plain = (log) => log.replace(/\x1b\[[0-9;]*m/g, "");
const RESUMED = "[backlog groomer] resumed after opening";

async function groomersOf(window, ids) {
  const sessions = await window.call("list_pty_sessions");
  return sessions.filter(
    (session) => session.status === "running" && ids.some((id) => session.taskId === groomerOwner(id)),
  );
}

/** The items, in the order of `ids`. */
const itemsOf = async (window, ids) => {
  const items = await window.call("list_backlog_items");
  return ids.map((id) => items.find((item) => item.id === id));
};

const eventTypes = (item) => (item.events ?? []).map((event) => event.type);

test("an item that one window grooms is left to it when a second window opens", async () => {
  const world = makeWorld();
  let a = null;
  let b = null;
  try {
    await showingLogs(
      () => [a, b],
      async () => {
        // Each groomer waits for the steps the test hands its item.
        holdGroomers(world, true);
        a = await openFirstWindow(executable, world);
        const ids = [];
        for (const idea of IDEAS) ids.push((await a.call("create_backlog_item", { rawText: idea })).id);
        // Running in A's terminal manager, and started far enough to have taken its run of the stand-in.
        await a.until(
          "a groomer of each item to run",
          async () => (await groomersOf(a, ids)).length === ids.length && groomerLaunches(world) === ids.length,
        );
        const before = await itemsOf(a, ids);
        assert.deepEqual(
          before.map((item) => [item.id, item.groomingStatus, eventTypes(item)]),
          ids.map((id) => [id, "running", ["grooming_started"]]),
        );

        b = await Window.open("B", executable, world);
        await b.openProject(world);
        await b.until("the resumption of grooming after its opening", () => plain(b.log()).includes(RESUMED));
        assert.deepEqual(await groomersOf(b, ids), [], "B launched no groomer");
        assert.deepEqual(await itemsOf(b, ids), before, "B wrote nothing to the items");
        const resumed = plain(b.log());
        assert.doesNotMatch(resumed, /was left running|groomed in another korvane window/);
        assert.match(resumed, /resumed after opening queued=0 left_running=3/);
        assert.equal(groomerLaunches(world), ids.length);

        for (const id of ids) handGroomer(world, id, groomingSteps());
        await a.until("each item to be groomed and its groomer to end", async () => {
          const items = await itemsOf(a, ids);
          return items.every((item) => item.groomingStatus === "completed") && (await groomersOf(a, ids)).length === 0;
        });
        for (const item of await itemsOf(b, ids))
          assert.deepEqual(eventTypes(item), ["grooming_started", "grooming_completed"], item.id);
        for (const id of ids)
          assert.deepEqual(
            groomerResults(world, id).map(({ name, result }) => [name, result.isError ?? false]),
            groomingSteps().map(({ toolCall }) => [toolCall.name, false]),
            id,
          );
        assert.equal(groomerLaunches(world), ids.length, "one groomer launch an item");
        assert.deepEqual(await groomersOf(b, ids), []);
      },
    )();
  } finally {
    holdGroomers(world, false);
    await closeWorld(world, [a, b]);
  }
});

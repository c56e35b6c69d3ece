// The project's matrix curator runs in one korvane window, with two windows (two real back
// ends) open on one repository. Each opening asks for a curator when the review map is not
// fresh: the second window, opened while the first one's curator works, neither starts one
// beside it nor takes its "running" record for a run that died; and two windows opened at
// the same moment over a record their last run left start one curator between them.
//   node tests/two_windows/one_curator.mjs <korvane-test-bridge>
import assert from "node:assert/strict";
import { test } from "node:test";
import { makeWorld } from "../../frontend/e2e/world.mjs";
import { Window, closeWorld, openFirstWindow, showingLogs } from "./window.mjs";

const executable = process.argv[2];
const CURATOR = "matrix-curation";
// What an opening says once its curator check is done (colours taken out).
const plain = (log) => log.replace(/\x1b\[[0-9;]*m/g, "");
const CHECKED = "[curator] staleness refresh after opening done";

const curatorsOf = async (window) =>
  (await window.liveSessions(CURATOR)).map((session) => `${window.name}:${session.sessionId}`);
const curatorsOfBoth = async (windows) => (await Promise.all(windows.map(curatorsOf))).flat();
const openingChecked = (window) =>
  window.until("its opening's curator check", () => plain(window.log()).includes(CHECKED));

test("the matrix curator runs in one of two windows on one repository", async (t) => {
  const world = makeWorld();
  let a = null;
  let b = null;
  const shown = (body) => showingLogs(() => [a, b], body);
  try {
    await t.test(
      "one after the other: B's opening leaves A's curator at work",
      shown(async () => {
        a = await openFirstWindow(executable, world);
        await a.until("A's curator to run", async () => (await curatorsOf(a)).length > 0);
        await openingChecked(a);
        const [running] = await curatorsOf(a);
        assert.deepEqual(await curatorsOf(a), [running]);
        const sessionId = running.slice("A:".length);
        assert.equal((await a.call("get_curator_status")).sessionId, sessionId);

        b = await Window.open("B", executable, world);
        await b.openProject(world);
        await openingChecked(b);
        assert.deepEqual(await curatorsOfBoth([a, b]), [running], "B started no curator");
        const seenFromB = await b.call("get_curator_status");
        assert.equal(seenFromB.status, "running", JSON.stringify(seenFromB));
        assert.equal(seenFromB.sessionId, sessionId);
        assert.deepEqual(await a.call("get_curator_status"), seenFromB);
      }),
    );

    await t.test(
      "at the same moment: two windows opened together start one curator",
      shown(async () => {
        // The quit of both leaves the record of a run that no window runs any more.
        await Promise.all([a.stop(), b.stop()]);
        [a, b] = [null, null];
        [a, b] = await Promise.all([Window.open("A", executable, world), Window.open("B", executable, world)]);
        await Promise.all([a.openProject(world), b.openProject(world)]);
        await Promise.all([openingChecked(a), openingChecked(b)]);
        const running = await curatorsOfBoth([a, b]);
        assert.equal(running.length, 1, JSON.stringify(running));
        const sessionId = running[0].slice(running[0].indexOf(":") + 1);
        for (const window of [a, b]) {
          const status = await window.call("get_curator_status");
          assert.equal(status.status, "running", `${window.name}: ${JSON.stringify(status)}`);
          assert.equal(status.sessionId, sessionId, window.name);
        }
      }),
    );
  } finally {
    await closeWorld(world, [a, b]);
  }
});

// The split of the browser scenarios into shards: every scenario runs in exactly one shard,
// groups stay whole and in order, and the shards are balanced by measured seconds.
//   node --test e2e/shards.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import { groupSeconds, shardOf } from "./shards.mjs";

const group = (name, count) => ({
  name,
  tests: Array.from({ length: count }, (_, index) => ({ name: `${name} #${index + 1}` })),
});
const names = (tests) => tests.map((entry) => entry.name);
const shards = (groups, count, seconds) =>
  Array.from({ length: count }, (_, index) => names(shardOf(groups, `${index + 1}/${count}`, seconds)));

test("every scenario runs in exactly one shard, its group whole and in the groups' order", () => {
  const groups = [group("start", 5), group("a", 1), group("b", 4), group("c", 2), group("d", 3), group("e", 1)];
  const everyName = names(shardOf(groups, ""));
  for (const seconds of [{}, { start: 100, b: 5, d: 80 }]) {
    for (let count = 1; count <= 5; count += 1) {
      const split = shards(groups, count, seconds);
      assert.deepEqual(split.flat().sort(), [...everyName].sort(), `${count} shards with ${JSON.stringify(seconds)}`);
      assert.deepEqual(split[0].slice(0, 5), names(groups[0].tests), "the first group opens the first shard");
      for (const shard of split) {
        const positions = shard.map((name) => everyName.indexOf(name));
        assert.deepEqual(
          positions,
          [...positions].sort((x, y) => x - y),
          "a shard keeps the groups' order",
        );
      }
    }
  }
});

test("the shards are balanced by measured seconds, not by how many scenarios they hold", () => {
  // Counted, the long single scenario would join the first group's shard; timed, it has one alone.
  const groups = [group("start", 2), group("long", 1), group("short", 4), group("shorter", 3)];
  assert.deepEqual(shards(groups, 3, {}), [
    [...names(groups[0].tests), ...names(groups[1].tests)],
    names(groups[2].tests),
    names(groups[3].tests),
  ]);
  assert.deepEqual(shards(groups, 3, { start: 50, long: 300, short: 40, shorter: 30 }), [
    names(groups[0].tests),
    names(groups[1].tests),
    [...names(groups[2].tests), ...names(groups[3].tests)],
  ]);
});

test("a group without a measurement weighs its scenarios at the measured mean", () => {
  // Measured: 10 s per scenario; "new" (6 scenarios) weighs 60 s, more than "old" at 40 s.
  const groups = [group("start", 1), group("old", 4), group("new", 6)];
  const split = shards(groups, 2, { start: 10, old: 40 });
  assert.deepEqual(split[1], names(groups[2].tests));
  // Nonsense in the record counts as not measured.
  assert.deepEqual(shards(groups, 2, { start: 10, old: 40, new: "slow" }), split);
});

test("a shard that does not read k/n with 1 <= k <= n is refused", () => {
  const groups = [group("start", 1)];
  for (const spec of ["0/2", "3/2", "1/0", "2", "a/b", "1/2/3", " 1/2"])
    assert.throws(() => shardOf(groups, spec), /KORVANE_E2E_SHARD must read k\/n/, spec);
});

test("a run's record holds the rounded seconds of each group it ran whole", () => {
  const groups = [group("whole", 2), group("part", 2), group("none", 1)];
  const seconds = new Map([
    ["whole #1", 1.4],
    ["whole #2", 2.3],
    ["part #1", 5],
  ]);
  assert.deepEqual(groupSeconds(groups, seconds), { whole: 4 });
});

// Splits the browser scenarios into shards for runners that go side by side. A
// group (the tests of one file) is never split, and keeps its order; the first
// group always opens the first shard. The rest go, longest first, to the shard
// that takes the least time so far, so the shards end about together: a group
// weighs the seconds measured for it, and one not measured yet weighs its
// scenarios at the measured groups' mean (one each when nothing is measured).

/**
 * The tests of shard "k/n" (all of them when `spec` is empty), in their groups' order.
 * `seconds` maps a group's name to the time its tests took in a measured run.
 */
export function shardOf(groups, spec, seconds = {}) {
  if (!spec) return groups.flatMap((group) => group.tests);
  const found = /^(\d+)\/(\d+)$/.exec(spec);
  const [index, count] = found ? [Number(found[1]), Number(found[2])] : [0, 0];
  if (!found || count < 1 || index < 1 || index > count)
    throw new Error(`KORVANE_E2E_SHARD must read k/n with 1 <= k <= n, not "${spec}"`);
  const weight = groupWeights(groups, seconds);
  const shards = Array.from({ length: count }, () => ({ size: 0, groups: [] }));
  const [first, ...rest] = groups;
  const place = (group, shard) => {
    shard.groups.push(group);
    shard.size += weight(group);
  };
  if (first) place(first, shards[0]);
  for (const group of [...rest].sort((a, b) => weight(b) - weight(a) || a.name.localeCompare(b.name)))
    place(
      group,
      shards.reduce((least, shard) => (shard.size < least.size ? shard : least)),
    );
  const order = new Map(groups.map((group, position) => [group, position]));
  return shards[index - 1].groups.sort((a, b) => order.get(a) - order.get(b)).flatMap((group) => group.tests);
}

/** A group's weight: its measured seconds, else its scenarios at the measured mean per scenario. */
function groupWeights(groups, seconds) {
  const measured = (group) => {
    const value = Object.hasOwn(seconds, group.name) ? seconds[group.name] : undefined;
    return Number.isFinite(value) && value >= 0 ? value : undefined;
  };
  const known = groups.filter((group) => measured(group) !== undefined && group.tests.length > 0);
  const knownTests = known.reduce((sum, group) => sum + group.tests.length, 0);
  const perTest = knownTests > 0 ? known.reduce((sum, group) => sum + measured(group), 0) / knownTests : 1;
  return (group) => measured(group) ?? group.tests.length * perTest;
}

/** Each group's seconds from the scenario times of a run, rounded, for the measured record. */
export function groupSeconds(groups, secondsOfTest) {
  const record = {};
  for (const group of groups) {
    const times = group.tests.map((test) => secondsOfTest.get(test.name));
    if (times.length > 0 && times.every((time) => time !== undefined))
      record[group.name] = Math.round(times.reduce((sum, time) => sum + time, 0));
  }
  return record;
}

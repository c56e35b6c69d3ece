// Splits the browser scenarios into shards for runners that go side by side. A
// group (the tests of one file) is never split, and keeps its order; the first
// group always opens the first shard. The rest go, largest first, to the shard
// with the fewest scenarios so far, so the shards take about as long as each other.

/** The tests of shard "k/n" (all of them when `spec` is empty), in their groups' order. */
export function shardOf(groups, spec) {
  if (!spec) return groups.flatMap((group) => group.tests);
  const found = /^(\d+)\/(\d+)$/.exec(spec);
  const [index, count] = found ? [Number(found[1]), Number(found[2])] : [0, 0];
  if (!found || count < 1 || index < 1 || index > count)
    throw new Error(`KORVANE_E2E_SHARD must read k/n with 1 <= k <= n, not "${spec}"`);
  const shards = Array.from({ length: count }, () => ({ size: 0, groups: [] }));
  const [first, ...rest] = groups;
  const place = (group, shard) => {
    shard.groups.push(group);
    shard.size += group.tests.length;
  };
  if (first) place(first, shards[0]);
  for (const group of [...rest].sort((a, b) => b.tests.length - a.tests.length || a.name.localeCompare(b.name)))
    place(
      group,
      shards.reduce((least, shard) => (shard.size < least.size ? shard : least)),
    );
  const order = new Map(groups.map((group, position) => [group, position]));
  return shards[index - 1].groups.sort((a, b) => order.get(a) - order.get(b)).flatMap((group) => group.tests);
}

// Prints a V8 CPU profile for the page benches: the functions that took the most time of
// their own, then the time under each function with its callees, to find what a long task spends.

const keyOf = (frame) => `${frame.functionName || "(anonymous)"} ${frame.url.split("/").pop()}:${frame.lineNumber}`;

export function printProfile(profile, top = 25) {
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const parent = new Map();
  for (const node of profile.nodes) for (const child of node.children ?? []) parent.set(child, node.id);
  const own = new Map();
  const total = new Map();
  profile.samples.forEach((id, i) => {
    const ms = (profile.timeDeltas[i] ?? 0) / 1000;
    const key = keyOf(byId.get(id).callFrame);
    own.set(key, (own.get(key) ?? 0) + ms);
    const seen = new Set();
    for (let at = id; at !== undefined; at = parent.get(at)) {
      const caller = keyOf(byId.get(at).callFrame);
      if (seen.has(caller)) continue;
      seen.add(caller);
      total.set(caller, (total.get(caller) ?? 0) + ms);
    }
  });
  const print = (table, count) => {
    for (const [key, ms] of [...table].sort((a, b) => b[1] - a[1]).slice(0, count))
      console.log(`${ms.toFixed(0).padStart(7)} ms  ${key}`);
  };
  print(own, top);
  console.log("inclusive:");
  print(total, top + 5);
}

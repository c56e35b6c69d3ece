// A V8 heap snapshot (the DevTools protocol's HeapProfiler.takeHeapSnapshot) read for what it
// keeps: its objects by kind (constructor or function name), and the strong path from the root
// that keeps an object. page_heap.mjs sets snapshots of the walk's points side by side with it.

// The snapshot's flat arrays as nodes with their kind, and the edges from each.
export function readSnapshot(label, raw) {
  const meta = raw.snapshot.meta;
  const nodeWidth = meta.node_fields.length;
  const edgeWidth = meta.edge_fields.length;
  const field = (name) => meta.node_fields.indexOf(name);
  const [typeAt, nameAt, idAt, sizeAt, edgesAt] = ["type", "name", "id", "self_size", "edge_count"].map(field);
  const detachedAt = field("detachedness");
  const nodeTypes = meta.node_types[typeAt];
  const edgeTypes = meta.edge_types[0];
  const { nodes, edges, strings } = raw;
  const count = nodes.length / nodeWidth;
  const kind = new Array(count);
  const id = new Float64Array(count);
  const size = new Float64Array(count);
  const firstEdge = new Uint32Array(count + 1);
  let edge = 0;
  for (let n = 0; n < count; n++) {
    const at = n * nodeWidth;
    const type = nodeTypes[nodes[at + typeAt]];
    const name = strings[nodes[at + nameAt]];
    id[n] = nodes[at + idAt];
    size[n] = nodes[at + sizeAt];
    firstEdge[n] = edge;
    edge += nodes[at + edgesAt] * edgeWidth;
    const detached = detachedAt >= 0 && nodes[at + detachedAt] === 2 ? " (detached)" : "";
    kind[n] = kindOf(type, name) + detached;
  }
  firstEdge[count] = edge;
  return { label, count, kind, id, size, firstEdge, edges, edgeTypes, strings, edgeWidth, nodeWidth };
}

// Strings and numbers are counted by type, everything else by its constructor or function name.
function kindOf(type, name) {
  if (["string", "concatenated string", "sliced string", "number", "bigint", "code"].includes(type)) return `(${type})`;
  if (type === "closure") return `closure ${name || "(anonymous)"}`;
  if (type === "regexp") return "(regexp)";
  return `${type} ${name.length > 60 ? name.slice(0, 60) + "…" : name}`;
}

export function totals(heap) {
  const byKind = new Map();
  for (let n = 0; n < heap.count; n++) {
    const entry = byKind.get(heap.kind[n]) ?? { count: 0, bytes: 0 };
    entry.count += 1;
    entry.bytes += heap.size[n];
    byKind.set(heap.kind[n], entry);
  }
  return byKind;
}

// What the DevTools session itself holds (handles it gave out, the network agent's records): a
// path through it is the bench's, not the page's.
const byDevTools = (name) => typeof name === "string" && /DevTools|v8_inspector|Inspector/.test(name);

// The shortest strong path from the heap's root to each node (breadth first, weak edges and the
// DevTools session's holds left out).
export function pathsFromRoot(heap) {
  const parent = new Int32Array(heap.count).fill(-1);
  const via = new Int32Array(heap.count).fill(-1);
  parent[0] = 0;
  const queue = new Int32Array(heap.count);
  let head = 0;
  let tail = 0;
  queue[tail++] = 0;
  while (head < tail) {
    const n = queue[head++];
    for (let e = heap.firstEdge[n]; e < heap.firstEdge[n + 1]; e += heap.edgeWidth) {
      const type = heap.edgeTypes[heap.edges[e]];
      if (type === "weak") continue;
      if (type !== "element" && type !== "hidden" && byDevTools(heap.strings[heap.edges[e + 1]])) continue;
      const to = heap.edges[e + 2] / heap.nodeWidth;
      if (parent[to] !== -1 || byDevTools(heap.kind[to])) continue;
      parent[to] = n;
      via[to] = e;
      queue[tail++] = to;
    }
  }
  return { parent, via };
}

export function describePath(heap, paths, n) {
  if (paths.parent[n] === -1) return "    (kept only by the DevTools session, or by nothing strong)";
  const steps = [];
  for (let at = n; at !== 0 && paths.parent[at] !== -1; at = paths.parent[at]) {
    const e = paths.via[at];
    const type = heap.edgeTypes[heap.edges[e]];
    const nameOrIndex = heap.edges[e + 1];
    const edgeName = type === "element" || type === "hidden" ? `[${nameOrIndex}]` : String(heap.strings[nameOrIndex]);
    steps.push(`${heap.kind[paths.parent[at]]} .${edgeName.slice(0, 40)}`);
  }
  // A long run of one step (a linked list's .next) is shown once with its length.
  const folded = [];
  for (const step of steps.reverse()) {
    const last = folded.at(-1);
    if (last?.step === step) last.times += 1;
    else folded.push({ step, times: 1 });
  }
  const shown = folded.length > 16 ? [...folded.slice(0, 4), { step: "…", times: 1 }, ...folded.slice(-12)] : folded;
  return shown.map(({ step, times }) => "    " + step + (times > 1 ? ` (×${times})` : "")).join("\n") + `\n    -> ${heap.kind[n]}`;
}

// What holds an object, as a short signature: its holder's holder, its holder and the edges
// between them, with element indices and object ids left out, so that a list or a map growing by
// one entry a cycle counts up under one signature.
function holderOf(heap, paths, n) {
  const step = (at) => {
    const e = paths.via[at];
    const type = heap.edgeTypes[heap.edges[e]];
    const edgeName = type === "element" || type === "hidden" ? "[]" : String(heap.strings[heap.edges[e + 1]]).slice(0, 30);
    return { from: paths.parent[at], edgeName };
  };
  if (n === 0 || paths.parent[n] === -1) return null;
  const near = step(n);
  const plain = (kind) => kind.replace(/ @\d+/g, "").replace(/^native <(\w+)[^>]*>?.*$/, "native <$1>");
  if (near.from === 0) return `(root) .${near.edgeName} -> ${plain(heap.kind[n])}`;
  const far = step(near.from);
  return `${plain(heap.kind[far.from])} .${far.edgeName} / ${plain(heap.kind[near.from])} .${near.edgeName} -> ${plain(heap.kind[n])}`;
}

function countByHolder(heap) {
  const paths = pathsFromRoot(heap);
  const counts = new Map();
  for (let n = 0; n < heap.count; n++) {
    const holder = holderOf(heap, paths, n);
    if (holder === null) continue;
    const entry = counts.get(holder) ?? { count: 0, bytes: 0 };
    entry.count += 1;
    entry.bytes += heap.size[n];
    counts.set(holder, entry);
  }
  return counts;
}

/** The holders whose objects grew most in number between two snapshots, with the count and size at each. */
export function growthByHolder(earlier, later, most = 40) {
  const [a, b] = [countByHolder(earlier), countByHolder(later)];
  const none = { count: 0, bytes: 0 };
  return [...new Set([...a.keys(), ...b.keys()])]
    .map((holder) => ({ holder, before: a.get(holder) ?? none, after: b.get(holder) ?? none }))
    .filter(({ before, after }) => after.count > before.count)
    .sort((x, y) => y.after.count - y.before.count - (x.after.count - x.before.count))
    .slice(0, most);
}

export function report(heaps, { kinds: KINDS_SHOWN = 40, paths: PATHS_SHOWN = 8, trace = null } = {}) {
  const all = heaps.map(totals);
  const last = all.length - 1;
  const kinds = new Set(all.flatMap((t) => [...t.keys()]));
  const grown = [...kinds]
    .map((k) => ({ k, at: all.map((t) => t.get(k) ?? { count: 0, bytes: 0 }) }))
    .sort((a, b) => b.at[last].bytes - b.at[last - 1].bytes - (a.at[last].bytes - a.at[last - 1].bytes));
  const sum = (t) => [...t.values()].reduce((s, e) => s + e.bytes, 0);
  console.log(`== heap (own sizes, KiB): ${heaps.map((h, i) => `${h.label} ${Math.round(sum(all[i]) / 1024)}`).join(", ")}`);
  console.log(`== kinds grown most from ${heaps[last - 1].label} to ${heaps[last].label} (count / KiB at each point)`);
  for (const { k, at } of grown.slice(0, KINDS_SHOWN))
    console.log(`  ${at.map((e) => `${String(e.count).padStart(7)} /${String(Math.round(e.bytes / 1024)).padStart(6)}`).join("  ")}  ${k}`);
  console.log(`== holders whose objects grew most in number from ${heaps[last - 1].label} to ${heaps[last].label} (count / KiB before, after)`);
  for (const { holder, before, after } of growthByHolder(heaps[last - 1], heaps[last], KINDS_SHOWN))
    console.log(`  ${String(before.count).padStart(6)} /${String(Math.round(before.bytes / 1024)).padStart(5)}  ${String(after.count).padStart(6)} /${String(Math.round(after.bytes / 1024)).padStart(5)}  ${holder}`);
  // What the last interval made and kept, by kind, with the path that keeps a few of each.
  const before = new Set(heaps[last - 1].id);
  const heap = heaps[last];
  const kept = new Map();
  for (let n = 0; n < heap.count; n++) {
    if (before.has(heap.id[n])) continue;
    const list = kept.get(heap.kind[n]) ?? [];
    list.push(n);
    kept.set(heap.kind[n], list);
  }
  const keptSorted = [...kept].sort((a, b) => bytesOf(heap, b[1]) - bytesOf(heap, a[1]));
  console.log(`== made from ${heaps[last - 1].label} to ${heaps[last].label} and still alive, by kind (count, KiB)`);
  for (const [k, list] of keptSorted.slice(0, KINDS_SHOWN))
    console.log(`  ${String(list.length).padStart(7)} ${String(Math.round(bytesOf(heap, list) / 1024)).padStart(7)}  ${k}`);
  const paths = pathsFromRoot(heap);
  console.log(`== what keeps them (a sample of each of the ${PATHS_SHOWN} largest kinds, and of those traced)`);
  const traced = keptSorted.filter(([k], i) => i < PATHS_SHOWN || trace?.test(k));
  for (const [k, list] of traced) {
    console.log(`  ${k}: ${list.length}`);
    for (const n of [list[0], list[list.length >> 1], list[list.length - 1]]) console.log(describePath(heap, paths, n));
  }
}

const bytesOf = (heap, list) => list.reduce((s, n) => s + heap.size[n], 0);

// What korvane's page keeps alive through the window memory bench's tab cycles (a task whose
// agent runs, its tab opened and closed; page_walk.mjs), read from the JavaScript heap itself:
// headless Debian chromium on the real page and the real back end takes a heap snapshot (after
// the DevTools protocol's collection) at idle and after each number of cycles asked for, and
// prints, by constructor, how many objects there are and their own size at each point, the most
// grown between the last two points first. A kind that grows with the number of cycles is
// something each closed tab leaves behind; for the kinds grown most, a few of the objects made
// since the point before (a snapshot's object ids hold across snapshots) are shown with the path
// that keeps them, from the heap's root. The cycles between the last two points are also sampled
// for what they allocate (collected garbage too), by the function that allocates: the churn a
// cycle leaves to the allocator, kept or not. Not a test: it prints what it saw.
//   node bench/window/page_heap.mjs <korvane-test-bridge> [cycles at each point, e.g. 10,30]
// Serve a front end built after the back end with KORVANE_TEST_ASSETS=<dist> (an unminified
// build, `npx vite build --minify false --outDir <dist> --emptyOutDir` in frontend/, names the
// constructors and closures); PAGE_HEAP_SAVE=<folder> keeps each snapshot there for DevTools;
// PAGE_HEAP_KINDS (40) and PAGE_HEAP_PATHS (8) say how many kinds are listed and how many of them
// get their keeping paths; PAGE_HEAP_TRACE=<regular expression> adds the paths of the kinds it matches.
// Paths that only the DevTools session holds (handles it gave out, its network records) are left
// out: they are the bench's, not the page's.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { readSnapshot, report } from "./heap_snapshot.mjs";
import { allocationsOf, openWalkPage, startCycleAgent, tabCycle } from "./page_walk.mjs";

const [bridge, pointsArg] = process.argv.slice(2);
if (!bridge) throw new Error("usage: node bench/window/page_heap.mjs <korvane-test-bridge> [cycles at each point]");
const points = (pointsArg ?? "10,30").split(",").map(Number);
const KINDS_SHOWN = Number(process.env.PAGE_HEAP_KINDS ?? 40);
const PATHS_SHOWN = Number(process.env.PAGE_HEAP_PATHS ?? 8);

async function snapshot(cdp, label) {
  // Twice: what the first collection's finalizers let go, the second takes.
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("HeapProfiler.collectGarbage");
  const chunks = [];
  const take = (event) => chunks.push(event.chunk);
  cdp.on("HeapProfiler.addHeapSnapshotChunk", take);
  await cdp.send("HeapProfiler.takeHeapSnapshot", { reportProgress: false, captureNumericValue: false });
  cdp.off("HeapProfiler.addHeapSnapshotChunk", take);
  const text = chunks.join("");
  if (process.env.PAGE_HEAP_SAVE)
    writeFileSync(join(process.env.PAGE_HEAP_SAVE, label.replace(/\W+/g, "-") + ".heapsnapshot"), text);
  return readSnapshot(label, JSON.parse(text));
}

const { page, cdp, backend, stop } = await openWalkPage(bridge);
try {
  // Idle as the window bench takes it: 30 s at least after the page loaded.
  await page.waitForTimeout(Math.max(0, 30_000 - (await page.evaluate(() => performance.now()))));
  const heaps = [await snapshot(cdp, "idle")];
  await startCycleAgent(backend);
  let done = 0;
  let sampled = null;
  for (const at of points) {
    const sampling = at === points.at(-1);
    if (sampling)
      await cdp.send("HeapProfiler.startSampling", {
        samplingInterval: 4096,
        includeObjectsCollectedByMajorGC: true,
        includeObjectsCollectedByMinorGC: true,
      });
    const from = done;
    for (; done < at; done++) await tabCycle(page);
    if (sampling) sampled = { cycles: done - from, profile: (await cdp.send("HeapProfiler.stopSampling")).profile };
    // As the bench's point after the cycles: its settle, then the read.
    await page.waitForTimeout(12_000);
    heaps.push(await snapshot(cdp, `${at} cycles`));
    console.log(`(${heaps.at(-1).label}: ${heaps.at(-1).count} objects)`);
  }
  report(heaps, { kinds: KINDS_SHOWN, paths: PATHS_SHOWN, trace: process.env.PAGE_HEAP_TRACE ? new RegExp(process.env.PAGE_HEAP_TRACE) : null });
  const { totalKiB, top } = allocationsOf(sampled.profile, KINDS_SHOWN);
  console.log(`== allocated over the last ${sampled.cycles} cycles (sampled, collected included): ${totalKiB} KiB, ${Math.round(totalKiB / sampled.cycles)} KiB a cycle`);
  for (const [where, bytes] of top) console.log(`  ${String(Math.round(bytes / 1024)).padStart(7)} KiB  ${where}`);
} finally {
  await stop();
}

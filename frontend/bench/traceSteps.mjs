// Reads a Chromium trace for the page benches: the renderer main thread's own time by
// event name inside each step the page measured as "step:<name>".

/**
 * [step, cpu ms, [[event name, own ms], ...]] for each step, the costliest kinds first. The
 * cpu figure is the main thread's own processor time in the step's outermost slices, which a
 * loaded machine stretches far less than the wall-clock figures.
 */
export function stepCosts(events, top = 14) {
  const mainThread = events.find(
    (event) => event.ph === "M" && event.name === "thread_name" && event.args?.name === "CrRendererMain",
  );
  if (!mainThread) return [];
  const onMain = events.filter((event) => event.pid === mainThread.pid && event.tid === mainThread.tid);
  const slices = completeSlices(onMain);
  const steps = stepWindows(events.filter((event) => event.pid === mainThread.pid));
  return steps.map(({ name, start, end }) => {
    const own = new Map();
    let cpu = 0;
    for (const slice of slices) {
      if (slice.start < start || slice.start >= end) continue;
      own.set(slice.name, (own.get(slice.name) ?? 0) + slice.own / 1000);
      if (slice.outermost) cpu += (slice.cpu ?? 0) / 1000;
    }
    return [name, cpu, [...own].sort((a, b) => b[1] - a[1]).slice(0, top)];
  });
}

/** Every slice (complete events and begin/end pairs) with its own time: its length less its children's. */
function completeSlices(events) {
  const slices = [];
  const open = [];
  for (const event of [...events].sort((a, b) => a.ts - b.ts)) {
    if (event.ph === "X")
      slices.push({ name: event.name, start: event.ts, end: event.ts + (event.dur ?? 0), cpu: event.tdur });
    else if (event.ph === "B") open.push({ name: event.name, start: event.ts, tts: event.tts });
    else if (event.ph === "E" && open.length > 0) {
      const begin = open.pop();
      slices.push({
        name: begin.name,
        start: begin.start,
        end: event.ts,
        cpu: event.tts !== undefined && begin.tts !== undefined ? event.tts - begin.tts : undefined,
      });
    }
  }
  slices.sort((a, b) => a.start - b.start || b.end - a.end);
  const stack = [];
  for (const slice of slices) {
    slice.own = slice.end - slice.start;
    while (stack.length > 0 && stack.at(-1).end <= slice.start) stack.pop();
    if (stack.length > 0) stack.at(-1).own -= slice.end - slice.start;
    slice.outermost = stack.length === 0;
    stack.push(slice);
  }
  return slices;
}

/** Each "step:<name>" the page measured, `{ name, start, end }` in trace time, in order. */
export function stepWindows(events) {
  const begins = new Map();
  const steps = [];
  for (const event of events) {
    if (!event.name?.startsWith("step:")) continue;
    if (event.ph === "b") begins.set(event.name, event.ts);
    else if (event.ph === "e" && begins.has(event.name))
      steps.push({ name: event.name.slice(5), start: begins.get(event.name), end: event.ts });
  }
  return steps.sort((a, b) => a.start - b.start);
}

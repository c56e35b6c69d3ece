// What the page bench measures a step by: its time to the second painted frame, and the long
// tasks and frame gaps seen while it runs.

export const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));
export const painted = async () => {
  await nextFrame();
  await nextFrame();
};
/** Set by the bench when it profiles one step alone. */
const benchStep = (name: string, edge: "start" | "end") =>
  (window as { __benchStep?: (name: string, edge: string) => Promise<unknown> }).__benchStep?.(name, edge);
export const macrotask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * Where the browser reports no long tasks (WebKit), a chain of timers stands in: a gap
 * of over 50 ms between two of them is the main thread held that long by other work.
 */
function watchStalls(into: number[]): { stop(): void } {
  let last = performance.now();
  let timer = 0;
  const tick = () => {
    const now = performance.now();
    if (now - last > 50) into.push(now - last);
    last = now;
    timer = window.setTimeout(tick, 0);
  };
  timer = window.setTimeout(tick, 0);
  return { stop: () => clearTimeout(timer) };
}

/** The browser's account of an animation frame that held a long task (Chromium's long-animation-frame entries). */
interface LongFrameEntry extends PerformanceEntry {
  blockingDuration: number;
  renderStart: number;
  styleAndLayoutStart: number;
  scripts: {
    invokerType: string;
    invoker: string;
    sourceFunctionName: string;
    sourceURL: string;
    sourceCharPosition: number;
    duration: number;
    forcedStyleAndLayoutDuration: number;
  }[];
}

/**
 * Where a frame holding a long task spent its time: the tasks before its drawing began, its
 * frame callbacks, and the browser's style, layout and paint after them; and its heaviest
 * scripts, each with the layout it forced. Time inside a span no script covers is the engine's
 * own work, garbage collection among it.
 */
function describeLongFrame(entry: LongFrameEntry, watchedFrom: number) {
  const end = entry.startTime + entry.duration;
  const drawingFrom = entry.renderStart > 0 ? entry.renderStart : end;
  const layoutFrom = entry.styleAndLayoutStart > 0 ? entry.styleAndLayoutStart : end;
  return {
    atMs: Math.round(entry.startTime - watchedFrom),
    ms: Math.round(entry.duration),
    blockingMs: Math.round(entry.blockingDuration),
    beforeDrawingMs: Math.round(drawingFrom - entry.startTime),
    frameCallbacksMs: Math.round(layoutFrom - drawingFrom),
    styleLayoutPaintMs: Math.round(end - layoutFrom),
    scriptMs: Math.round(entry.scripts.reduce((sum, script) => sum + script.duration, 0)),
    scripts: [...entry.scripts]
      .sort((a, b) => b.duration - a.duration)
      .slice(0, 4)
      .map(
        (script) =>
          `${Math.round(script.duration)} ms ${script.invokerType} ${script.invoker} ` +
          `${script.sourceFunctionName || "?"}@${script.sourceURL.split("/").pop()}:${script.sourceCharPosition}` +
          (script.forcedStyleAndLayoutDuration >= 1
            ? ` (forced layout ${Math.round(script.forcedStyleAndLayoutDuration)})`
            : ""),
      ),
  };
}

/**
 * Long tasks and frame gaps seen while `work` runs, and the frames that held the long tasks;
 * `longTaskSpans` has each long task's start and length on the page's clock (none where the
 * browser reports no long tasks), for a bench that reads the thread's times from outside.
 */
export async function watched<T>(work: () => Promise<T>): Promise<{
  result: T;
  longTasks: number[];
  longTaskSpans: { startMs: number; ms: number }[];
  frames: number[];
  longFrames: ReturnType<typeof describeLongFrame>[];
}> {
  const longTasks: number[] = [];
  const longTaskSpans: { startMs: number; ms: number }[] = [];
  const keepLongTask = (entry: PerformanceEntry) => {
    longTasks.push(entry.duration);
    longTaskSpans.push({ startMs: entry.startTime, ms: entry.duration });
  };
  const observer = new PerformanceObserver((list) => list.getEntries().forEach(keepLongTask));
  observer.observe({ type: "longtask", buffered: false });
  const longFrames: ReturnType<typeof describeLongFrame>[] = [];
  const watchedFrom = performance.now();
  // A frame that ended before the watch began is reported late to an observer made after it: not this work's.
  const keepLongFrames = (entries: PerformanceEntry[]) =>
    (entries as LongFrameEntry[])
      .filter((entry) => entry.blockingDuration > 0 && entry.startTime >= watchedFrom)
      .forEach((entry) => longFrames.push(describeLongFrame(entry, watchedFrom)));
  const frameObserver = PerformanceObserver.supportedEntryTypes.includes("long-animation-frame")
    ? new PerformanceObserver((list) => keepLongFrames(list.getEntries()))
    : null;
  frameObserver?.observe({ type: "long-animation-frame", buffered: false });
  const stalls = PerformanceObserver.supportedEntryTypes.includes("longtask") ? null : watchStalls(longTasks);
  const frames: number[] = [];
  let watching = true;
  let last = performance.now();
  const tick = (now: number) => {
    frames.push(now - last);
    last = now;
    if (watching) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  const result = await work();
  watching = false;
  await macrotask();
  observer.takeRecords().forEach(keepLongTask);
  observer.disconnect();
  keepLongFrames(frameObserver?.takeRecords() ?? []);
  frameObserver?.disconnect();
  stalls?.stop();
  return { result, longTasks, longTaskSpans, frames, longFrames };
}

export const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length === 0 ? 0 : sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))]!;
};
export const summary = (figures: { longTasks: number[]; frames: number[] }) => ({
  longTasks: figures.longTasks.length,
  longTaskTotalMs: Math.round(figures.longTasks.reduce((sum, ms) => sum + ms, 0)),
  longestTaskMs: Math.round(Math.max(0, ...figures.longTasks)),
  longestFrameMs: Math.round(Math.max(0, ...figures.frames)),
  medianFrameMs: Math.round(percentile(figures.frames, 0.5)),
  p95FrameMs: Math.round(percentile(figures.frames, 0.95)),
});

/** Sets an input's value as typing does, so React's change handler sees it. */
export function typeInto(selector: string, value: string) {
  const input = document.querySelector<HTMLInputElement>(selector)!;
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  setter.call(input, value);
  input.dispatchEvent(new Event("input", { bubbles: true }));
}

/** The time from `step` to its second painted frame; marked by `name` for the bench's trace. */
export async function timed(name: string, step: () => void | Promise<void>): Promise<number> {
  await benchStep(name, "start");
  const start = performance.now();
  await step();
  await painted();
  performance.measure(`step:${name}`, { start });
  const ms = Math.round(performance.now() - start);
  await benchStep(name, "end");
  return ms;
}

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

/** Long tasks and frame gaps seen while `work` runs. */
export async function watched<T>(
  work: () => Promise<T>,
): Promise<{ result: T; longTasks: number[]; frames: number[] }> {
  const longTasks: number[] = [];
  const observer = new PerformanceObserver((list) =>
    list.getEntries().forEach((entry) => longTasks.push(entry.duration)),
  );
  observer.observe({ type: "longtask", buffered: false });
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
  observer.disconnect();
  stalls?.stop();
  return { result, longTasks, frames };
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

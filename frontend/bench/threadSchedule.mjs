// A thread's time as the kernel's scheduler counts it (/proc/<pid>/task/<tid>/schedstat): its
// time on a core and its time runnable but waiting for one. Sampled every millisecond or so from
// a worker, it tells of any stretch of a page's main thread whether it was working, waiting for
// a core (preempted) or asleep. Linux only.
import { closeSync, openSync, readSync } from "node:fs";
import { Worker } from "node:worker_threads";

/** The monotonic clock the kernel and Chromium's trace keep, in milliseconds. */
export const monotonicMs = () => Number(process.hrtime.bigint()) / 1e6;

/** `{ runMs, waitMs, slices }`: the thread's time on a core and waiting for one, so far. */
export function readSchedule(pid, tid = pid) {
  const fd = openSync(`/proc/${pid}/task/${tid}/schedstat`, "r");
  try {
    const buffer = Buffer.alloc(128);
    const [run, wait, slices] = buffer
      .toString("latin1", 0, readSync(fd, buffer, 0, buffer.length, 0))
      .trim()
      .split(/\s+/)
      .map(Number);
    return { runMs: run / 1e6, waitMs: wait / 1e6, slices };
  } catch {
    return null;
  }
}

// The sampler runs on a thread of its own, so the bench's awaiting the page never delays it; the
// shared word is both its pause and its stop.
const SAMPLER = `
const { parentPort, workerData } = require("node:worker_threads");
const { openSync, readSync } = require("node:fs");
const { path, everyMs, stop } = workerData;
const fd = openSync(path, "r");
const buffer = Buffer.alloc(128);
const samples = [];
while (Atomics.load(stop, 0) === 0) {
  let text;
  try {
    text = buffer.toString("latin1", 0, readSync(fd, buffer, 0, buffer.length, 0));
  } catch {
    break; // the thread has ended
  }
  const [run, wait] = text.trim().split(/\\s+/).map(Number);
  samples.push(Number(process.hrtime.bigint()) / 1e6, run / 1e6, wait / 1e6);
  Atomics.wait(stop, 0, 0, everyMs);
}
parentPort.postMessage(samples);
`;

/**
 * Samples the thread's schedule every `everyMs` until `stop()`, which resolves with the samples
 * (`{ atMs, runMs, waitMs }`, on the monotonic clock); `scheduleWithin` tells a stretch of them.
 */
export function sampleSchedule(pid, tid = pid, everyMs = 1) {
  const stop = new Int32Array(new SharedArrayBuffer(4));
  const path = `/proc/${pid}/task/${tid}/schedstat`;
  const worker = new Worker(SAMPLER, { eval: true, workerData: { path, everyMs, stop } });
  const done = new Promise((resolve, reject) => {
    worker.once("message", (flat) => {
      const samples = [];
      for (let i = 0; i < flat.length; i += 3) samples.push({ atMs: flat[i], runMs: flat[i + 1], waitMs: flat[i + 2] });
      resolve(samples);
      void worker.terminate();
    });
    worker.once("error", reject);
  });
  return {
    stop() {
      Atomics.store(stop, 0, 1);
      Atomics.notify(stop, 0);
      return done;
    },
  };
}

/**
 * The thread's time on a core, waiting for one and asleep over the sampled stretch that holds
 * [startMs, endMs]: from the last sample at or before its start to the first at or after its end
 * (`windowMs`, a little longer than the stretch itself). Null where the samples do not cover it.
 */
export function scheduleWithin(samples, startMs, endMs) {
  let first = null;
  let last = null;
  for (const sample of samples) {
    if (sample.atMs <= startMs) first = sample;
    if (sample.atMs >= endMs) {
      last = sample;
      break;
    }
  }
  if (!first || !last) return null;
  const windowMs = last.atMs - first.atMs;
  const runMs = last.runMs - first.runMs;
  const waitMs = last.waitMs - first.waitMs;
  return { windowMs, runMs, waitMs, asleepMs: Math.max(0, windowMs - runMs - waitMs) };
}

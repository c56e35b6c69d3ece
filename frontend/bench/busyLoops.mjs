// A busy loop per core beside a bench, as a loaded CI machine has: each a process of its own
// that spins until stopped. The cores are those this process may run on, so a bench started
// under `taskset -c 0,1` loads those two and leaves the rest of the machine alone.
import { spawn } from "node:child_process";
import { availableParallelism, loadavg } from "node:os";

/** Starts `count` busy loops (one per core by default); `stop()` ends them. */
export function startBusyLoops(count = availableParallelism()) {
  const loops = Array.from({ length: count }, () =>
    spawn(process.execPath, ["-e", "for (;;) {}"], { stdio: "ignore" }),
  );
  return {
    count,
    stop: () => loops.forEach((loop) => loop.kill("SIGKILL")),
  };
}

/** The one-minute load average, to two places, for the figures a bench prints. */
export const loadNow = () => Math.round(loadavg()[0] * 100) / 100;

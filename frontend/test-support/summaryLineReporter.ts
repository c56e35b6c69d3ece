// Ends a test run with the plain line CI reads: "N passed, N failed" (", N skipped" when any).
import type { Reporter, TestModule } from "vitest/node";

type Counts = { passed: number; failed: number; skipped: number };

export default class SummaryLineReporter implements Reporter {
  onTestRunEnd(testModules: readonly TestModule[]): void {
    const counts: Counts = { passed: 0, failed: 0, skipped: 0 };
    for (const module of testModules) {
      for (const test of module.children.allTests()) {
        const state = test.result().state;
        if (state === "passed") counts.passed += 1;
        else if (state === "failed") counts.failed += 1;
        else counts.skipped += 1;
      }
      // A file that failed to load has no tests but must not read as a pass.
      if (module.state() === "failed" && ![...module.children.allTests()].length) counts.failed += 1;
    }
    const skipped = counts.skipped > 0 ? `, ${counts.skipped} skipped` : "";
    const line = `${counts.passed} passed, ${counts.failed} failed${skipped}\n`;
    // Written at exit so that it comes after the runner's own summary and stays the closing line.
    const host = (
      globalThis as unknown as {
        process: { once(event: "exit", run: () => void): void; stdout: { write(text: string): void } };
      }
    ).process;
    host.once("exit", () => host.stdout.write(line));
  }
}

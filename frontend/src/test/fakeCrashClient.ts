// A crash-report client that records what the reporting layer asks of it.
import type { CrashClient, CrashClientOptions, SpanOptions } from "../reporting/clients";

export class RecordingCrashClient implements CrashClient {
  options: CrashClientOptions | null = null;
  readonly calls: Array<[string, ...unknown[]]> = [];
  spanError: "before" | "after" | null = null;
  failEverything = false;

  private record(name: string, ...args: unknown[]): void {
    if (this.failEverything) throw new Error("client down");
    this.calls.push([name, ...args]);
  }

  of(name: string): unknown[][] {
    return this.calls.filter((c) => c[0] === name).map((c) => c.slice(1));
  }

  init(options: CrashClientOptions): void {
    this.options = options;
    this.record("init");
  }
  captureException(error: unknown, context?: unknown): void {
    this.record("captureException", error, context);
  }
  captureMessage(message: string, context: unknown): void {
    this.record("captureMessage", message, context);
  }
  addBreadcrumb(crumb: unknown): void {
    this.record("addBreadcrumb", crumb);
  }
  log(level: string, message: string, attributes: Record<string, unknown>): void {
    this.record("log", level, message, attributes);
  }
  setTag(key: string, value: string): void {
    this.record("setTag", key, value);
  }
  setUser(user: { id: string }): void {
    this.record("setUser", user);
  }
  startSpan<T>(options: SpanOptions, run: () => T): T {
    this.calls.push(["startSpan", options]);
    if (this.spanError === "before") throw new Error("no tracing");
    const result = run();
    if (this.spanError === "after") throw new Error("span end failed");
    return result;
  }
}

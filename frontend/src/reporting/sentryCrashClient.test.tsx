// The crash-report client over the real Sentry SDK, sending to a loopback stand-in of the
// service: korvane's options reach the SDK (replay never set up), reports leave scrubbed with
// their categories and levels, the SDK's own breadcrumbs and spans are scrubbed too, ended
// sessions are dropped however they are rejected, and the boundary sends a render error with
// its component stack.
import { render, screen } from "@testing-library/react";
import * as Sentry from "@sentry/react";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { startLoopbackIngest, type LoopbackIngest } from "../../e2e/reporting/loopbackIngest.mjs";
import type { CrashClientOptions } from "./clients";
import type * as Crash from "./crash";
import type * as Boundary from "./sentryCrashClient";

interface EnvelopeItem {
  type: string;
  payload: Record<string, unknown>;
}

// An envelope: a header line, then for each item its header line and its payload line.
function items(body: string): EnvelopeItem[] {
  const lines = body.split("\n").filter((line) => line !== "");
  const found: EnvelopeItem[] = [];
  for (let i = 1; i + 1 < lines.length; i += 2)
    found.push({ type: JSON.parse(lines[i]!).type, payload: JSON.parse(lines[i + 1]!) });
  return found;
}

const KORVANE_OPTIONS: CrashClientOptions = {
  dsn: "https://0123456789abcdef0123456789abcdef@o1.ingest.example.invalid/1",
  environment: "production",
  release: "korvane@1.3.0",
  tracesSampleRate: 0.1,
  replaysSessionSampleRate: 0,
  replaysOnErrorSampleRate: 0,
  enableLogs: true,
  browserTracing: true,
  beforeSend: (event) => event,
};

let ingest: LoopbackIngest;
let crash: typeof Crash;
let module: typeof Boundary;

const sent = () =>
  ingest.requests.filter((request) => request.path === "/api/1/envelope/").flatMap((request) => items(request.body));
const sentEvents = () =>
  sent()
    .filter((item) => item.type === "event")
    .map((item) => item.payload);
const exceptionValues = (event: Record<string, unknown>) =>
  ((event.exception as { values?: Array<{ value?: string }> } | undefined)?.values ?? []).map((value) => value.value);

beforeAll(async () => {
  ingest = await startLoopbackIngest();
  vi.stubEnv("VITE_KORVANE_CRASH_REPORT_DSN", `http://0123456789abcdef0123456789abcdef@127.0.0.1:${ingest.port}/1`);
  const clients = await import("./clients");
  module = await import("./sentryCrashClient");
  clients.provideCrashClient(module.sentryCrashClient);
  crash = await import("./crash");
  crash.initCrashReporting();
});

afterAll(async () => {
  vi.unstubAllEnvs();
  await ingest.close();
});

describe("the crash-report client", () => {
  it("is set up with korvane's release, environment and rates, with tracing and without replay", () => {
    const client = Sentry.getClient()!;
    expect(client.getOptions()).toMatchObject({
      environment: "production",
      release: "korvane@1.3.0",
      tracesSampleRate: 0.1,
      replaysSessionSampleRate: 0,
      replaysOnErrorSampleRate: 0,
    });
    expect(client.getIntegrationByName("BrowserTracing")).toBeDefined();
    expect(client.getIntegrationByName("Replay")).toBeUndefined();
  });

  it("sends reports scrubbed, with their categories and levels, and drops ended sessions", async () => {
    // A breadcrumb as the SDK records a console line.
    Sentry.addBreadcrumb({
      category: "console",
      level: "log",
      message: "[korvane] opened /home/builder/project",
      data: { arguments: ["[korvane] opened", "/home/builder/project"], logger: "console" },
    });
    crash.recordBreadcrumb("stage", "stage advanced", { from: "scope", to: "design" });
    crash.reportError({ category: "tasks.refresh" }, new Error("pty_write failed: Session not found"));
    crash.reportError(
      { category: "task.read", extra: { file: "/home/builder/repo/.korvane/x.md" } },
      new Error("open C:\\Users\\b\\notes.md: Access is denied"),
    );
    crash.reportMessage("terminal", "pty session terminated abnormally", "warning", {
      exitCode: 9,
      cwd: "/home/builder/repo",
    });
    await Sentry.flush(10_000);

    const events = sentEvents();
    expect(JSON.stringify(events)).not.toContain("Session not found");
    const error = events.find((event) => exceptionValues(event).includes("open <path>: Access is denied"))!;
    expect(error.tags).toMatchObject({ category: "task.read" });
    expect(error.extra).toEqual({ file: "[scrubbed]" });
    const breadcrumbs = error.breadcrumbs as Array<{ category?: string; message?: string; data?: unknown }>;
    expect(breadcrumbs.find((crumb) => crumb.category === "console")).toMatchObject({
      message: "[scrubbed]",
      data: { logger: "console" },
    });
    expect(breadcrumbs.find((crumb) => crumb.category === "console")?.data).not.toHaveProperty("arguments");
    expect(breadcrumbs.find((crumb) => crumb.category === "stage")).toMatchObject({
      message: "stage advanced",
      level: "info",
      data: { from: "scope", to: "design" },
    });

    const message = events.find((event) => event.message === "pty session terminated abnormally")!;
    expect(message).toMatchObject({
      level: "warning",
      tags: { category: "terminal" },
      extra: { exitCode: 9, cwd: "[scrubbed]" },
    });

    const logs = sent()
      .filter((item) => item.type === "log")
      .flatMap((item) => item.payload.items as Array<Record<string, unknown>>);
    const logOf = (body: string) =>
      logs.find((log) => log.body === body) as { level: string; attributes: Record<string, { value: unknown }> };
    expect(logOf("stage advanced").level).toBe("info");
    expect(logOf("stage advanced").attributes).toMatchObject({
      category: { value: "stage" },
      from: { value: "scope" },
    });
    expect(logOf("pty session terminated abnormally").level).toBe("warn");
    expect(logOf("pty session terminated abnormally").attributes).toMatchObject({ cwd: { value: "[scrubbed]" } });
  });

  it("drops an unhandled rejection whose reason, not an error, says the session has ended", async () => {
    // The SDK's own handler sends such a reason as "Object captured as promise rejection with keys: message".
    const reject = (reason: unknown) => {
      const event = new Event("unhandledrejection") as PromiseRejectionEvent;
      Object.defineProperty(event, "reason", { value: reason });
      window.dispatchEvent(event);
    };
    reject({ message: "pty_write failed: Session not found" });
    // Another key: the SDK drops an event that repeats the one before it.
    reject({ message: "pty_resize failed: disk full", code: "ENOSPC" });
    await Sentry.flush(10_000);
    const rejections = sentEvents().filter((event) => JSON.stringify(event).includes("captured as promise rejection"));
    expect(rejections.map((event) => event.extra)).toEqual([
      { __serialized__: { message: "pty_resize failed: disk full", code: "ENOSPC" } },
    ]);
  });

  it("sends spans scrubbed like every other report", async () => {
    // A trace continued from a sampled parent is sampled, whatever the rate.
    Sentry.continueTrace(
      { sentryTrace: "0123456789abcdef0123456789abcdef-0123456789abcdef-1", baggage: undefined },
      () =>
        module.sentryCrashClient.startSpan(
          { name: "open /home/builder/repo/notes.md", op: "ui.action", forceTransaction: true },
          () => {
            Sentry.getActiveSpan()?.setAttribute("file", "/home/builder/repo/.korvane/notes.md");
            Sentry.getActiveSpan()?.setAttribute("stage", "design");
          },
        ),
    );
    await Sentry.flush(10_000);
    // The SDK streams spans, each with its attributes, in place of whole transactions.
    const spans = sent()
      .filter((item) => item.type === "span")
      .flatMap((item) => item.payload.items as Array<{ name: string; attributes: Record<string, { value: unknown }> }>);
    const span = spans.find((candidate) => candidate.attributes["sentry.op"]?.value === "ui.action")!;
    expect(span.name).toBe("open <path>");
    expect(span.attributes).toMatchObject({ file: { value: "[scrubbed]" }, stage: { value: "design" } });
  });

  it("shows the final notice for a render error and sends it with its component stack", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    function Broken(): never {
      throw new Error("render failed");
    }
    render(
      <module.CrashReportBoundary>
        <Broken />
      </module.CrashReportBoundary>,
    );
    expect(screen.getByRole("alert").textContent).toBe("Something went wrong. Restart korvane.");
    await Sentry.flush(10_000);
    const event = sentEvents().find((candidate) => exceptionValues(candidate).includes("render failed"))!;
    // The SDK sends the component stack as an exception chained to the error, one frame a component.
    const values = (
      event.exception as { values: Array<{ type: string; stacktrace?: { frames: Array<{ function?: string }> } }> }
    ).values;
    const componentStack = values.find((value) => value.type === "React ErrorBoundary Error");
    expect(componentStack?.stacktrace?.frames.map((frame) => frame.function)).toContain("Broken");
  });

  it.each([
    [true, "kept"],
    [false, "dropped"],
  ])("with structured logs switched %s, a log is %s", (enableLogs, fate) => {
    const options = module.sentryOptions({ ...KORVANE_OPTIONS, enableLogs });
    const log = { level: "info", message: "stage advanced" } as const;
    expect(options.beforeSendLog!(log)).toEqual(fate === "kept" ? log : null);
  });
});

// Boot: first render of the root with the start-up path, the global failure handlers from the
// first step, the telemetry mode switches, the outer boundary, and the entry rethrowing a failed start.
import { act, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { CommandFailure, FakeShell } from "./test/fakeShell";
import { RecordingAnalyticsClient } from "./test/fakeAnalyticsClient";
import { startLoopbackIngest } from "../e2e/reporting/loopbackIngest.mjs";

let shell: FakeShell;
let unmount: (() => void) | null = null;

async function bootWith(setup?: (clients: typeof import("./reporting/clients")) => void) {
  vi.resetModules();
  const clients = await import("./reporting/clients");
  setup?.(clients);
  const { boot } = await import("./boot");
  let root: Awaited<ReturnType<typeof boot>> | undefined;
  await act(async () => {
    root = await boot();
  });
  unmount = () => act(() => root!.unmount());
}

// The first import of the whole app compiles every module it reaches, which on a busy machine
// takes longer than a test may: it is paid here, once, so the tests time only the start itself.
beforeAll(async () => {
  await import("./boot");
  await import("./reporting/sentryCrashClient");
}, 180_000);

beforeEach(() => {
  document.body.innerHTML = '<div id="root"></div>';
  shell = new FakeShell();
  shell
    .on("telemetry_get_distinct_id", () => "device:1")
    .on("telemetry_get_recording_state", () => ({ mode: "standard", sessionRecording: false }));
  shell.on("report_frontend_error", () => null);
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  unmount?.();
  unmount = null;
  FakeShell.uninstall();
  vi.unstubAllEnvs();
});

describe("boot", () => {
  it.each([
    ["a project with its folder", "/home/me/repo", true, "view-main"],
    ["a repository not yet set up", "/home/me/repo", false, "view-setting-up"],
    ["no project", null, false, "view-open-project"],
  ])("renders the root, which opens the project given at start: %s", async (_case, path, hasKorvane, view) => {
    shell.on("get_initial_path", () => path).on("open_project", (args) => ({ path: args.path, hasKorvane }));
    await bootWith();
    await waitFor(() => expect(screen.getByTestId(view)).toBeTruthy());
    expect(shell.sent("open_project").map((p) => p.args)).toEqual(path ? [{ path }] : []);
  });

  it("offers to open a project when the start-up path cannot be read", async () => {
    shell.on("get_initial_path", () => new CommandFailure("Command get_initial_path not allowed by ACL"));
    await bootWith();
    await waitFor(() => expect(screen.getByRole("button", { name: "Open folder" })).toBeTruthy());
  });

  it("fails loudly without a root element", async () => {
    document.body.innerHTML = "";
    vi.resetModules();
    const { boot } = await import("./boot");
    await expect(boot()).rejects.toThrow("Root element not found");
  });

  it("reports failures from its first step on", async () => {
    document.body.innerHTML = "";
    vi.resetModules();
    const { boot } = await import("./boot");
    const booting = boot();
    // Before the crash-report client is in place, failures already reach the back end's log.
    window.dispatchEvent(new ErrorEvent("error", { message: "early", error: new RangeError("too early") }));
    await expect(booting).rejects.toThrow("Root element not found");
    await waitFor(() => expect(shell.sent("report_frontend_error").map((p) => p.args.message)).toEqual(["too early"]));
  });

  it("has the page's entry rethrow a failed start as an uncaught error", async () => {
    document.body.innerHTML = "";
    // As the browser does, an exception of a queued task reaches the window as an uncaught error
    // (the test's queue is Node's, which would end the run instead).
    const queue = globalThis.queueMicrotask;
    vi.spyOn(globalThis, "queueMicrotask").mockImplementation((task) =>
      queue(() => {
        try {
          task();
        } catch (error) {
          window.dispatchEvent(new ErrorEvent("error", { error, message: String(error) }));
        }
      }),
    );
    vi.resetModules();
    await import("./main");
    await waitFor(() =>
      expect(shell.sent("report_frontend_error").map((p) => p.args)).toEqual([
        { errorType: "Error", message: "Root element not found", stack: expect.any(String), componentStack: null },
      ]),
    );
  });

  it("reports unhandled rejections and errors, except ended sessions", async () => {
    shell.on("get_initial_path", () => null);
    await bootWith();
    await shell.quiet();
    const reject = (reason: unknown) => {
      const event = new Event("unhandledrejection") as PromiseRejectionEvent;
      Object.defineProperty(event, "reason", { value: reason });
      window.dispatchEvent(event);
    };
    reject("pty_write failed: Session not found");
    reject({ message: "Session not found" });
    reject("disk full");
    window.dispatchEvent(new ErrorEvent("error", { message: "boom", error: new TypeError("x is undefined") }));
    await waitFor(() =>
      expect(shell.sent("report_frontend_error").map((p) => p.args)).toEqual([
        { errorType: "UnhandledRejection", message: "disk full", stack: null, componentStack: null },
        { errorType: "TypeError", message: "x is undefined", stack: expect.any(String), componentStack: null },
      ]),
    );
  });

  it("sends the page's analytics events only while the telemetry mode is not minimal", async () => {
    shell
      .on("get_initial_path", () => null)
      .on("telemetry_get_recording_state", () => ({ mode: "minimal", sessionRecording: true }));
    vi.stubEnv("VITE_KORVANE_ANALYTICS_KEY", "phc_test");
    vi.stubEnv("VITE_KORVANE_ANALYTICS_HOST", "https://analytics.example.invalid");
    const client = new RecordingAnalyticsClient();
    await bootWith((clients) => clients.provideAnalyticsClient(client));
    await shell.quiet();
    client.load();
    const { captureAnalyticsEvent } = await import("./reporting/analytics");
    captureAnalyticsEvent("onboarding_suggest_requested");
    expect(client.names()).toEqual(["init"]);
    shell.emit("korvane:telemetry-mode-changed", { mode: "standard", sessionRecording: false });
    await shell.quiet();
    captureAnalyticsEvent("onboarding_suggest_requested");
    expect(client.calls.filter((call) => call[0] === "capture")).toEqual([
      ["capture", "onboarding_suggest_requested", undefined],
    ]);
  });

  it("switches session recording on telemetry mode changes", async () => {
    shell.on("get_initial_path", () => null);
    vi.stubEnv("VITE_KORVANE_ANALYTICS_KEY", "phc_test");
    vi.stubEnv("VITE_KORVANE_ANALYTICS_HOST", "https://analytics.example.invalid");
    const client = new RecordingAnalyticsClient();
    await bootWith((clients) => clients.provideAnalyticsClient(client));
    await shell.quiet();
    client.load();
    shell.emit("korvane:telemetry-mode-changed", { mode: "minimal", sessionRecording: true });
    shell.emit("korvane:telemetry-mode-changed", { mode: "standard", sessionRecording: true });
    shell.emit("korvane:telemetry-mode-changed", { mode: "standard", sessionRecording: false });
    await waitFor(() =>
      expect(client.names().filter((n) => n.endsWith("SessionRecording"))).toEqual([
        "stopSessionRecording",
        "startSessionRecording",
        "stopSessionRecording",
      ]),
    );
  });

  // Last: the crash-report client it sets up stays for the rest of the file.
  it("wraps the app in the crash-report client's boundary when the document names the service", async () => {
    shell.on("get_initial_path", () => null);
    const ingest = await startLoopbackIngest();
    const meta = document.createElement("meta");
    meta.name = "korvane-crash-report-dsn";
    meta.content = `http://0123456789abcdef0123456789abcdef@127.0.0.1:${ingest.port}/1`;
    document.head.append(meta);
    // An error whose message cannot be read breaks the inner panel too, so it reaches the outer boundary.
    const unreadable = new Error();
    Object.defineProperty(unreadable, "message", {
      get() {
        throw new Error("message unreadable");
      },
    });
    vi.doMock("./app/App", () => ({
      App: () => {
        throw unreadable;
      },
    }));
    try {
      await bootWith();
      expect(screen.getByRole("alert").textContent).toBe("Something went wrong. Restart korvane.");
      const Sentry = await import("@sentry/react");
      await Sentry.flush(10_000);
      // Only the SDK's own boundary sends the component stack as an exception chained to the error.
      const events = ingest.requests
        .filter((request) => request.path === "/api/1/envelope/")
        .flatMap((request) => request.body.split("\n").filter((line) => line.includes('"exception"')))
        .map((line) => JSON.parse(line) as { exception: { values: Array<{ type: string; value?: string }> } });
      const escaped = events.find((event) =>
        event.exception.values.some((value) => value.value === "message unreadable"),
      );
      expect(escaped?.exception.values.map((value) => value.type)).toContain("React ErrorBoundary Error");
      await Sentry.close();
    } finally {
      vi.doUnmock("./app/App");
      meta.remove();
      await ingest.close();
    }
  });
});

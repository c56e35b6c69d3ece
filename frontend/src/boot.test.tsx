// Boot: first render of the root with the start-up path, global failure handlers, recording switch.
import { act, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CommandFailure, FakeShell } from "./test/fakeShell";
import { RecordingAnalyticsClient } from "./test/fakeAnalyticsClient";

let shell: FakeShell;
let unmount: (() => void) | null = null;

async function bootWith(setup?: (clients: typeof import("./reporting/clients")) => void) {
  vi.resetModules();
  const clients = await import("./reporting/clients");
  setup?.(clients);
  const { boot } = await import("./boot");
  let root: ReturnType<typeof boot> | undefined;
  await act(async () => {
    root = boot();
  });
  unmount = () => act(() => root!.unmount());
}

beforeEach(() => {
  document.body.innerHTML = '<div id="root"></div>';
  shell = new FakeShell();
  shell.on("telemetry_get_distinct_id", () => "device:1").on("telemetry_get_recording_state", () => ({ mode: "standard", sessionRecording: false }));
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
    expect(() => boot()).toThrow("Root element not found");
  });

  it("reports unhandled rejections and errors, except ended sessions", async () => {
    shell.on("get_initial_path", () => null);
    await bootWith();
    await act(() => shell.settle());
    const reject = (reason: unknown) => {
      const event = new Event("unhandledrejection") as PromiseRejectionEvent;
      Object.defineProperty(event, "reason", { value: reason });
      window.dispatchEvent(event);
    };
    reject("pty_write failed: Session not found");
    reject({ message: "Session not found" });
    reject("disk full");
    window.dispatchEvent(new ErrorEvent("error", { message: "boom", error: new TypeError("x is undefined") }));
    await act(() => shell.settle());
    expect(shell.sent("report_frontend_error").map((p) => p.args)).toEqual([
      { errorType: "UnhandledRejection", message: "disk full", stack: null, componentStack: null },
      { errorType: "TypeError", message: "x is undefined", stack: expect.any(String), componentStack: null },
    ]);
  });

  it("switches session recording on telemetry mode changes", async () => {
    shell.on("get_initial_path", () => null);
    vi.stubEnv("VITE_KORVANE_ANALYTICS_KEY", "phc_test");
    vi.stubEnv("VITE_KORVANE_ANALYTICS_HOST", "https://analytics.example.invalid");
    const client = new RecordingAnalyticsClient();
    await bootWith((clients) => clients.provideAnalyticsClient(client));
    await act(() => shell.settle());
    client.load();
    shell.emit("korvane:telemetry-mode-changed", { mode: "minimal", sessionRecording: true });
    shell.emit("korvane:telemetry-mode-changed", { mode: "standard", sessionRecording: true });
    shell.emit("korvane:telemetry-mode-changed", { mode: "standard", sessionRecording: false });
    await act(() => shell.settle());
    expect(client.names().filter((n) => n.endsWith("SessionRecording"))).toEqual([
      "stopSessionRecording",
      "startSessionRecording",
      "stopSessionRecording",
    ]);
  });
});

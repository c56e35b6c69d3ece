// Crash reporting: scrubbing, dropped events, user ids, and silence before start.
import { afterEach, describe, expect, it, vi } from "vitest";
import { RecordingCrashClient } from "../test/fakeCrashClient";
import { clearSensitiveRoots, registerSensitiveRoot, replacePaths, scrubValue } from "./scrub";

async function started(client = new RecordingCrashClient()) {
  vi.resetModules();
  vi.stubEnv("VITE_KORVANE_CRASH_REPORT_DSN", "https://key@example.invalid/1");
  const clients = await import("./clients");
  const crash = await import("./crash");
  clients.provideCrashClient(client);
  crash.initCrashReporting();
  return { client, ...crash };
}

afterEach(() => vi.unstubAllEnvs());

describe("scrubbing", () => {
  it.each([
    ["x".repeat(500), "x".repeat(500)],
    ["x".repeat(501), "[scrubbed]"],
    ["opened /home/me/repo", "[scrubbed]"],
    ["opened /Users/me/repo", "[scrubbed]"],
    ["opened C:\\work", "[scrubbed]"],
    ["plain", "plain"],
  ])("scrubs %j", (input, expected) => {
    expect(scrubValue(input)).toBe(expected);
  });

  it("walks arrays and plain objects, leaving other values alone", () => {
    const date = new Date(0);
    expect(scrubValue({ a: ["/home/x", 1, { b: "/Users/y", c: true }], d: date, e: null })).toEqual({
      a: ["[scrubbed]", 1, { b: "[scrubbed]", c: true }],
      d: date,
      e: null,
    });
  });

  it.each([
    ["open C:\\Users\\me\\notes.md: Access is denied", "open <path>: Access is denied"],
    ["read D:/work/a.txt failed", "read <path> failed"],
    ["ENOENT '/home/me/repo/.korvane/x.json'", "ENOENT '<path>'"],
    ["at fn (/Users/me/app.js:10:2)", "at fn (<path>:10:2)"],
    ["fetch https://example.invalid/x failed", "fetch https://example.invalid/x failed"],
  ])("replaces paths in %j", (input, expected) => {
    expect(replacePaths(input)).toBe(expected);
  });
});

describe("scrubbing on Linux", () => {
  afterEach(() => clearSensitiveRoots());

  it.each([
    ["failed in /root/repo", "[scrubbed]"],
    ["log at /tmp/korvane-build.log", "[scrubbed]"],
    ["cwd=/srv/app", "[scrubbed]"],
    ["see https://example.invalid/a/b", "see https://example.invalid/a/b"],
    ["ratio 3/4 and a/b/c", "ratio 3/4 and a/b/c"],
    ["/", "/"],
  ])("scrubs any absolute path: %j", (input, expected) => {
    expect(scrubValue(input)).toBe(expected);
  });

  it.each([
    ["ENOENT '/tmp/x/y.json'", "ENOENT '<path>'"],
    ["at fn (/srv/app/main.js:10:2)", "at fn (<path>:10:2)"],
    ["spawn /usr/bin/git ENOENT", "spawn <path> ENOENT"],
    ["open /data failed", "open <path> failed"],
    ["moved to /data-old", "moved to /data-old"],
  ])("replaces absolute paths and the known roots in %j", (input, expected) => {
    registerSensitiveRoot("/data");
    expect(replacePaths(input)).toBe(expected);
  });

  it("scrubs a text naming the project or home folder even as a single segment", () => {
    registerSensitiveRoot("/work/");
    registerSensitiveRoot("   ");
    expect(scrubValue("project /work failed")).toBe("[scrubbed]");
    expect(scrubValue("network failed")).toBe("network failed");
  });
});

describe("crash reporting", () => {
  it("does nothing, and never throws, before it is started", async () => {
    vi.resetModules();
    const clients = await import("./clients");
    const crash = await import("./crash");
    const client = new RecordingCrashClient();
    clients.provideCrashClient(client);
    crash.reportError({ category: "tasks.refresh" }, new Error("x"));
    crash.recordBreadcrumb("stage", "stage aborted");
    crash.reportMessage("terminal", "pty session terminated abnormally");
    expect(client.calls).toEqual([]);
  });

  it("stays off without a DSN even when a client is present", async () => {
    vi.resetModules();
    const clients = await import("./clients");
    const crash = await import("./crash");
    const flags = await import("./flags");
    clients.provideCrashClient(new RecordingCrashClient());
    crash.initCrashReporting();
    expect(flags.isCrashReportingReady()).toBe(false);
  });

  it("is set up with the release tag and the fixed rates", async () => {
    const { client } = await started();
    expect(client.options).toMatchObject({
      environment: "production",
      release: "korvane@1.3.0",
      tracesSampleRate: 0.1,
      replaysSessionSampleRate: 0,
      replaysOnErrorSampleRate: 0,
      enableLogs: true,
    });
  });

  it("drops events about ended sessions and scrubs the rest", async () => {
    const { client } = await started();
    const beforeSend = client.options!.beforeSend;
    expect(beforeSend({ message: "pty_write: Session not found" })).toBeNull();
    expect(beforeSend({ exception: { values: [{ value: "Session not found: s-1" }] } })).toBeNull();
    expect(
      beforeSend({
        message: "x".repeat(501),
        extra: { path: "/home/me" },
        contexts: { react: { componentStack: "ok" } },
        exception: { values: [{ type: "Error", value: "open C:\\a\\b.txt: denied" }] },
      }),
    ).toEqual({
      message: "[scrubbed]",
      extra: { path: "[scrubbed]" },
      contexts: { react: { componentStack: "ok" } },
      exception: { values: [{ type: "Error", value: "open <path>: denied" }] },
    });
  });

  it("scrubs breadcrumbs and logs them with their category", async () => {
    const { client, recordBreadcrumb } = await started();
    recordBreadcrumb("stage", "y".repeat(501), { stage: "scope", where: "/home/me" });
    expect(client.of("addBreadcrumb")).toEqual([
      [{ category: "stage", message: "[scrubbed]", level: "info", data: { stage: "scope", where: "[scrubbed]" } }],
    ]);
    expect(client.of("log")).toEqual([
      ["info", "[scrubbed]", { category: "stage", stage: "scope", where: "[scrubbed]" }],
    ]);
  });

  it("logs messages at their level, unknown levels as info, warning by default", async () => {
    const { client, reportMessage } = await started();
    reportMessage("onboarding", "claude readiness blocked");
    reportMessage("onboarding", "project open failed", "error");
    reportMessage("onboarding", "noted", "log");
    expect(client.of("log").map((c) => c[0])).toEqual(["warning", "error", "info"]);
    expect(client.of("captureMessage")[0]).toEqual([
      "claude readiness blocked",
      { level: "warning", tags: { category: "onboarding" }, extra: undefined },
    ]);
  });

  it("never changes the user for a device identity", async () => {
    const { client, setCrashUserFromIdentity, setCrashUserFromDistinctId } = await started();
    setCrashUserFromIdentity({ source: "device-id", login: "abc" });
    setCrashUserFromIdentity({ source: "github", login: "" });
    setCrashUserFromDistinctId("");
    expect(client.of("setUser")).toEqual([]);
    setCrashUserFromIdentity({ source: "github", login: "octo" });
    expect(client.of("setUser")).toEqual([[{ id: "github:octo" }]]);
  });

  it("swallows every failure of the client", async () => {
    const client = new RecordingCrashClient();
    const m = await started(client);
    client.failEverything = true;
    expect(() => {
      m.reportError({ category: "stage.start" }, new Error("x"));
      m.recordBreadcrumb("stage", "stage advanced", { from: "scope", to: "design" });
      m.reportMessage("terminal", "pty session terminated abnormally");
      m.setCrashUserFromDistinctId("github:octo");
    }).not.toThrow();
  });
});

// The command wrapper: results and errors pass untouched, spans only once reporting runs.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { RecordingCrashClient } from "../test/fakeCrashClient";

async function freshModules() {
  vi.resetModules();
  const bridge = await import("../bridge/bridge");
  bridge.installBridge();
  const invoke = await import("./invoke");
  const clients = await import("../reporting/clients");
  const crash = await import("../reporting/crash");
  return { ...invoke, ...clients, ...crash };
}

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell();
});
afterEach(() => {
  FakeShell.uninstall();
  vi.unstubAllEnvs();
});

describe("invokeCommand", () => {
  it("resolves with the JSON as sent and rejects with the error string exactly", async () => {
    const { invokeCommand } = await freshModules();
    const value = { tasks: [{ id: "t-1", title: "Ship", meta: null }], count: 1 };
    shell.on("list_tasks", () => value).on("read_task", () => new CommandFailure("Task not found: t-9"));
    await expect(invokeCommand("list_tasks")).resolves.toEqual(value);
    await expect(invokeCommand("read_task", { id: "t-9" })).rejects.toBe("Task not found: t-9");
    await expect(invokeCommand("no_such")).rejects.toBe("Command no_such not found");
  });

  it("runs without spans before crash reporting starts", async () => {
    const m = await freshModules();
    const client = new RecordingCrashClient();
    m.provideCrashClient(client);
    shell.on("x", () => 1);
    await m.invokeCommand("x");
    expect(client.of("startSpan")).toEqual([]);
  });

  it("wraps each call in a root span named after the command once reporting runs", async () => {
    vi.stubEnv("VITE_KORVANE_CRASH_REPORT_DSN", "https://key@example.invalid/1");
    const m = await freshModules();
    const client = new RecordingCrashClient();
    m.provideCrashClient(client);
    m.initCrashReporting();
    shell.on("list_tasks", () => []);
    await expect(m.invokeCommand("list_tasks")).resolves.toEqual([]);
    expect(client.of("startSpan")).toEqual([[{ name: "ipc.list_tasks", op: "ipc", forceTransaction: true }]]);
  });

  it.each(["before", "after"] as const)(
    "sends the call exactly once when the span fails %s it starts",
    async (when) => {
      vi.stubEnv("VITE_KORVANE_CRASH_REPORT_DSN", "https://key@example.invalid/1");
      const m = await freshModules();
      const client = new RecordingCrashClient();
      client.spanError = when;
      m.provideCrashClient(client);
      m.initCrashReporting();
      shell.on("x", () => "ok");
      await expect(m.invokeCommand("x")).resolves.toBe("ok");
      expect(shell.sent("x")).toHaveLength(1);
    },
  );
});

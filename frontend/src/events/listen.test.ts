// Event delivery through the bridge: order, subscription timing, idempotent unlisten.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { emitEvent } from "../commands/plugins";
import { FakeShell } from "../test/fakeShell";
import { listenEvent, safeUnlisten } from "./listen";
import { waitFor } from "@testing-library/react";

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell();
  installBridge();
});
afterEach(() => FakeShell.uninstall());

describe("listenEvent", () => {
  it("delivers replies, events and later replies in the order the shell sent them", async () => {
    shell.autoReply = false;
    const log: string[] = [];
    const subscribed = listenEvent<number>("pty:output", ({ event, payload }) => log.push(`${event}#${payload}`));
    const listen = shell.posted[0];
    expect(listen).toMatchObject({
      cmd: "plugin:event|listen",
      args: { event: "pty:output", target: { kind: "Any" } },
    });
    // The event before the reply predates the subscription; the ones after it belong to it.
    shell.deliver([
      { event: "pty:output", payload: 0 },
      { id: listen.id, ok: true, value: 7 },
      { event: "pty:output", payload: 1 },
      { event: "other", payload: "x" },
      { event: "pty:output", payload: 2 },
    ]);
    await subscribed;
    expect(log).toEqual(["pty:output#1", "pty:output#2"]);
  });

  it("hands the whole envelope, listener id included", async () => {
    const seen: unknown[] = [];
    await listenEvent("menu:open-recent", (envelope) => seen.push(envelope));
    const [eventId] = [...shell.listeners.keys()];
    shell.emit("menu:open-recent", "/home/me/repo");
    await waitFor(() => expect(seen).toEqual([{ event: "menu:open-recent", id: eventId, payload: "/home/me/repo" }]));
  });

  it("stops delivering at the first unlisten and tells the shell only once", async () => {
    const seen: unknown[] = [];
    const unlisten = await listenEvent("fs:repo-changed", ({ payload }) => seen.push(payload));
    shell.emit("fs:repo-changed", 1);
    await waitFor(() => expect(seen).toEqual([1]));
    shell.emit("fs:repo-changed", 2);
    unlisten();
    unlisten();
    await shell.settleBeforeAbsence();
    expect(seen).toEqual([1]);
    expect(shell.sent("plugin:event|unlisten")).toHaveLength(1);
    expect(shell.listeners.size).toBe(0);
  });

  it("rejects with the shell's refusal", async () => {
    shell.autoReply = false;
    const subscribed = listenEvent("korvane:x", () => {});
    shell.deliver([{ id: shell.posted[0].id, ok: false, error: "Command plugin:event|listen not allowed by ACL" }]);
    await expect(subscribed).rejects.toBe("Command plugin:event|listen not allowed by ACL");
  });

  it("keeps every subscriber of a name, and a throwing one does not stop the rest", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    try {
      const seen: string[] = [];
      shell.autoReply = false;
      const bridge = installBridge();
      const a = bridge.listen("e", () => {
        throw new Error("listener bug");
      });
      const b = bridge.listen("e", ({ payload }) => seen.push(String(payload)));
      bridge.receive([
        { id: 1, ok: true, value: 1 },
        { id: 2, ok: true, value: 2 },
        { event: "e", payload: "p" },
      ]);
      await Promise.all([a, b]);
      expect(seen).toEqual(["p"]);
      expect(() => vi.runAllTimers()).toThrow("listener bug");
    } finally {
      vi.useRealTimers();
    }
  });

  it("loops page-originated events back to page listeners", async () => {
    const seen: unknown[] = [];
    await listenEvent("korvane:diagnostic", ({ payload }) => seen.push(payload));
    await emitEvent("korvane:diagnostic", { ok: true });
    await waitFor(() => expect(seen).toEqual([{ ok: true }]));
  });
});

describe("safeUnlisten", () => {
  it("swallows a throw and a rejection", async () => {
    const rejections: unknown[] = [];
    const onRejection = (event: PromiseRejectionEvent) => rejections.push(event.reason);
    window.addEventListener("unhandledrejection", onRejection);
    try {
      expect(() =>
        safeUnlisten(() => {
          throw new Error("gone");
        }),
      ).not.toThrow();
      safeUnlisten(() => Promise.reject("already removed"));
      safeUnlisten(null);
      await shell.settleBeforeAbsence();
      expect(rejections).toEqual([]);
    } finally {
      window.removeEventListener("unhandledrejection", onRejection);
    }
  });
});

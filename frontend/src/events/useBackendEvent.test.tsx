// The component hook: subscription lifetime follows the component and its event name.
import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge } from "../bridge/bridge";
import { FakeShell } from "../test/fakeShell";
import { useBackendEvent } from "./useBackendEvent";

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell();
  installBridge();
});
afterEach(() => FakeShell.uninstall());

describe("useBackendEvent", () => {
  it("becomes ready once subscribed and hands only the payload to the newest handler", async () => {
    const seen: string[] = [];
    const { result, rerender } = renderHook(
      ({ tag }) => useBackendEvent<number>("mcp:progress", (p) => seen.push(`${tag}:${p}`)),
      {
        initialProps: { tag: "first" },
      },
    );
    expect(result.current).toBe(false);
    await waitFor(() => expect(result.current).toBe(true));
    rerender({ tag: "second" });
    shell.emit("mcp:progress", 40);
    await waitFor(() => {
      expect(seen).toEqual(["second:40"]);
      expect(shell.sent("plugin:event|listen")).toHaveLength(1);
      expect(shell.sent("plugin:event|unlisten")).toHaveLength(0);
    });
  });

  it("leaves no listener behind when unmounted before the subscription resolves", async () => {
    const seen: unknown[] = [];
    const { result, unmount } = renderHook(() => useBackendEvent("pty:exit", (p) => seen.push(p)));
    unmount();
    await waitFor(() => {
      expect(result.current).toBe(false);
      expect(shell.listeners.size).toBe(0);
    });
    shell.emit("pty:exit", {});
    await act(() => shell.settleBeforeAbsence());
    expect(seen).toEqual([]);
  });

  it("removes the old listener before making the new one when the name changes", async () => {
    const { rerender } = renderHook(({ name }) => useBackendEvent(name, () => {}), { initialProps: { name: "a:one" } });
    await waitFor(() => expect([...shell.listeners.values()]).toEqual(["a:one"]));
    rerender({ name: "b:two" });
    await waitFor(() => expect([...shell.listeners.values()]).toEqual(["b:two"]));
    const order = shell.posted.map((p) => `${p.cmd} ${String(p.args.event)}`);
    expect(order).toEqual(["plugin:event|listen a:one", "plugin:event|unlisten a:one", "plugin:event|listen b:two"]);
    expect([...shell.listeners.values()]).toEqual(["b:two"]);
  });

  it("stays not ready when the shell refuses the subscription", async () => {
    shell.autoReply = false;
    const { result } = renderHook(() => useBackendEvent("korvane:x", () => {}));
    await act(async () =>
      shell.deliver([{ id: shell.posted[0].id, ok: false, error: "Command plugin:event|listen not allowed by ACL" }]),
    );
    await act(() => shell.settleBeforeAbsence());
    expect(result.current).toBe(false);
  });
});

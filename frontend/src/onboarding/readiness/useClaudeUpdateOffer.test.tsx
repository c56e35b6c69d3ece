// The update offer's rules: when it shows, what an update and its re-check leave behind, and that
// only the newest answer of a still-mounted hook counts.
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { placeAboveAnchorInside } from "./updatePopoverPlacement";
import { UPDATE_RECHECK_FAILED, useClaudeUpdateOffer, type UpdateOfferCommands } from "./useClaudeUpdateOffer";

afterEach(cleanup);

function controlled() {
  const calls: Array<{ resolve: (value: unknown) => void; reject: (error: unknown) => void }> = [];
  const command = vi.fn(() => new Promise<unknown>((resolve, reject) => calls.push({ resolve, reject })));
  return {
    command,
    calls,
    answer: (value: unknown, index = calls.length - 1) => act(async () => calls[index]!.resolve(value)),
    fail: (error: unknown, index = calls.length - 1) => act(async () => calls[index]!.reject(error)),
  };
}

const version = (installed: string, verdict = "ok", belowRecommended = true) => ({
  verdict,
  installed,
  minimum: "2.1.98",
  recommended: "2.1.196",
  belowRecommended,
});

function mountOffer() {
  const checkVersion = controlled();
  const update = controlled();
  const commands: UpdateOfferCommands = { checkVersion: checkVersion.command, update: update.command };
  const hook = renderHook(() => useClaudeUpdateOffer(commands));
  return { checkVersion, update, hook, offer: () => hook.result.current };
}

describe("the update offer", () => {
  it.each<[string, unknown, boolean]>([
    ["works but is below the recommended version", version("2.1.100"), true],
    ["is at the recommended version", version("2.1.196", "ok", false), false],
    ["is too old (the version gate's case, not an offer)", version("2.1.50", "tooOld", true), false],
    [
      "has no readable version",
      { verdict: "unknown", installed: null, minimum: "2.1.98", recommended: "2.1.196", belowRecommended: false },
      false,
    ],
  ])("for a CLI that %s, shows: %s", async (_name, answer, show) => {
    const m = mountOffer();
    expect(m.offer().show).toBe(false);
    await m.checkVersion.answer(answer);
    expect(m.offer().show).toBe(show);
    expect(m.checkVersion.command).toHaveBeenCalledTimes(1);
  });

  it("a failed first check offers nothing", async () => {
    const m = mountOffer();
    await m.checkVersion.fail("Command check_claude_version failed");
    expect(m.offer()).toMatchObject({
      show: false,
      status: "idle",
      error: null,
      recommended: "2.1.196",
      installed: null,
    });
  });

  it("an update that succeeds re-checks and takes the offer away once the recommended version is in", async () => {
    const m = mountOffer();
    await m.checkVersion.answer(version("2.1.100 (Claude Code)"));
    expect(m.offer()).toMatchObject({ show: true, installed: "2.1.100 (Claude Code)", recommended: "2.1.196" });
    let done!: Promise<void>;
    act(() => {
      done = m.offer().update();
    });
    expect(m.offer().status).toBe("running");
    // A second press while it runs starts nothing.
    act(() => void m.offer().update());
    expect(m.update.command).toHaveBeenCalledTimes(1);
    await m.update.answer(null);
    expect(m.checkVersion.command).toHaveBeenCalledTimes(2);
    await m.checkVersion.answer(version("2.1.196 (Claude Code)", "ok", false));
    await act(() => done);
    expect(m.offer()).toMatchObject({ show: false, status: "idle", error: null, installed: "2.1.196 (Claude Code)" });
  });

  it.each<[string, (m: ReturnType<typeof mountOffer>) => Promise<unknown>, string, number]>([
    [
      "the updater fails: its message, and no re-check",
      (m) => m.update.fail("Update failed:\nlocked\n\nIf this keeps failing, run from your terminal:\nclaude update"),
      "Update failed:\nlocked\n\nIf this keeps failing, run from your terminal:\nclaude update",
      1,
    ],
    [
      "the re-check fails after a good update",
      async (m) => {
        await m.update.answer(null);
        await m.checkVersion.fail("Command check_claude_version failed");
      },
      UPDATE_RECHECK_FAILED,
      2,
    ],
  ])("%s", async (_name, finish, error, checks) => {
    const m = mountOffer();
    await m.checkVersion.answer(version("2.1.100"));
    act(() => void m.offer().update());
    await finish(m);
    expect(m.offer()).toMatchObject({ status: "error", error, show: true });
    expect(m.checkVersion.command).toHaveBeenCalledTimes(checks);
    // A new press from the error starts again, clean.
    act(() => void m.offer().update());
    expect(m.offer()).toMatchObject({ status: "running", error: null });
    expect(m.update.command).toHaveBeenCalledTimes(2);
  });

  it("an update started before the first check answered wins over that answer", async () => {
    const m = mountOffer();
    act(() => void m.offer().update());
    await m.update.answer(null);
    await m.checkVersion.answer(version("2.1.196", "ok", false), 1);
    // The first check, started before the update, comes back last with the old version.
    await m.checkVersion.answer(version("2.1.100"), 0);
    expect(m.offer()).toMatchObject({ show: false, installed: "2.1.196", status: "idle" });
  });

  it("applies nothing once unmounted", async () => {
    const m = mountOffer();
    await m.checkVersion.answer(version("2.1.100"));
    act(() => void m.offer().update());
    const before = m.offer();
    m.hook.unmount();
    await m.update.fail("late");
    expect(m.hook.result.current).toBe(before);
    expect(m.checkVersion.command).toHaveBeenCalledTimes(1);
  });
});

describe("the popover's place", () => {
  const viewport = { width: 1000, height: 800 };
  it.each<[string, { x: number; y: number }, { width: number; height: number }, { left: number; top: number }]>([
    ["above the anchor at its left edge", { x: 600, y: 768 }, { width: 300, height: 120 }, { left: 600, top: 640 }],
    ["pulled in from the right edge", { x: 900, y: 768 }, { width: 300, height: 120 }, { left: 692, top: 640 }],
    ["kept below the top edge", { x: 100, y: 60 }, { width: 300, height: 120 }, { left: 100, top: 8 }],
    [
      "kept above the bottom edge when taller than the room",
      { x: 100, y: 300 },
      { width: 300, height: 900 },
      { left: 100, top: 8 },
    ],
    [
      "kept inside the bottom edge when the anchor is below the window",
      { x: 100, y: 1000 },
      { width: 300, height: 120 },
      { left: 100, top: 672 },
    ],
    ["kept off the left edge", { x: 2, y: 768 }, { width: 300, height: 120 }, { left: 8, top: 640 }],
  ])("%s", (_name, anchor, size, expected) => {
    expect(placeAboveAnchorInside(anchor, size, viewport)).toEqual(expected);
  });
});

// The context gauge, the compact nudge, the failure and long-run banners.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useChatStore } from "../stores/chatStore";
import { useContextReadingStore, type ContextReadingEvent } from "../stores/contextReadingStore";
import { useStageRunStore } from "../stores/stageRunStore";
import { LONG_RUN_WARNING_MS } from "../tasks/stages";
import { FakeShell } from "../test/fakeShell";
import { AgentFailureCard } from "./AgentFailureCard";
import { CompactionNudge } from "./CompactionNudge";
import { ContextGauge, type ContextGaugeProps } from "./ContextGauge";
import { LongRunWarning } from "./LongRunWarning";
import { ageText, durationText } from "./runTexts";

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  shell.on("pty_write", () => null);
});
afterEach(async () => {
  cleanup();
  await shell.drain();
  useContextReadingStore.getState().reset();
  useStageRunStore.getState().reset();
  useChatStore.getState().reset();
  FakeShell.uninstall();
  vi.useRealTimers();
});

describe("ContextGauge", () => {
  it.each<[string, ContextGaugeProps, string, string | null, string, string | null]>([
    ["no data", { status: "no-data" }, "Context window: no data", null, "—", null],
    [
      "a full reading",
      { status: "healthy", usedPercent: 41.6, usedTokens: 83_400, contextWindowSize: 200_000 },
      "Context window: 42% used",
      "83K / 200K tokens · 42% used",
      "42%",
      "42",
    ],
    ["a percentage only", { status: "warning", usedPercent: 70 }, "Context window: 70% used", "70% used", "70%", "70"],
    [
      "a context in use below half a percent",
      { status: "healthy", usedPercent: 0.2, usedTokens: 400, contextWindowSize: 200_000 },
      "Context window: <1% used",
      "0K / 200K tokens · <1% used",
      "<1%",
      "0",
    ],
    [
      // The agent CLI's own form: a whole-number share, 0 for a context of a few tokens in a large window.
      "a context in use that the agent CLI reports as 0 %",
      { status: "healthy", usedPercent: 0, usedTokens: 20, contextWindowSize: 1_000_000 },
      "Context window: <1% used",
      "0K / 1000K tokens · <1% used",
      "<1%",
      "0",
    ],
    ["an empty context", { status: "healthy", usedPercent: 0 }, "Context window: 0% used", "0% used", "0%", "0"],
    [
      "no percentage",
      { status: "healthy", usedTokens: 10_000, contextWindowSize: 200_000 },
      "Context window: in use",
      null,
      "—",
      null,
    ],
  ])("%s", (_name, props, label, tooltip, value, valueNow) => {
    render(<ContextGauge {...props} />);
    // A meter only with a reading to report; without one, a labelled picture.
    const gauge = screen.getByRole(valueNow === null ? "img" : "meter", { name: label });
    expect(gauge.getAttribute("aria-valuenow")).toBe(valueNow);
    expect(gauge.getAttribute("title")).toBe(tooltip);
    expect(gauge.textContent).toBe(value);
    expect(gauge.getAttribute("data-status")).toBe(props.status);
  });

  it("clamps the filled track to the whole", () => {
    render(<ContextGauge status="warning" usedPercent={130} />);
    expect(screen.getByRole("meter").getAttribute("aria-valuenow")).toBe("100");
  });
});

describe("CompactionNudge", () => {
  const reading = (fields: Partial<ContextReadingEvent> = {}): ContextReadingEvent => ({
    claudeSessionUuid: "uuid-1",
    ownerKind: "stage",
    ownerId: "t1",
    stage: "design",
    usedPercent: 69,
    usedTokens: 260_000,
    contextWindowSize: 400_000,
    ...fields,
  });

  it("shows nothing while the context is healthy", () => {
    act(() => useContextReadingStore.getState().applyReading(reading({ usedTokens: 100_000, usedPercent: 30 })));
    render(<CompactionNudge ownerKind="stage" ownerId="t1" stage="design" />);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("sends the compact command to the stage terminal and shows the request until the reading falls", async () => {
    act(() => {
      useStageRunStore.getState().setPtySession("t1", "pty-1");
      useContextReadingStore.getState().applyReading(reading());
    });
    render(<CompactionNudge ownerKind="stage" ownerId="t1" stage="design" />);
    expect(screen.getByRole("status").textContent).toContain(
      "Context window is holding 260K tokens. Compact to free up room.",
    );
    fireEvent.click(screen.getByRole("button", { name: "Compact now" }));
    await waitFor(() => {
      expect(shell.sent("pty_write").map((p) => p.args)).toEqual([{ sessionId: "pty-1", data: "/compact\r" }]);
      expect(screen.getByText("Compaction requested — freeing room.")).toBeTruthy();
      expect(screen.getByRole("button", { name: "Compacting…" })).toHaveProperty("disabled", true);
    });
    act(() => useContextReadingStore.getState().applyReading(reading({ usedTokens: 40_000, usedPercent: 10 })));
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("finds a chat's terminal through the active chat", async () => {
    act(() => {
      useChatStore.setState({ activeChats: { c1: { sessionId: "pty-chat", startedAt: "" } } });
      useContextReadingStore
        .getState()
        .applyReading(reading({ ownerKind: "chat", ownerId: "c1", stage: null, usedPercent: 70, usedTokens: 0 }));
    });
    render(<CompactionNudge ownerKind="chat" ownerId="c1" />);
    fireEvent.click(screen.getByRole("button", { name: "Compact now" }));
    await waitFor(() => expect(shell.sent("pty_write").map((p) => p.args.sessionId)).toEqual(["pty-chat"]));
  });

  it("does nothing without a terminal session for the owner", async () => {
    act(() => useContextReadingStore.getState().applyReading(reading()));
    render(<CompactionNudge ownerKind="stage" ownerId="t1" stage="design" />);
    fireEvent.click(screen.getByRole("button", { name: "Compact now" }));
    await act(() => shell.settleBeforeAbsence());
    expect(shell.sent("pty_write")).toEqual([]);
    expect(screen.getByRole("button", { name: "Compact now" })).toBeTruthy();
  });
});

describe("run texts", () => {
  it.each([
    [0, "just now"],
    [59_999, "just now"],
    [60_000, "1 min ago"],
    [59 * 60_000 + 59_000, "59 min ago"],
    [60 * 60_000, "1 hr ago"],
    [179 * 60_000, "2 hr ago"],
  ])("a failure %i ms old is %s", (ms, text) => expect(ageText(ms)).toBe(text));

  it.each([
    [599_000, "9 min"],
    [60 * 60_000, "1 hr"],
    [125 * 60_000 + 30_000, "2 hr 5 min"],
  ])("%i ms lasts %s", (ms, text) => expect(durationText(ms)).toBe(text));
});

describe("AgentFailureCard", () => {
  const handlers = () => ({ onRetry: vi.fn(), onViewLogs: vi.fn(), onAbortTask: vi.fn() });

  it.each([
    [
      { stage: "implementation", phase: 2, exitCode: 1, retryAttempt: 1, maxRetries: 3 },
      ["Implementation phase 2 failed", "Retry 1/3 failed", "Exited with code 1"],
    ],
    [
      { stage: "review", retryAttempt: 3, maxRetries: 3 },
      ["Review agent failed", "All retries exhausted", "Aborted by user"],
    ],
    [{ stage: "design", exitCode: 0 }, ["Design agent failed", "Exited with code 0"]],
  ])("%j reads as it should", (props, texts) => {
    render(<AgentFailureCard {...props} {...handlers()} />);
    const card = screen.getByRole("alert");
    for (const text of texts) expect(card.textContent).toContain(text);
    if (!("retryAttempt" in props)) expect(card.textContent).not.toMatch(/Retry \d|retries/);
  });

  it("ages its failure every 30 seconds and calls its actions", () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    const calls = handlers();
    render(<AgentFailureCard stage="scope" {...calls} />);
    expect(screen.getByRole("alert").textContent).toContain("just now");
    act(() => vi.advanceTimersByTime(90_000));
    expect(screen.getByRole("alert").textContent).toContain("1 min ago");
    fireEvent.click(screen.getByRole("button", { name: "Retry Stage" }));
    fireEvent.click(screen.getByRole("button", { name: "View Logs" }));
    fireEvent.click(screen.getByRole("button", { name: "Abort Task" }));
    expect([calls.onRetry, calls.onViewLogs, calls.onAbortTask].map((f) => f.mock.calls.length)).toEqual([1, 1, 1]);
  });
});

describe("LongRunWarning", () => {
  it("stays away until twice the expected time, then says how long", () => {
    const onAbort = vi.fn();
    const { rerender } = render(
      <LongRunWarning
        stage="scope"
        elapsedMs={9 * 60_000 + 59_000}
        expectedMs={LONG_RUN_WARNING_MS.scope}
        onAbort={onAbort}
      />,
    );
    expect(screen.queryByRole("status")).toBeNull();
    rerender(
      <LongRunWarning stage="scope" elapsedMs={10 * 60_000} expectedMs={LONG_RUN_WARNING_MS.scope} onAbort={onAbort} />,
    );
    const warning = screen.getByRole("status");
    expect(warning.textContent).toContain("Running for 10 min — expected ~5 min");
    expect(warning.textContent).toContain("Scope agent is taking longer than usual");
    fireEvent.click(screen.getByRole("button", { name: "Abort" }));
    expect(onAbort).toHaveBeenCalledOnce();
  });
});

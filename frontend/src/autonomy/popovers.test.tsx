// The autonomy and interject popovers against the real bridge and stores.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useAutonomyStore } from "../stores/autonomyStore";
import { useStageRunStore, type StageRunStatus } from "../stores/stageRunStore";
import { useToastStore } from "../stores/toastStore";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import type { TaskRecord } from "../tasks/types";
import { AutonomyPopover, SAVE_FAILED } from "./AutonomyPopover";
import { placeBelowAnchor } from "./anchoredPopover";
import { PRESETS } from "./gatePolicy";
import { INTERJECT_FAILED, InterjectPopover } from "./InterjectPopover";

let shell: FakeShell;

beforeEach(() => {
  localStorage.clear();
  shell = new FakeShell();
  installBridge();
});
afterEach(async () => {
  cleanup();
  await shell.drain();
  useAutonomyStore.getState().reset();
  useStageRunStore.getState().reset();
  useToastStore.setState({ toasts: [] });
  FakeShell.uninstall();
});

describe("placing a popover below its trigger", () => {
  const viewport = { width: 1000, height: 800 };
  const size = { width: 300, height: 200 };
  it.each([
    ["below, left-aligned", { left: 100, top: 50, bottom: 80 }, { left: 100, top: 88 }],
    ["above when it would pass the bottom", { left: 100, top: 700, bottom: 730 }, { left: 100, top: 492 }],
    ["moved left to end 8 px from the right edge", { left: 900, top: 50, bottom: 80 }, { left: 692, top: 88 }],
    ["never above the top margin", { left: 100, top: 100, bottom: 700 }, { left: 100, top: 8 }],
  ])("%s", (_name, anchor, placed) => {
    expect(placeBelowAnchor(anchor, size, viewport)).toEqual(placed);
  });
});

describe("AutonomyPopover", () => {
  const task = (fields: Partial<TaskRecord> = {}): TaskRecord => ({
    id: "t1",
    title: "T",
    status: "active",
    stage: "design",
    gatePolicies: {},
    ...fields,
  });

  function open(record: TaskRecord, onPoliciesChanged = vi.fn()) {
    render(<AutonomyPopover taskId="t1" task={record} onPoliciesChanged={onPoliciesChanged} />);
    fireEvent.click(screen.getByRole("button", { name: /^Autonomy: / }));
    return onPoliciesChanged;
  }

  it("sends a preset for the workflow's stages only and hands the updated task on", async () => {
    const updated = task({ gatePolicies: { scope: "stop", implementation: "auto", review: "auto", release: "stop" } });
    shell.on("set_gate_policies", () => updated);
    const changed = open(task({ workflow: { stages: ["scope", "implementation", "review", "release"] } }));
    expect(screen.getByRole("dialog", { name: "Autonomy settings" })).toBe(document.activeElement);
    expect(screen.getAllByRole("radiogroup", { name: / gate policy$/ })).toHaveLength(4);
    expect(screen.getByRole("button", { name: "Drive" }).getAttribute("aria-pressed")).toBe("true");

    fireEvent.click(screen.getByRole("button", { name: "Delegate" }));
    // While the save runs the buttons are disabled and further changes are ignored.
    expect(screen.getByRole("button", { name: "Autopilot" }).matches(":disabled")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Autopilot" }));
    await waitFor(() => {
      expect(shell.sent("set_gate_policies").map((p) => p.args)).toEqual([
        { id: "t1", policies: { scope: "stop", implementation: "auto", review: "auto", release: "stop" } },
      ]);
      expect(changed).toHaveBeenCalledWith(updated);
    });
  });

  it("changes one stage and keeps the others; a failed save shows the error until closed", async () => {
    shell.on("set_gate_policies", () => new CommandFailure("disk full"));
    open(task({ gatePolicies: { ...PRESETS.delegate, review: "stop" } }));
    expect(screen.getByRole("button", { name: "Autonomy: Custom" })).toBeTruthy();
    expect(screen.queryByRole("button", { pressed: true })).toBeNull();

    const review = screen.getByRole("radiogroup", { name: "Review gate policy" });
    fireEvent.click(review.querySelector("[role=radio]:nth-child(2)")!);
    await waitFor(() => {
      expect(shell.sent("set_gate_policies")[0].args.policies).toEqual(PRESETS.delegate);
      expect(screen.getByRole("alert").textContent).toBe(SAVE_FAILED);
    });

    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Autonomy: Custom" }));
    fireEvent.click(screen.getByRole("button", { name: "Autonomy: Custom" }));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("closes on a press outside, not on one inside", () => {
    open(task());
    fireEvent.mouseDown(screen.getByText("Preset"));
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("offers design after three quick approvals, switches it to auto, and forgets it for good on No thanks", async () => {
    shell.on("set_gate_policies", (args) => task({ gatePolicies: args.policies as Record<string, unknown> }));
    const store = useAutonomyStore.getState();
    [5000, 8000, 11000].forEach((decisionMs) =>
      store.recordGateDecision({ stage: "design", decisionMs, outcome: "approved" }),
    );
    [1000, 1000, 1000].forEach((decisionMs) =>
      store.recordGateDecision({ stage: "release", decisionMs, outcome: "approved" }),
    );
    open(task());
    expect(screen.getByTestId("autonomy-suggestion-dot")).toBeTruthy();
    screen.getByText("You approved the last three Design gates within seconds. Switch Design to auto?");
    fireEvent.click(screen.getByRole("button", { name: "Switch" }));
    await waitFor(() =>
      expect(shell.sent("set_gate_policies")[0].args.policies).toEqual({ ...PRESETS.drive, design: "auto" }),
    );

    fireEvent.click(screen.getByRole("button", { name: "No thanks" }));
    expect(screen.queryByText(/You approved the last three/)).toBeNull();
    expect(useAutonomyStore.getState().dismissedSuggestions).toEqual(["design"]);
  });

  it("drops the suggestion once a change request comes in", () => {
    const store = useAutonomyStore.getState();
    [5000, 8000, 11000].forEach((decisionMs) =>
      store.recordGateDecision({ stage: "design", decisionMs, outcome: "approved" }),
    );
    open(task());
    screen.getByText(/Switch Design to auto/);
    act(() => store.recordGateDecision({ stage: "design", decisionMs: 3000, outcome: "changes_requested" }));
    expect(screen.queryByText(/Switch Design to auto/)).toBeNull();
  });
});

describe("InterjectPopover", () => {
  const runStage = (status: StageRunStatus = "running") =>
    act(() => {
      useStageRunStore.getState().setPtySession("t1", "pty-1");
      useStageRunStore.getState().setStageExecution("t1", {
        taskId: "t1",
        stage: "design",
        status,
        progress: 0,
        startedAt: new Date().toISOString(),
      });
    });

  it.each([
    ["running", true],
    // A crashed agent's retry is at work in the task's session.
    ["retrying", true],
    ["failed", false],
    ["completed", false],
    ["aborted", false],
  ] as const)("with a %s stage run offers a note: %s", (status, offered) => {
    render(<InterjectPopover taskId="t1" />);
    expect(screen.queryByRole("button", { name: "Interject" })).toBeNull();
    runStage(status);
    expect(screen.queryByRole("button", { name: "Interject" }) !== null).toBe(offered);
  });

  it("sends the trimmed note to the session, then clears and closes", async () => {
    shell.on("interject_stage", () => null);
    runStage();
    render(<InterjectPopover taskId="t1" />);
    fireEvent.click(screen.getByRole("button", { name: "Interject" }));
    const text = screen.getByPlaceholderText("Tell the agent something it should know right now");
    expect(document.activeElement).toBe(text);
    const send = screen.getByRole("button", { name: "Send note" });
    fireEvent.change(text, { target: { value: "   " } });
    expect(send).toHaveProperty("disabled", true);
    fireEvent.change(text, { target: { value: "  use the v2 API  " } });
    fireEvent.click(send);
    await waitFor(() => {
      expect(shell.sent("interject_stage").map((p) => p.args)).toEqual([
        { sessionId: "pty-1", message: "use the v2 API" },
      ]);
      expect(useToastStore.getState().toasts.map((t) => [t.message, t.variant])).toEqual([
        ["Note delivered to the agent", "success"],
      ]);
      expect(screen.queryByRole("dialog")).toBeNull();
    });
    fireEvent.click(screen.getByRole("button", { name: "Interject" }));
    expect((screen.getByRole("textbox") as HTMLTextAreaElement).value).toBe("");
  });

  it("keeps Tab and Shift+Tab within the note's popover, which hangs at the end of the page", () => {
    runStage();
    render(<InterjectPopover taskId="t1" />);
    fireEvent.click(screen.getByRole("button", { name: "Interject" }));
    const text = screen.getByRole("textbox");
    fireEvent.change(text, { target: { value: "hello" } });
    const send = screen.getByRole("button", { name: "Send note" });
    const tab = (shiftKey = false) =>
      fireEvent.keyDown(document.activeElement!, { key: "Tab", code: "Tab", keyCode: 9, shiftKey });
    expect([tab(), document.activeElement === send]).toEqual([false, true]);
    expect([tab(), document.activeElement === text]).toEqual([false, true]);
    expect([tab(true), document.activeElement === send]).toEqual([false, true]);
  });

  it("keeps the note after a failure and across closing", async () => {
    shell.on("interject_stage", () => new CommandFailure("Session not found"));
    runStage();
    render(<InterjectPopover taskId="t1" />);
    fireEvent.click(screen.getByRole("button", { name: "Interject" }));
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "hello" } });
    fireEvent.click(screen.getByRole("button", { name: "Send note" }));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe(INTERJECT_FAILED));
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "hello again" } });
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Interject" }));
    fireEvent.click(screen.getByRole("button", { name: "Interject" }));
    expect((screen.getByRole("textbox") as HTMLTextAreaElement).value).toBe("hello again");
  });
});

// The activation funnel's record and milestones, and the action bar's first-task coachmark.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RecordingAnalyticsClient } from "../test/fakeAnalyticsClient";
import type { TaskSummary } from "../tasks/types";

let client: RecordingAnalyticsClient;

/** Fresh modules with a loaded analytics client, so captured events reach the recorder. */
async function modules() {
  vi.resetModules();
  vi.stubEnv("VITE_KORVANE_ANALYTICS_KEY", "phc_test");
  vi.stubEnv("VITE_KORVANE_ANALYTICS_HOST", "https://analytics.example.invalid");
  vi.spyOn(console, "log").mockImplementation(() => {});
  const clients = await import("../reporting/clients");
  const analytics = await import("../reporting/analytics");
  client = new RecordingAnalyticsClient();
  clients.provideAnalyticsClient(client);
  analytics.initAnalytics({ distinctId: "device:1", mode: "standard", sessionRecordingEnabled: false });
  client.load();
  const activation = await import("./activation");
  const { ActionBar, DEFAULT_HINT } = await import("./ActionBar");
  return { ...activation, ActionBar, DEFAULT_HINT };
}

const captured = () => client.calls.filter((c) => c[0] === "capture").map((c) => [c[1], c[2]]);
const summary = (fields: Partial<TaskSummary>): TaskSummary => ({
  id: "t1",
  title: "First",
  stage: "scope",
  status: "active",
  type: "task",
  ...fields,
});
const stored = () => JSON.parse(localStorage.getItem("korvane:activation-funnel") ?? "null");

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.unstubAllEnvs();
});

describe("the activation funnel", () => {
  it("captures each milestone once as the first task moves on", async () => {
    const m = await modules();
    m.startActivationFunnel("t1");
    m.checkActivationMilestones({ t1: summary({ stage: "implementation" }) });
    expect(captured()).toEqual([]);
    expect(m.isFunnelTask("t1")).toBe(true);

    m.checkActivationMilestones({ t1: summary({ stage: "review" }) });
    m.checkActivationMilestones({ t1: summary({ stage: "release" }) });
    expect(captured()).toEqual([["onboarding_activation_reached_review", { taskId: "t1", stage: "review" }]]);

    m.checkActivationMilestones({ t1: summary({ stage: "release", status: "completed" }) });
    m.checkActivationMilestones({ t1: summary({ stage: "release", status: "completed" }) });
    expect(captured().map((c) => c[0])).toEqual([
      "onboarding_activation_reached_review",
      "onboarding_activation_shipped",
    ]);
    expect(stored().milestones).toEqual(["reached_review", "shipped"]);
    expect(m.isFunnelTask("t1")).toBe(false);
  });

  it("records both milestones in one check for a task completed in between", async () => {
    const m = await modules();
    m.startActivationFunnel("t1");
    m.checkActivationMilestones({ t1: summary({ stage: "scope", status: "completed" }) });
    expect(captured()).toEqual([
      ["onboarding_activation_reached_review", { taskId: "t1", stage: "scope" }],
      ["onboarding_activation_shipped", { taskId: "t1" }],
    ]);
  });

  it.each([
    ["no record", null],
    ["a record of another task", JSON.stringify({ taskId: "t9", milestones: [] })],
    ["a record without milestones", JSON.stringify({ taskId: "t1" })],
    ["a record without a text id", JSON.stringify({ taskId: 1, milestones: [] })],
    ["text that is not JSON", "{"],
  ])("does nothing with %s", async (_name, record) => {
    const m = await modules();
    if (record !== null) localStorage.setItem("korvane:activation-funnel", record);
    m.checkActivationMilestones({ t1: summary({ status: "completed" }) });
    expect(captured()).toEqual([]);
    expect(localStorage.getItem("korvane:activation-funnel")).toBe(record);
    expect(m.isFunnelTask("t1")).toBe(false);
  });

  it("a new first task replaces the earlier record", async () => {
    const m = await modules();
    m.startActivationFunnel("t1");
    m.checkActivationMilestones({ t1: summary({ status: "completed" }) });
    m.startActivationFunnel("t2");
    expect(stored()).toEqual({ taskId: "t2", milestones: [] });
  });

  it("counts completed tasks against the first-run threshold", async () => {
    const m = await modules();
    const done = (id: string) => summary({ id, status: "completed" });
    expect(m.isFirstRun({ a: done("a"), b: done("b"), c: summary({ id: "c" }) })).toBe(true);
    expect(m.completedTaskCount([done("a"), done("b"), done("c")])).toBe(3);
    expect(m.isFirstRun([done("a"), done("b"), done("c")])).toBe(false);
  });
});

describe("ActionBar", () => {
  it("names its region by the cue and shows no coachmark outside a first task", async () => {
    const { ActionBar } = await modules();
    render(
      <ActionBar>
        <button>Approve</button>
      </ActionBar>,
    );
    expect(screen.getByRole("region", { name: "Your move" })).toBeTruthy();
    expect(screen.queryByText("New here?")).toBeNull();
  });

  it("shows the coachmark on a first task until Got it, and remembers that in the funnel record", async () => {
    const m = await modules();
    m.startActivationFunnel("t1");
    render(
      <m.ActionBar label="Scope actions" firstTask={m.isFunnelTask("t1")}>
        <button>Approve</button>
      </m.ActionBar>,
    );
    expect(screen.getByRole("region", { name: "Scope actions" })).toBeTruthy();
    screen.getByText(m.DEFAULT_HINT);
    fireEvent.click(screen.getByRole("button", { name: "Got it" }));
    expect(screen.queryByText("New here?")).toBeNull();
    expect(stored().coachmarkDismissed).toBe(true);
    cleanup();
    render(<m.ActionBar firstTask>{null}</m.ActionBar>);
    expect(screen.queryByText("New here?")).toBeNull();
  });

  it("a click on an action dismisses the coachmark too, and still reaches the action", async () => {
    const m = await modules();
    m.startActivationFunnel("t1");
    const approve = vi.fn();
    render(
      <m.ActionBar firstTask>
        <button onClick={approve}>Approve</button>
      </m.ActionBar>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Approve" }));
    expect(approve).toHaveBeenCalledOnce();
    expect(screen.queryByText("New here?")).toBeNull();
    expect(stored().coachmarkDismissed).toBe(true);
  });
});

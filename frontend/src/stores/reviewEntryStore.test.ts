// The review entry store's road from a request to a plan: its transitions, the planner's event,
// cancelling while the planner works and answers that come back for a request left behind.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge } from "../bridge/bridge";
import { requestPlan } from "../reviews/entry/requestPlan";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { followReviewPlanEvent, PLAN_NOT_PRODUCED, useReviewEntryStore, type ReviewPlan } from "./reviewEntryStore";

const store = () => useReviewEntryStore.getState();
const plan = (planId: string, fields: Partial<ReviewPlan> = {}): ReviewPlan => ({
  planId,
  scope: { kind: "paths", paths: ["src/api"] },
  lenses: ["security"],
  restatement: "Review the API for security issues.",
  ...fields,
});
const visible = () => {
  const { panelOpen, freeformText, parseStatus, planId, plan, parseError, wizardMode } = store();
  return { panelOpen, freeformText, parseStatus, planId, planOf: plan?.planId ?? null, parseError, wizardMode };
};

/** Typed a request and started the planner, whose start answered with `id` (when given). */
function parsing(id: string | null = "P1", text = "API security review"): number {
  store().openPanel();
  store().setFreeformText(text);
  const run = store().beginParse();
  if (id !== null) store().setPlanId(id, run);
  return run;
}

afterEach(() => {
  store().reset();
  useReviewEntryStore.setState({ ignoredPlanIds: [] });
});

describe("the entry panel and the wizard's mode", () => {
  it("opens, keeps the typed request, and dismissing clears it", () => {
    store().openPanel();
    store().setFreeformText("perf pass");
    expect(visible()).toMatchObject({ panelOpen: true, freeformText: "perf pass", parseStatus: "idle" });
    store().dismissPanel();
    expect(visible()).toMatchObject({ panelOpen: false, freeformText: "", parseStatus: "idle" });
  });

  it("a plan opens the wizard in plan mode with the panel closed; cancelling goes back to the panel with the request", () => {
    parsing("P1");
    store().parseCompleted(plan("P1"));
    expect(visible()).toMatchObject({
      panelOpen: false,
      parseStatus: "completed",
      planId: "P1",
      planOf: "P1",
      wizardMode: "plan",
    });
    store().cancelWizardToPanel();
    expect(visible()).toEqual({
      panelOpen: true,
      freeformText: "API security review",
      parseStatus: "idle",
      planId: null,
      planOf: null,
      parseError: null,
      wizardMode: "closed",
    });
  });

  it("a failure reopens the panel with its message; Build manually then starts a clean manual wizard", () => {
    parsing("P1");
    store().dismissPanel();
    // Reopened by hand, asked again, and the second request fails.
    parsing("P2");
    useReviewEntryStore.setState({ panelOpen: false });
    store().parseFailed("P2", "The review planner ended without producing a plan. Try again.");
    expect(visible()).toMatchObject({
      panelOpen: true,
      parseStatus: "failed",
      parseError: "The review planner ended without producing a plan. Try again.",
    });
    store().openManualWizard();
    expect(visible()).toMatchObject({
      panelOpen: false,
      parseStatus: "idle",
      planId: null,
      parseError: null,
      wizardMode: "manual",
    });
    store().closeWizard();
    expect(visible()).toMatchObject({ panelOpen: false, wizardMode: "closed", freeformText: "" });
  });

  it("a panel dismissed while parsing opens again fresh, ready for a new request", () => {
    parsing("P1");
    store().dismissPanel();
    store().openPanel();
    expect(visible()).toEqual({
      panelOpen: true,
      freeformText: "",
      parseStatus: "idle",
      planId: null,
      planOf: null,
      parseError: null,
      wizardMode: "closed",
    });
    store().setFreeformText("perf pass");
    store().beginParse();
    expect(visible()).toMatchObject({ panelOpen: true, freeformText: "perf pass", parseStatus: "parsing" });
  });

  describe("a started run closes its own wizard and no other", () => {
    const openPlanWizard = (id: string) => {
      parsing(id);
      store().parseCompleted(plan(id));
    };
    it.each([
      ["the plan wizard it started from", () => openPlanWizard("P1"), "plan", "P1", true],
      ["the manual wizard it started from", () => store().openManualWizard(), "manual", null, true],
      ["a wizard of another plan", () => openPlanWizard("P2"), "plan", "P1", false],
      ["a manual wizard, for a run from a plan", () => store().openManualWizard(), "plan", "P1", false],
      ["a plan wizard, for a run built by hand", () => openPlanWizard("P1"), "manual", null, false],
      ["the entry panel, with no wizard", () => store().openPanel(), "plan", "P1", false],
    ] as const)("%s", (_, shown, mode, planId, closes) => {
      shown();
      const before = visible();
      store().closeStartedWizard(mode, planId);
      const closed = {
        panelOpen: false,
        freeformText: "",
        parseStatus: "idle",
        planId: null,
        planOf: null,
        parseError: null,
        wizardMode: "closed",
      };
      expect(visible()).toEqual(closes ? closed : before);
    });
  });
});

describe("which plan is taken", () => {
  it.each([
    ["the plan of the held id", "P1", "P1", true],
    ["a plan that arrives before its start answered", null, "P9", true],
    ["a plan for another id", "P1", "P2", false],
  ])("%s", (_, held, arriving, taken) => {
    parsing(held);
    store().parseCompleted(plan(arriving!));
    expect(store().wizardMode).toBe(taken ? "plan" : "closed");
    expect(store().parseStatus).toBe(taken ? "completed" : "parsing");
  });

  it.each([
    ["a failure without an id", "P1", null, true],
    ["a failure for the held id", "P1", "P1", true],
    ["a failure before the start answered", null, "P1", true],
    ["a failure for another id", "P1", "P2", false],
  ])("%s", (_, held, failing, taken) => {
    parsing(held);
    store().parseFailed(failing, "boom");
    expect(store().parseStatus).toBe(taken ? "failed" : "parsing");
  });

  it("nothing is taken unless the planner is being waited for", () => {
    store().parseCompleted(plan("P1"));
    store().parseFailed(null, "boom");
    store().setPlanId("P1");
    expect(visible()).toMatchObject({ parseStatus: "idle", planId: null, wizardMode: "closed", parseError: null });
  });
});

describe("cancelling while the planner works", () => {
  it("Cancel during parsing goes back to idle, and the late plan of that request is dropped", () => {
    parsing("P1");
    store().dismissPanel();
    expect(visible()).toMatchObject({ panelOpen: false, parseStatus: "idle", planId: null, freeformText: "" });
    // The builder asks again before the first planner answered; its plan must not stand in.
    parsing(null, "perf pass");
    store().parseCompleted(plan("P1"));
    expect(visible()).toMatchObject({ parseStatus: "parsing", wizardMode: "closed" });
    store().parseFailed("P1", "late failure");
    expect(store().parseStatus).toBe("parsing");
    store().parseCompleted(plan("P2"));
    expect(visible()).toMatchObject({ parseStatus: "completed", planOf: "P2", wizardMode: "plan" });
  });

  it("a request cancelled before its start answered: the id that comes back later is ignored, the new request's is taken", () => {
    const first = parsing(null);
    store().dismissPanel();
    const second = parsing(null, "perf pass");
    store().setPlanId("P1", first);
    expect(store().planId).toBeNull();
    store().parseCompleted(plan("P1"));
    expect(store().parseStatus).toBe("parsing");
    store().setPlanId("P2", second);
    store().parseCompleted(plan("P2"));
    expect(visible()).toMatchObject({ parseStatus: "completed", planOf: "P2" });
  });

  it("a project switch during parsing drops that request's plan as well", () => {
    parsing("P1");
    store().reset();
    parsing(null, "next project");
    store().parseCompleted(plan("P1"));
    expect(store().parseStatus).toBe("parsing");
  });
});

describe("the planner's event", () => {
  it.each([
    [
      "completed with a plan",
      { planId: "P1", status: "completed", plan: plan("P1") },
      { parseStatus: "completed", wizardMode: "plan", planOf: "P1" },
    ],
    [
      "failed with an error",
      { planId: "P1", status: "failed", error: "No plan in time." },
      { parseStatus: "failed", parseError: "No plan in time." },
    ],
    [
      "failed without an error",
      { planId: "P1", status: "failed" },
      { parseStatus: "failed", parseError: PLAN_NOT_PRODUCED },
    ],
    ["failed without an id", { status: "failed", error: "x" }, { parseStatus: "failed", parseError: "x" }],
    ["running", { planId: "P1", status: "running" }, { parseStatus: "parsing", wizardMode: "closed" }],
    ["pending", { planId: "P1", status: "pending" }, { parseStatus: "parsing" }],
    ["completed without a plan", { planId: "P1", status: "completed" }, { parseStatus: "parsing" }],
    ["completed for another plan", { planId: "P2", status: "completed", plan: plan("P2") }, { parseStatus: "parsing" }],
    ["not an object", "completed", { parseStatus: "parsing" }],
  ])("%s", (_, payload, expected) => {
    parsing("P1");
    followReviewPlanEvent(payload);
    expect(visible()).toMatchObject(expected);
  });

  it.each([
    ["an area cell is kept", { kind: "cell", lens: "security", area: "api" }, true],
    ["paths are kept", { kind: "paths", paths: ["src/a", "src/b"] }, true],
    ["a release is kept", { kind: "release", release: "v1.0.0" }, true],
    ["a time window is kept", { kind: "timeWindow", from: "2026-01-01T00:00:00Z", to: "2026-01-31T23:59:59Z" }, true],
    ["the whole repository is kept", { kind: "freeform", description: "everything" }, true],
    ["paths without paths count as none", { kind: "paths" }, false],
    ["paths that are not names count as none", { kind: "paths", paths: ["src/a", 7] }, false],
    ["a cell without its area counts as none", { kind: "cell", lens: "security" }, false],
    ["a release whose tag is no text counts as none", { kind: "release", release: 3 }, false],
    ["a time window without its end counts as none", { kind: "timeWindow", from: "2026-01-01T00:00:00Z" }, false],
    ["a freeform scope without its description counts as none", { kind: "freeform" }, false],
    ["an unknown kind counts as none", { kind: "module", name: "api" }, false],
    ["a scope that is no object counts as none", "src/a", false],
  ])("a plan's scope: %s", (_, scope, kept) => {
    parsing("P1");
    followReviewPlanEvent({
      planId: "P1",
      status: "completed",
      plan: { planId: "P1", scope, lenses: ["security"], restatement: "" },
    });
    expect(store().wizardMode).toBe("plan");
    expect(store().plan?.scope).toEqual(kept ? scope : null);
  });

  it("takes a plan without a scope, and drops lenses that are not names", () => {
    parsing("P1");
    followReviewPlanEvent({
      planId: "P1",
      status: "completed",
      plan: { planId: "P1", scope: null, lenses: ["security", 4], restatement: "x" },
    });
    expect(store().plan).toEqual({ planId: "P1", scope: null, lenses: ["security"], restatement: "x" });
  });
});

describe("starting the planner through the back end", () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = new FakeShell();
    installBridge();
  });
  afterEach(async () => {
    await shell.drain();
    FakeShell.uninstall();
  });

  it("sends the trimmed request and holds the plan id it returns", async () => {
    shell.on("start_review_planner", () => ({ planId: "P7", sessionId: "s1" }));
    store().setFreeformText("  API security review \n");
    await requestPlan(store().freeformText);
    expect(shell.sent("start_review_planner").map((posted) => posted.args)).toEqual([{ text: "API security review" }]);
    expect(visible()).toMatchObject({ panelOpen: true, parseStatus: "parsing", planId: "P7" });
    followReviewPlanEvent({ planId: "P8", status: "completed", plan: plan("P8") });
    expect(store().parseStatus).toBe("parsing");
    followReviewPlanEvent({ planId: "P7", status: "completed", plan: plan("P7") });
    expect(store().wizardMode).toBe("plan");
  });

  it("a start that fails leaves the panel open with the reason", async () => {
    shell.on("start_review_planner", () => new CommandFailure("A review request cannot be empty."));
    await requestPlan("x");
    expect(visible()).toMatchObject({
      panelOpen: true,
      parseStatus: "failed",
      parseError: "Could not start the review planner: A review request cannot be empty.",
    });
  });

  it("a start that fails after the builder cancelled leaves the panel closed", async () => {
    shell.on("start_review_planner", () => new CommandFailure("spawn failed"));
    const asked = requestPlan("x");
    store().dismissPanel();
    await asked;
    expect(visible()).toMatchObject({ panelOpen: false, parseStatus: "idle", parseError: null });
  });
});

// The implementation pane's readings of a task: phases, view, progress, recorded context, test runs,
// manual test lists and approval texts, and the store of ticked manual test steps.
import { renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { useStageRunStore, type StageRunStatus } from "../../stores/stageRunStore";
import type { TaskEvent } from "../../tasks/types";
import {
  activePhasePill,
  completedPhaseNumber,
  ageText,
  approveLabel,
  escapedStep,
  expansionAfter,
  feedbackPreview,
  gateReading,
  intelTabs,
  manualTestsFor,
  phaseCounts,
  phaseState,
  progressReport,
  readView,
  recentRuns,
  recordedContext,
  selectedTab,
  tabName,
  testRuns,
  withProgress,
  type IntelInput,
} from "./implementationModel";
import { useImplementationView } from "./useImplementationView";
import { useManualTestChecksStore } from "./manualTestChecksStore";

describe("phase counts", () => {
  it.each([
    [{}, { completed: 0, total: 1, current: 1, allDone: false, unphased: true }],
    [
      { phase: 0, totalPhases: 0 },
      { completed: 0, total: 1, current: 1, allDone: false, unphased: true },
    ],
    [
      { phase: 1, totalPhases: 2 },
      { completed: 1, total: 2, current: 2, allDone: false, unphased: false },
    ],
    [
      { phase: 2, totalPhases: 2 },
      { completed: 2, total: 2, current: 2, allDone: true, unphased: false },
    ],
    [
      { phase: "1" as unknown as number, totalPhases: "3" as unknown as number },
      { completed: 1, total: 3, current: 2, allDone: false, unphased: false },
    ],
  ])("%j counts as %j", (task, counts) => {
    expect(phaseCounts(task)).toEqual(counts);
  });

  it.each([
    [1, 0, 2, "active"],
    [2, 0, 2, "pending"],
    [1, 1, 2, "completed"],
    [2, 2, 2, "completed"],
    [3, 2, 2, "pending"],
  ] as const)("phase %i with %i of %i approved is %s", (number, completed, total, state) => {
    expect(phaseState(number, completed, total)).toBe(state);
  });
});

describe("view selection", () => {
  it.each([
    [{ runRunning: true, stored: "overview", hasTerminalSession: false }, "terminal"],
    [{ runRunning: false, stored: "terminal", hasTerminalSession: true }, "terminal"],
    [{ runRunning: false, stored: "terminal", hasTerminalSession: false }, "overview"],
    [{ runRunning: false, stored: undefined, hasTerminalSession: true }, "overview"],
    [{ runRunning: false, stored: "overview", hasTerminalSession: true }, "overview"],
  ])("%j shows the %s", (input, view) => {
    expect(readView(input)).toBe(view);
  });

  it.each([
    ["running", "terminal"],
    // The fresh agent of a retry is at work: its terminal is what there is to see.
    ["retrying", "terminal"],
    ["failed", "overview"],
    ["completed", "overview"],
  ] as const)("a %s run over a stored overview shows the %s", (status: StageRunStatus, view) => {
    const hub = useStageRunStore.getState();
    hub.setPtySession("t1", "s1");
    hub.setImplementationView("t1", "overview");
    hub.setStageExecution("t1", { taskId: "t1", stage: "implementation", status, progress: 0, startedAt: "" });
    try {
      expect(renderHook(() => useImplementationView("t1")).result.current[0]).toBe(view);
    } finally {
      hub.reset();
    }
  });
});

describe("phase progress", () => {
  it("keeps the higher percentage of a phase and takes any value of another", () => {
    const first = withProgress(undefined, 1, 60, "verifying");
    expect(first).toEqual({ 1: { percentage: 60, description: "verifying" } });
    expect(withProgress(first!, 1, 40, "back")).toBeNull();
    expect(withProgress(first!, 1, 60, "again")).toEqual({ 1: { percentage: 60, description: "again" } });
    expect(withProgress(first!, 2, 10, "next")).toEqual({
      1: { percentage: 60, description: "verifying" },
      2: { percentage: 10, description: "next" },
    });
  });

  it.each([
    [
      { phase: 1, percentage: 40, description: "x" },
      { phase: 1, percentage: 40, description: "x" },
    ],
    [
      { phase: "2", percentage: "80" },
      { phase: 2, percentage: 80, description: "" },
    ],
    [{ phase: "two", percentage: 40 }, null],
    [{ phase: 1, percentage: null }, null],
    [
      { phase: 1, percentage: 5, description: 7 },
      { phase: 1, percentage: 5, description: "" },
    ],
  ])("the report %j reads as %j", (payload, report) => {
    expect(progressReport(payload)).toEqual(report);
  });

  it.each([
    [[3], 1, 2, 3, [3]],
    [[2], 1, 2, 3, [3]],
    [[1, 2], 1, 2, 2, [1]],
    [[2], 1, 3, 3, null],
  ])("expanded %j after the count moves %i → %i of %i becomes %j", (expanded, before, after, total, next) => {
    expect(expansionAfter(expanded, before, after, total)).toEqual(next);
  });
});

describe("recorded phase context", () => {
  const events: TaskEvent[] = [
    { type: "stage_advanced", to: "implementation", timestamp: "2026-01-01T10:00:00Z" },
    {
      type: "decision",
      decision: "Plain text file",
      rationale: "No parser needed",
      alternatives_considered: ["JSON"],
      timestamp: "2026-01-01T10:05:00Z",
    },
    { type: "decision", decision: "  ", timestamp: "2026-01-01T10:06:00Z" },
    { type: "decision", decision: "Untimed" },
    // The agent's completion of the first phase, under the phase's position as the back end records it.
    {
      type: "phase_completed",
      phase: 0,
      summary: "Greeting written",
      artifacts_created: ["src/greeting.txt"],
      timestamp: "2026-01-01T11:00:00Z",
    },
    { type: "decision", decision: "Late but named", phase: "1", timestamp: "2026-01-01T12:00:00Z" },
    { type: "decision", decision: "Second phase choice", timestamp: "2026-01-01T12:30:00Z" },
  ];

  it("gathers a phase's summary, files and decisions by phase field or time window", () => {
    expect(recordedContext(events, 1)).toBe(
      [
        "## Summary\n\nGreeting written",
        "## Files Changed\n\n- `src/greeting.txt`",
        "## Decisions\n\n### Plain text file\n\nNo parser needed\n\n**Alternatives considered:**\n- JSON\n\n### Late but named",
      ].join("\n\n"),
    );
    expect(recordedContext(events, 2)).toBe("## Decisions\n\n### Second phase choice");
  });

  it.each([
    [
      "the agent's completion, by position",
      { type: "phase_completed", phase: 1, summary: "s", artifacts_created: [] },
      2,
    ],
    ["the builder's advance, by number", { type: "phase_completed", phase: 2, notes: "n", actor: null }, 2],
    ["a completion without a phase", { type: "phase_completed", summary: "s" }, null],
  ])("reads %s as the phase's number", (_case, event, number) => {
    expect(completedPhaseNumber(event as TaskEvent)).toBe(number);
  });

  it("is empty for a phase whose predecessor has not completed, and for an empty log", () => {
    expect(recordedContext(events, 3)).toBe("");
    expect(recordedContext([], 1)).toBe("");
  });
});

describe("test results", () => {
  const run = (phase: number, passed: number, failed: number, timestamp = "2026-01-01T10:00:00Z"): TaskEvent => ({
    type: "test_results",
    phase,
    passed,
    failed,
    timestamp,
  });

  it("reads runs newest first with missing counts as zero", () => {
    expect(testRuns([run(0, 3, 0), { type: "test_results", phase: "1", passed: "4", skipped: "x" }])).toEqual([
      { phase: 2, passed: 4, failed: 0, skipped: 0, details: "", timestamp: null },
      { phase: 1, passed: 3, failed: 0, skipped: 0, details: "", timestamp: "2026-01-01T10:00:00Z" },
    ]);
  });

  it.each([
    [
      "a failing latest run blocks even after an earlier pass",
      [run(1, 5, 0), run(1, 3, 1)],
      2,
      "Tests failing — phase blocked",
    ],
    ["a passing run of an earlier phase is stale", [run(0, 5, 0)], 2, "Tests stale — re-run for Phase 2"],
    ["a passing run of the current phase meets the gate", [run(1, 5, 0)], 2, "Quality gate met"],
    ["a run without passes waits", [run(1, 0, 0)], 2, "Awaiting test run"],
  ])("%s", (_, events, current, text) => {
    expect(gateReading(testRuns(events)[0], current).text).toBe(text);
  });

  it("lists the newest run of each phase, only when two or more phases ran", () => {
    expect(recentRuns(testRuns([run(0, 1, 0), run(0, 2, 0)]))).toEqual([]);
    expect(recentRuns(testRuns([run(0, 1, 0), run(0, 2, 0), run(1, 3, 0)])).map((r) => [r.phase, r.passed])).toEqual([
      [2, 3],
      [1, 2],
    ]);
  });

  it.each([
    [30, "just now"],
    [125, "2m ago"],
    [7300, "2h ago"],
    [3 * 86_400 + 5, "3d ago"],
  ])("%i seconds old is %s", (seconds, text) => {
    const now = Date.parse("2026-01-10T00:00:00Z");
    expect(ageText(new Date(now - seconds * 1000).toISOString(), now)).toBe(text);
  });
  it("gives no age for an unreadable time", () => expect(ageText("soon", Date.parse("2026-05-01T12:00:00Z"))).toBe(""));
});

describe("manual test lists", () => {
  it("takes the newest list of the phase whose items carry descriptions", () => {
    const events: TaskEvent[] = [
      { type: "manual_tests", phase: 0, items: [{ description: "Run `greet`" }], phase_title: "Greeting" },
      { type: "manual_tests", phase: 0, items: [{ text: "no description" }, "loose"] },
      { type: "manual_tests", phase: 1, items: [{ description: "Other phase" }] },
    ];
    expect(manualTestsFor(events, 0)).toEqual({ items: ["Run `greet`"], phaseTitle: "Greeting", timestamp: null });
    expect(manualTestsFor(events, 2)).toBeNull();
  });

  it("shows angle brackets as text outside code spans only", () => {
    expect(escapedStep("Open <b>x</b> and run `a <b>`")).toBe("Open &lt;b&gt;x&lt;/b&gt; and run `a <b>`");
  });
});

describe("manual test checks store", () => {
  afterEach(() => useManualTestChecksStore.getState().reset());

  it("hydrates each phase once from the persisted checks, keeping what the builder ticked this session", () => {
    const store = useManualTestChecksStore.getState();
    store.setCheck("t1", 1, 0, true);
    store.hydrateFromEvents("t1", [
      { type: "manual_tests_checks_persisted", phase: 0, checked_indices: [2, 0, -1, 1.5, "3"] },
      { type: "manual_tests_checks_persisted", phase: 0, checked_indices: [4] },
      { type: "manual_tests_checks_persisted", phase: 1, checked_indices: [5] },
      { type: "manual_tests_checks_persisted", phase: "2", checked_indices: [1] },
    ]);
    expect(store.snapshotForPersistence("t1", 0)).toEqual([0, 2]);
    expect(store.snapshotForPersistence("t1", 1)).toEqual([0]);
    expect(store.getChecks("t1", 2).size).toBe(0);
  });

  it("ticks, unticks, sorts the snapshot and forgets a phase on reset", () => {
    const store = useManualTestChecksStore.getState();
    for (const step of [3, 1, 2]) store.setCheck("t1", 0, step, true);
    store.setCheck("t1", 0, 2, false);
    expect(store.snapshotForPersistence("t1", 0)).toEqual([1, 3]);
    store.resetForPhase("t1", 0);
    expect(store.snapshotForPersistence("t1", 0)).toEqual([]);
  });
});

describe("approval bar texts", () => {
  it.each([
    [120, false, false],
    [121, true, true],
  ])("feedback of %i characters is cut: %s", (length, cut, long) => {
    const feedback = "x".repeat(length);
    const preview = feedbackPreview(feedback, false);
    expect(preview.long).toBe(long);
    expect(preview.text).toBe(cut ? `${"x".repeat(120)}…` : feedback);
    expect(feedbackPreview(feedback, true).text).toBe(feedback);
  });

  it("drops the blanks before the cut", () => {
    expect(feedbackPreview(`${"a".repeat(118)}   more words`, false).text).toBe(`${"a".repeat(118)}…`);
  });

  it.each([
    [{ phase: 0, totalPhases: 2 }, "Approve and continue"],
    [{ phase: 1, totalPhases: 2 }, "Approve and start review"],
    [{}, "Approve and start review"],
  ])("%j offers %s", (task, label) => {
    expect(approveLabel(phaseCounts(task), "review")).toBe(label);
  });
});

describe("intel tabs", () => {
  const base: IntelInput = {
    readOnly: false,
    hasWorktree: true,
    loopBackActive: false,
    armed: false,
    runAlive: false,
    manualTestsShown: false,
    manualTestsCurrent: false,
    hasResults: false,
    latestFailing: false,
  };

  it.each([
    [{}, ["phase", "changes", "run"]],
    [{ hasWorktree: false, manualTestsShown: true, hasResults: true }, ["phase", "run", "tests", "results"]],
    [{ readOnly: true, manualTestsShown: true, hasResults: true }, ["phase", "tests", "results"]],
  ])("with %j the tabs are %j", (input, ids) => {
    expect(intelTabs({ ...base, ...input }).map((tab) => tab.id)).toEqual(ids);
  });

  it("names the attention a tab needs, and read-only keeps only the failure", () => {
    const busy = {
      ...base,
      loopBackActive: true,
      armed: true,
      runAlive: true,
      manualTestsShown: true,
      hasResults: true,
      latestFailing: true,
    };
    expect(intelTabs(busy).map(tabName)).toEqual([
      "Phase — action needed",
      "Changes — action needed",
      "Run",
      "Tests — action needed",
      "Results — tests failing",
    ]);
    expect(intelTabs({ ...busy, readOnly: true }).map((tab) => tab.attention)).toEqual([null, null, "failure"]);
  });

  it("falls back to the Phase tab when the kept one is absent", () => {
    const tabs = intelTabs(base);
    expect(selectedTab(tabs, "tests")).toBe("phase");
    expect(selectedTab(tabs, "changes")).toBe("changes");
    expect(selectedTab(tabs, undefined)).toBe("phase");
  });
});

describe("the active phase's pill", () => {
  it.each([
    ["a decision it waits on, whatever the run", "awaiting_approval", "failed", "awaiting"],
    ["changes asked for", "changes_requested", "running", "changes requested"],
    ["an agent at work", null, "running", "running"],
    ["a retried agent at work", "running", "retrying", "running"],
    ["a run that failed", "running", "failed", "failed"],
    ["a run that was stopped", null, "aborted", "stopped"],
    ["a run that ended on its own", null, "completed", null],
    ["no run yet", null, "pending", null],
    ["a read-only record", null, undefined, null],
  ])("%s", (_case, phaseStatus, runStatus, label) => {
    expect(activePhasePill(phaseStatus, runStatus)?.label ?? null).toBe(label);
  });
});

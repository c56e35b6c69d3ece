// The gate-decision store: its loader, the quick-approval rule, the record cap and what it writes.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { recordGateTiming } from "../sessions/gateTiming";
import {
  AUTONOMY_STORAGE_KEY,
  parseAutonomyData,
  quickApprovalHolds,
  useAutonomyStore,
  type GateDecisionRecord,
} from "./autonomyStore";

const rec = (stage: string, decisionMs: number, outcome = "approved") =>
  ({ stage, decisionMs, outcome }) as GateDecisionRecord;

beforeEach(() => {
  localStorage.clear();
  useAutonomyStore.getState().reset();
});
afterEach(() => vi.useRealTimers());

describe("loading the stored lists", () => {
  const many = Array.from({ length: 250 }, (_, i) => rec("design", i));
  it.each([
    ["nothing stored", null, 0, []],
    ["text that is not JSON", "{oops", 0, []],
    ["a JSON array", "[1,2]", 0, []],
    ["a JSON number", "7", 0, []],
    ["JSON null", "null", 0, []],
    ["lists of the wrong type", JSON.stringify({ gateRecords: "x", dismissedSuggestions: {} }), 0, []],
    [
      "records that fail validation",
      JSON.stringify({
        gateRecords: [
          rec("design", 5),
          rec("deploy", 5),
          rec("review", -1),
          rec("review", 3, "maybe"),
          { stage: "scope", decisionMs: "9", outcome: "approved" },
          null,
        ],
        dismissedSuggestions: ["design", 4, null, "review"],
      }),
      1,
      ["design", "review"],
    ],
    ["more than 200 records", JSON.stringify({ gateRecords: many, dismissedSuggestions: [] }), 200, []],
  ])("%s", (_name, stored, count, dismissed) => {
    const data = parseAutonomyData(stored);
    expect(data.gateRecords).toHaveLength(count);
    expect(data.dismissedSuggestions).toEqual(dismissed);
  });

  it("keeps the newest 200 of an oversized list", () => {
    const data = parseAutonomyData(JSON.stringify({ gateRecords: many }));
    expect(data.gateRecords[0].decisionMs).toBe(50);
    expect(data.gateRecords.at(-1)?.decisionMs).toBe(249);
  });

  it("reads the stored value when the store is created", async () => {
    localStorage.setItem(
      AUTONOMY_STORAGE_KEY,
      JSON.stringify({ gateRecords: [rec("review", 10)], dismissedSuggestions: ["design"] }),
    );
    vi.resetModules();
    const fresh = await import("./autonomyStore");
    expect(fresh.useAutonomyStore.getState().gateRecords).toEqual([rec("review", 10)]);
    expect(fresh.useAutonomyStore.getState().dismissedSuggestions).toEqual(["design"]);
  });
});

describe("the quick-approval suggestion", () => {
  const data = (records: GateDecisionRecord[], dismissed: string[] = []) => ({
    gateRecords: records,
    dismissedSuggestions: dismissed,
  });
  it.each([
    ["three fast approvals", [rec("design", 5000), rec("design", 8000), rec("design", 12000)], [], "design", true],
    ["only two records", [rec("design", 5000), rec("design", 8000)], [], "design", false],
    [
      "one of the last three too slow",
      [rec("design", 5000), rec("design", 12001), rec("design", 1000)],
      [],
      "design",
      false,
    ],
    [
      "other stages' records do not count",
      [rec("design", 5000), rec("review", 1), rec("design", 1), rec("design", 2)],
      [],
      "design",
      true,
    ],
    [
      "a change request among the last five",
      [rec("design", 1, "changes_requested"), rec("design", 1), rec("design", 1), rec("design", 1), rec("design", 1)],
      [],
      "design",
      false,
    ],
    [
      "a change request older than the last five",
      [
        rec("design", 1, "changes_requested"),
        rec("design", 1),
        rec("design", 1),
        rec("design", 1),
        rec("design", 1),
        rec("design", 1),
      ],
      [],
      "design",
      true,
    ],
    ["a dismissed stage", [rec("design", 1), rec("design", 1), rec("design", 1)], ["design"], "design", false],
    ["release, however fast", [rec("release", 1), rec("release", 1), rec("release", 1)], [], "release", false],
  ])("%s", (_name, records, dismissed, stage, expected) => {
    expect(quickApprovalHolds(data(records, dismissed), stage)).toBe(expected);
  });
});

describe("the store", () => {
  const stored = () => JSON.parse(localStorage.getItem(AUTONOMY_STORAGE_KEY) ?? "null");

  it("writes exactly its two lists after every change, and keeps the newest 200", () => {
    const store = useAutonomyStore.getState();
    for (let i = 0; i < 203; i++) store.recordGateDecision(rec("design", i));
    store.dismissSuggestion("review");
    store.dismissSuggestion("review");
    expect(Object.keys(stored()).sort()).toEqual(["dismissedSuggestions", "gateRecords"]);
    expect(stored().gateRecords).toHaveLength(200);
    expect(stored().gateRecords[0].decisionMs).toBe(3);
    expect(stored().dismissedSuggestions).toEqual(["review"]);
    useAutonomyStore.getState().reset();
    expect(stored()).toEqual({ gateRecords: [], dismissedSuggestions: [] });
  });

  it("suggests design after three quick approvals and not after a change request", () => {
    const store = useAutonomyStore.getState();
    [5000, 8000, 12000].forEach((ms) => store.recordGateDecision(rec("design", ms)));
    expect(useAutonomyStore.getState().suggestionFor("design")).toBe(true);
    store.recordGateDecision(rec("design", 2000, "changes_requested"));
    expect(useAutonomyStore.getState().suggestionFor("design")).toBe(false);
  });
});

describe("recordGateTiming", () => {
  it("records the time since the stage began to wait, once per decision, clamped to a day", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2026-01-02T00:00:00Z"));
    recordGateTiming("t1", "design", "2026-01-01T23:59:50Z", "approved");
    recordGateTiming("t1", "design", "2026-01-01T23:59:50Z", "approved");
    recordGateTiming("t1", "design", "2026-01-01T23:59:50Z", "changes_requested");
    recordGateTiming("t1", "review", "2025-12-01T00:00:00Z", "approved");
    recordGateTiming("t1", "review", "2026-01-03T00:00:00Z", "approved");
    recordGateTiming("t1", "review", null, "approved");
    recordGateTiming("t1", "review", "not a time", "approved");
    expect(useAutonomyStore.getState().gateRecords).toEqual([
      rec("design", 10_000),
      rec("design", 10_000, "changes_requested"),
      rec("review", 86_400_000),
      rec("review", 0),
    ]);
  });
});

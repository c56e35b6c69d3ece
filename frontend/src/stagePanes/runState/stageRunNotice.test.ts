// The run-state notice over the reports the back end gives: the words, the tone and the offers.
import { describe, expect, it } from "vitest";
import { parseStageRunReport, runNotice, type StageRunReport } from "./stageRunNotice";

const base: StageRunReport = {
  sessionId: "s1",
  state: "working",
  lastTool: "mcp__korvane__korvane_update_scope",
  lastCallAt: "2026-01-01T10:00:00Z",
  startedAt: "2026-01-01T09:58:00Z",
  quietMinutes: 2,
  reason: null,
  idleLimitMinutes: 10,
  firstCallLimitMinutes: 3,
  toolsListed: false,
  retry: null,
};

describe("stage run notice", () => {
  it.each([
    [{ state: "started", lastTool: null, lastCallAt: null, quietMinutes: 0 }, false, "quiet", "Started", []],
    [{}, false, "quiet", "Working", []],
    [{ state: "waiting_for_builder", lastTool: "korvane_request_approval" }, false, "waiting", "Waiting for you", []],
    [{ state: "idle", quietMinutes: 14 }, true, "waiting", "Waiting for you", []],
    [
      { state: "no_first_call", lastTool: null, lastCallAt: null, quietMinutes: 3 },
      false,
      "warning",
      "The agent has not reached korvane",
      ["restart", "terminal"],
    ],
    [{ state: "idle", quietMinutes: 1 }, false, "warning", "No progress for 1 minute", ["restart", "terminal"]],
    [{ state: "idle", quietMinutes: 14 }, false, "warning", "No progress for 14 minutes", ["restart", "terminal"]],
    [
      { state: "failed", reason: "korvane_complete_release: gh pr create failed" },
      true,
      "error",
      "This run failed",
      ["restart", "terminal"],
    ],
  ] as const)("%j (awaiting the builder: %s) is a %s notice titled %s", (fields, awaiting, tone, title, actions) => {
    const notice = runNotice({ ...base, ...fields } as StageRunReport, awaiting);
    expect(notice?.tone).toBe(tone);
    expect(notice?.title).toBe(title);
    expect(notice?.actions).toEqual(actions);
  });

  it("names the last call without the client's prefix, and a failure by its reason", () => {
    expect(runNotice(base)?.text).toBe("Last korvane call: korvane_update_scope, 2 minutes ago.");
    expect(runNotice({ ...base, state: "failed", reason: "korvane_complete_release: no remote" })?.text).toBe(
      "korvane_complete_release: no remote",
    );
    expect(runNotice({ ...base, state: "no_first_call", quietMinutes: 3 })?.text).toContain(
      "No call to korvane in the 3 minutes since it started: it may have started without korvane's tools",
    );
    expect(
      runNotice({ ...base, state: "idle", quietMinutes: 11, reason: "korvane_update_scope: bad revision" })?.text,
    ).toContain("It failed: korvane_update_scope: bad revision.");
  });

  it("blames no missing tools once the agent has listed them: the silence is the model service's", () => {
    const notice = runNotice({ ...base, state: "no_first_call", quietMinutes: 4, toolsListed: true });
    expect(notice?.title).toBe("The agent has not called korvane");
    expect(notice?.text).toBe(
      "No call to korvane in the 4 minutes since it started, though it has korvane's tools: it may be waiting for the model service to answer. Open its terminal to see what it is doing, or restart this stage.",
    );
    expect(notice?.actions).toEqual(["restart", "terminal"]);
    expect(parseStageRunReport({ sessionId: "s", state: "no_first_call", toolsListed: true })?.toolsListed).toBe(true);
    expect(parseStageRunReport({ sessionId: "s", state: "no_first_call", toolsListed: "yes" })?.toolsListed).toBe(
      false,
    );
  });

  it("says a retried run's agent stopped and which retry runs, and a failure after the last one why", () => {
    const retry = { attempt: 1, of: 2, exitCode: 137 };
    for (const state of ["started", "working"] as const) {
      const notice = runNotice({ ...base, state, retry });
      expect(notice?.title).toBe("The agent stopped (exit 137) · retrying (1 of 2)");
      expect(notice?.actions).toEqual(["terminal"]);
    }
    expect(runNotice({ ...base, state: "started", retry: { ...retry, exitCode: null } })?.title).toBe(
      "The agent stopped · retrying (1 of 2)",
    );
    // A warning of the retried agent's own is what the builder needs to act on.
    expect(runNotice({ ...base, state: "no_first_call", retry })?.title).toBe("The agent has not reached korvane");
    const failed = runNotice({
      ...base,
      state: "failed",
      reason: "The agent stopped (exit 137) after 2 retries.",
      retry: { attempt: 2, of: 2, exitCode: 137 },
    });
    expect([failed?.title, failed?.text, failed?.actions]).toEqual([
      "This run failed",
      "The agent stopped (exit 137) after 2 retries.",
      ["restart", "terminal"],
    ]);
    expect(parseStageRunReport({ ...base, retry })?.retry).toEqual(retry);
    expect(parseStageRunReport({ ...base, retry: { attempt: 0, of: 2, exitCode: 1 } })?.retry).toBeNull();
  });

  it("says nothing for an ended run or no report", () => {
    expect(runNotice({ ...base, state: "ended" })).toBeNull();
    expect(runNotice(null)).toBeNull();
  });

  it.each([
    [null, null],
    ["null", null],
    [{ sessionId: "s1", state: "sleeping" }, null],
    [{ state: "idle" }, null],
  ])("reads %j as no report", (value, expected) => {
    expect(parseStageRunReport(value)).toBe(expected);
  });

  it("reads the back end's answer, with a count that is no number as its default", () => {
    const read = parseStageRunReport({ ...base, quietMinutes: "many", idleLimitMinutes: 5 });
    expect(read).toEqual({ ...base, quietMinutes: 0, idleLimitMinutes: 5 });
  });
});

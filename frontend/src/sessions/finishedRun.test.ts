import { describe, expect, it } from "vitest";
import { finishedRunOf, latestStageSession } from "./finishedRun";

const SESSION = { ptySessionId: "pty-2", spawnedAt: "2026-03-01T10:00:00Z" };
const exited = (fields: Record<string, unknown>) => ({
  type: "agent_exited",
  timestamp: "2026-03-01T10:05:00Z",
  session_id: "pty-2",
  exit_code: 0,
  timed_out: false,
  ...fields,
});
const task = (status: string | undefined, events: Record<string, unknown>[] = []) => ({
  stages: status === undefined ? {} : { release: { status } },
  events: events as { type: string }[],
});

describe("the end of a stage's last run, from the ledger and the task's events", () => {
  it.each([
    ["no session in the ledger", task("awaiting_approval"), null, null],
    ["a stage never started", task("not_started", [exited({ reason: "completed" })]), SESSION, null],
    ["a stage the task has not reached", task(undefined), SESSION, null],
    ["a recorded completed end", task("awaiting_approval", [exited({ reason: "completed" })]), SESSION, "completed"],
    ["a recorded stop", task("in_progress", [exited({ reason: "aborted", exit_code: 143 })]), SESSION, "aborted"],
    ["a recorded crash", task("failed", [exited({ reason: "crashed", exit_code: 1 })]), SESSION, "failed"],
    ["a recorded time-out", task("in_progress", [exited({ reason: "timedOut", timed_out: true })]), SESSION, "failed"],
    // Another session's end says nothing of this one's.
    [
      "only another session's end",
      task("in_progress", [exited({ session_id: "pty-1", reason: "completed" })]),
      SESSION,
      "aborted",
    ],
    [
      "no end recorded, but work completed since the start",
      task("awaiting_approval", [{ type: "stage_work_complete", timestamp: "2026-03-01T10:00:00Z" }]),
      SESSION,
      "completed",
    ],
    [
      "an end recorded without its word: a non-zero exit",
      task("in_progress", [exited({ exit_code: 137 })]),
      SESSION,
      "failed",
    ],
    [
      "an end recorded without its word, after an old completion",
      task("in_progress", [{ type: "phase_complete", timestamp: "2026-02-01T00:00:00Z" }, exited({ exit_code: 1 })]),
      SESSION,
      "failed",
    ],
    ["an end recorded without its word: a clean exit", task("awaiting_approval", [exited({})]), SESSION, "completed"],
  ])("%s", (_name, record, session, status) => {
    const run = finishedRunOf(record, "release", session);
    expect(run?.status ?? null).toBe(status);
    if (run) expect(run.sessionId).toBe("pty-2");
  });

  it("keeps the exit code of the recorded end", () => {
    const run = finishedRunOf(task("failed", [exited({ reason: "crashed", exit_code: 3 })]), "release", SESSION);
    expect(run).toEqual({ sessionId: "pty-2", status: "failed", exitCode: 3 });
  });
});

describe("the stage's newest session among the task's ledger rows", () => {
  it("is the last row of the stage's own kind, and none without one", () => {
    const rows = [
      { ownerKind: "stage", stage: "release", ptySessionId: "pty-1" },
      { ownerKind: "stage", stage: "review", ptySessionId: "pty-2" },
      { ownerKind: "stage", stage: "release", ptySessionId: "pty-3" },
      { ownerKind: "utility", stage: "release", ptySessionId: "pty-4" },
      null,
    ];
    expect(latestStageSession(rows, "release")?.ptySessionId).toBe("pty-3");
    expect(latestStageSession(rows, "design")).toBeNull();
    expect(latestStageSession("not a list", "release")).toBeNull();
  });
});

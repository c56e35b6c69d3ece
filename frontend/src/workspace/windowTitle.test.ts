// The window title from the running stage agents.
import { describe, expect, it } from "vitest";
import type { StageExecution } from "../stores/stageRunStore";
import type { TaskSummary } from "../tasks/types";
import { windowTitle } from "./windowTitle";

const run = (taskId: string, stage: string, status: StageExecution["status"] = "running"): StageExecution => ({
  taskId,
  stage,
  status,
  progress: 0,
  startedAt: "2026-01-01T00:00:00Z",
});

const task = (id: string, phase?: number, totalPhases?: number) =>
  ({ id, title: id, stage: "implementation", phase, totalPhases }) as unknown as TaskSummary;

describe("the window title", () => {
  it.each([
    ["no stage runs", {}, "korvane>"],
    [
      "only finished or retrying runs",
      { a: run("a", "scope", "completed"), b: run("b", "design", "retrying") },
      "korvane>",
    ],
    ["one scope agent", { a: run("a", "scope") }, "korvane> — Scoping"],
    [
      "one architecture agent among finished ones",
      { a: run("a", "architecture"), b: run("b", "review", "failed") },
      "korvane> — Architecting",
    ],
    ["implementation of phase index 2 of 4", { p: run("p", "implementation") }, "korvane> — Implementing Phase 3 of 4"],
    [
      "implementation past its last phase",
      { last: run("last", "implementation") },
      "korvane> — Implementing Phase 4 of 4",
    ],
    ["implementation without phases", { none: run("none", "implementation") }, "korvane> — Implementing"],
    ["two agents", { a: run("a", "scope"), b: run("b", "release") }, "korvane> — 2 agents running"],
  ])("%s", (_case, stages: Record<string, StageExecution>, expected) => {
    const tasks = { p: task("p", 2, 4), last: task("last", 4, 4), none: task("none", 0, 0) };
    expect(windowTitle(stages, tasks)).toBe(expected);
  });
});

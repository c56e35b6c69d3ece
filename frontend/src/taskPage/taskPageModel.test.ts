// The task page's pure rules: stage words, tab names, lineage, amendments, phase rows and the card's action.
import { describe, expect, it } from "vitest";
import { nextAction } from "../tasks/nextAction";
import type { TaskRecord, TaskSummary } from "../tasks/types";
import { amendments, amendmentsTitle } from "./amendments";
import { lineage } from "./followUps";
import { shownStage, stageTabName, STOPPED_LABELS, stoppedTitle, WHAT_HAPPENS } from "./stageTable";
import { cardInput, phaseRows } from "./statusCardModel";

const summary = (id: string, fields: Partial<TaskSummary> = {}): TaskSummary => ({
  id,
  title: `Task ${id}`,
  stage: "scope",
  status: "active",
  type: "task",
  ...fields,
});
const byId = (...tasks: TaskSummary[]) => Object.fromEntries(tasks.map((task) => [task.id, task]));
const record = (fields: Partial<TaskRecord>): TaskRecord => ({
  id: "t1",
  title: "T",
  status: "active",
  stage: "scope",
  ...fields,
});

describe("stage table", () => {
  it.each([
    ["scope", "Scoping stopped"],
    ["design", "Designing stopped"],
    ["architecture", "Planning stopped"],
    ["implementation", "Implementing stopped"],
    ["review", "Reviewing stopped"],
    ["release", "Releasing stopped"],
    ["deploy", "Deploy stopped"],
  ])("the session-ended title of %s is %j", (stage, title) => {
    expect(stoppedTitle(stage)).toBe(title);
  });

  it("explains every stage but implementation before it starts", () => {
    expect(Object.keys(WHAT_HAPPENS).sort()).toEqual(["architecture", "design", "release", "review", "scope"]);
    expect(WHAT_HAPPENS.architecture?.heading).toBe("What happens during architecture");
    expect(Object.keys(STOPPED_LABELS)).toHaveLength(6);
  });

  it.each([
    ["Scope", "done", true, false, "Scope, completed — view"],
    ["Design", "active", true, false, "Design, active — view"],
    ["Review", "pending", false, false, "Review, pending"],
    ["Design", "active", true, true, "Design, reverted — view"],
  ] as const)("names the tab %s in state %s", (label, state, clickable, archived, name) => {
    expect(stageTabName(label, state, clickable, archived)).toBe(name);
  });

  it.each([
    ["design", undefined, { stage: "design", readOnly: false }],
    ["design", "scope", { stage: "scope", readOnly: true }],
    ["design", "design", { stage: "design", readOnly: false }],
  ])("task at %s viewing %s shows %j", (current, viewing, shown) => {
    expect(shownStage(current, viewing)).toEqual(shown);
  });
});

describe("follow-up links", () => {
  it("shows at most three follow-ups, latest first, and counts the rest", () => {
    const children = Array.from({ length: 7 }, (_, i) =>
      summary(`c${i}`, { followsFrom: "p", createdAt: `2026-01-0${i + 1}T00:00:00Z` }),
    );
    const links = lineage("p", null, null, byId(summary("p"), ...children));
    expect(links).toMatchObject({ kind: "follow-ups", more: 4 });
    expect(links.kind === "follow-ups" && links.shown.map((task) => task.id)).toEqual(["c6", "c5", "c4"]);
  });

  it.each([
    ["a parent in the store", "p", null, { kind: "parent", id: "p", title: "Task p" }],
    ["a deleted parent", "gone", null, { kind: "parent-deleted", id: "gone" }],
    ["named follow-ups the store knows", null, ["c1", "missing"], { kind: "follow-ups", more: 0 }],
    ["a single named follow-up", null, "c1", { kind: "follow-ups", more: 0 }],
    ["nothing", null, null, { kind: "none" }],
  ])("%s", (_case, followsFrom, followedUpBy, expected) => {
    expect(lineage("t", followsFrom, followedUpBy, byId(summary("p"), summary("c1"), summary("t")))).toMatchObject(
      expected,
    );
  });
});

describe("mid-flight amendments", () => {
  it("lists the amendments with a timestamp and words each actor", () => {
    const rows = amendments([
      {
        type: "scope_amended_mid_stage",
        timestamp: "10:00",
        revision: 2,
        change_summary: "Dropped export",
        stage_at_amendment: "implementation",
        actor: { kind: "agent", agentType: "review", sessionId: "s" },
      },
      { type: "scope_amended_mid_stage", timestamp: "10:05", change_summary: "", actor: { kind: "builder" } },
      {
        type: "scope_amended_mid_stage",
        timestamp: "10:06",
        change_summary: "x",
        actor: { kind: "agent", agentType: " " },
      },
      { type: "scope_amended_mid_stage", change_summary: "no time" },
      { type: "stage_content_updated", timestamp: "10:07" },
    ]);
    expect(rows).toEqual([
      {
        timestamp: "10:00",
        revision: 2,
        actor: "the review agent",
        summary: "Dropped export",
        during: "implementation",
      },
      { timestamp: "10:05", revision: 0, actor: "you", summary: "(no change summary)", during: null },
      { timestamp: "10:06", revision: 0, actor: "an agent", summary: "x", during: null },
    ]);
  });

  it.each([
    [1, "1 mid-flight scope amendment"],
    [3, "3 mid-flight scope amendments"],
  ])("titles %i amendments", (count, title) => expect(amendmentsTitle(count)).toBe(title));
});

describe("the status card", () => {
  const phases = [1, 2, 3, 4].map((number) => ({ number, title: `Step ${number}` }));

  it.each([
    [2, null, ["completed", "completed", "current", "pending"]],
    [2, "changes_requested", ["completed", "completed", "changes", "pending"]],
    [4, "awaiting_approval", ["completed", "completed", "completed", "completed"]],
    [0, null, ["current", "pending", "pending", "pending"]],
  ])("phase %i with status %s gives rows %j", (phase, status, states) => {
    expect(phaseRows(phases, phase, 4, status).map((row) => row.status)).toEqual(states);
  });

  it("labels the phase states", () => {
    expect(phaseRows(phases, 2, 4, "changes_requested").map((row) => row.label)).toEqual([
      "Completed",
      "Completed",
      "Changes requested",
      "Pending",
    ]);
  });

  const implementation = (phase: number) =>
    record({
      stage: "implementation",
      phase,
      totalPhases: 4,
      stages: { implementation: { status: "awaiting_approval" } },
    });

  it.each([
    [
      "mid-way through the phases",
      implementation(2),
      false,
      { current: 3, total: 4 },
      "Approve Phase 3",
      "Phase 3 is complete — approve to continue.",
    ],
    ["after the last phase", implementation(4), false, { current: 4, total: 4 }, "Advance to Review", undefined],
    [
      "the last workflow stage",
      record({ stage: "release", stages: { release: { status: "awaiting_approval" } } }),
      false,
      null,
      "Approve & Complete",
      undefined,
    ],
    ["a viewed stage", implementation(2), true, { current: 3, total: 4 }, "", "Viewing the Implementation stage."],
  ])("awaiting approval %s", (_case, task, readOnly, counter, label, description) => {
    const model = nextAction(cardInput(task, task.stage, { hasPriorRun: false, readOnly }));
    expect(model.phase).toEqual(counter);
    expect(model.action.label).toBe(label);
    expect(model.action.kind === "none").toBe(readOnly);
    if (description) expect(model.description).toBe(description);
  });

  it("reads a cancelled task as terminal and the workflow's order for the next stage", () => {
    const task = record({
      status: "cancelled",
      workflow: { stages: ["scope", "implementation", "review", "release"] },
    });
    const model = nextAction(cardInput(task, "scope", { hasPriorRun: false, readOnly: false }));
    expect(model.action.kind).toBe("none");
    expect(model.pipeline.map((p) => p.stage)).toEqual(["scope", "implementation", "review", "release"]);
    expect(model.nextStage).toBe("implementation");
  });
});

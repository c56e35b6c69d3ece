// The card's reading of an implementation stage around its last phase, and of a plan without phases.
import { describe, expect, it } from "vitest";
import type { TaskRecord } from "../tasks/types";
import { cardModel } from "./statusCardModel";

const implementation = (fields: Partial<TaskRecord>, status: string | null): TaskRecord => ({
  id: "t1",
  title: "Greet",
  status: "active",
  stage: "implementation",
  workflow: { stages: ["scope", "implementation", "review", "release"] },
  stages: status ? { implementation: { status } } : {},
  ...fields,
});

describe("the card around the last phase", () => {
  it.each<
    [
      string,
      Partial<TaskRecord>,
      string | null,
      { waitingOn: string; counter: string | null; label: string; description: string; complete: boolean },
      boolean?,
    ]
  >([
    [
      "approval asked on the last of three phases",
      { phase: 2, totalPhases: 3 },
      "awaiting_approval",
      {
        waitingOn: "awaiting_approval",
        counter: "3 of 3",
        label: "Approve Phase 3",
        description: "Phase 3 is complete — approve to continue.",
        complete: false,
      },
    ],
    [
      "the last phase approved: the stage awaits",
      { phase: 3, totalPhases: 3 },
      "awaiting_approval",
      {
        waitingOn: "awaiting_approval",
        counter: "3 of 3",
        label: "Advance to Review",
        description: "All 3 phases are complete — approve to advance to Review.",
        complete: true,
      },
    ],
    [
      "changes asked on the last phase",
      { phase: 2, totalPhases: 3 },
      "changes_requested",
      {
        waitingOn: "changes_requested",
        counter: "3 of 3",
        label: "Continue Phase 3",
        description: "Feedback was left on Phase 3. Resume to address the reviewer's notes.",
        complete: false,
      },
    ],
    [
      "changes asked on the stage after every phase",
      { phase: 3, totalPhases: 3 },
      "changes_requested",
      {
        waitingOn: "changes_requested",
        counter: "3 of 3",
        label: "Resume Implementation",
        description: "Changes were requested on Implementation. Resume to address the feedback.",
        complete: true,
      },
    ],
    [
      "a one-phase plan after its approval",
      { phase: 1, totalPhases: 1 },
      "awaiting_approval",
      {
        waitingOn: "awaiting_approval",
        counter: "1 of 1",
        label: "Advance to Review",
        description: "The phase is complete — approve to advance to Review.",
        complete: true,
      },
    ],
    [
      "no phases, agent running",
      { phase: 0, totalPhases: 0 },
      "in_progress",
      {
        waitingOn: "agent_running",
        counter: null,
        label: "",
        description: "Implementing — the agent is working in the terminal.",
        complete: true,
      },
      true,
    ],
    [
      "no phases, review asked",
      { phase: 0, totalPhases: 0 },
      "awaiting_approval",
      {
        waitingOn: "awaiting_approval",
        counter: null,
        label: "Advance to Review",
        description: "Implementation is complete — approve to advance to Review.",
        complete: true,
      },
    ],
    [
      "no phase count at all, review asked",
      { phase: 0 },
      "awaiting_approval",
      {
        waitingOn: "awaiting_approval",
        counter: null,
        label: "Advance to Review",
        description: "Implementation is complete — approve to advance to Review.",
        complete: true,
      },
    ],
    [
      "no phases, changes asked",
      { totalPhases: 0 },
      "changes_requested",
      {
        waitingOn: "changes_requested",
        counter: null,
        label: "Resume Implementation",
        description: "Changes were requested on Implementation. Resume to address the feedback.",
        complete: true,
      },
    ],
    [
      "no phases, not started",
      { totalPhases: 0 },
      "in_progress",
      {
        waitingOn: "not_started",
        counter: null,
        label: "Start Implementation",
        description: "Implementation has not started yet.",
        complete: true,
      },
    ],
  ])("%s", (_, fields, status, expected, agentRunning = false) => {
    const model = cardModel(implementation(fields, status), "implementation", {
      hasPriorRun: false,
      readOnly: false,
      agentRunning,
    });
    expect({
      waitingOn: model.waitingOn,
      counter: model.phase ? `${model.phase.current} of ${model.phase.total}` : null,
      label: model.action.label,
      description: model.description,
      complete: model.stageComplete,
    }).toEqual(expected);
    expect(`${model.description} ${model.action.label}`).not.toMatch(/of 0|Phase [4-9]/);
  });

  it("offers nothing to start while the stage's agent runs, but still asks for a pending approval", () => {
    const running = (status: string) =>
      cardModel({ ...implementation({}, status), stage: "scope", stages: { scope: { status } } }, "scope", {
        hasPriorRun: false,
        readOnly: false,
        agentRunning: true,
      });
    expect([
      running("in_progress").waitingOn,
      running("in_progress").action.kind,
      running("in_progress").pill.label,
    ]).toEqual(["agent_running", "none", "Agent running"]);
    expect(running("changes_requested").action.kind).toBe("none");
    expect(running("awaiting_approval").action.label).toBe("Advance to Implementation");
  });
});

describe("a stage whose agent went away with korvane", () => {
  const started = (stage: string, sessionId = "s1") => ({
    type: "stage_agent_started",
    timestamp: "2026-01-01T00:00:01Z",
    session_id: sessionId,
    stage,
    mode: "initial",
  });
  const exited = {
    type: "agent_exited",
    timestamp: "2026-01-01T00:00:02Z",
    session_id: "s1",
    exit_code: 0,
    timed_out: false,
  };
  it.each<
    [string, Partial<TaskRecord>, string, boolean, { waitingOn: string; pill: string; kind: string; label: string }]
  >([
    [
      "started and never ended",
      { events: [started("implementation")] },
      "in_progress",
      false,
      { waitingOn: "interrupted", pill: "Interrupted", kind: "resume", label: "Resume Implementation" },
    ],
    [
      "interrupted inside a planned phase",
      { events: [started("implementation")], phase: 1, totalPhases: 3 },
      "in_progress",
      false,
      { waitingOn: "interrupted", pill: "Interrupted", kind: "continue", label: "Continue Phase 2" },
    ],
    [
      "its end recorded",
      { events: [started("implementation"), exited] },
      "in_progress",
      false,
      { waitingOn: "not_started", pill: "Ready to start", kind: "start", label: "Start Implementation" },
    ],
    [
      "a live session runs it again",
      { events: [started("implementation")] },
      "in_progress",
      true,
      { waitingOn: "agent_running", pill: "Agent running", kind: "none", label: "" },
    ],
    [
      "only an earlier stage's agent started",
      { events: [started("scope")] },
      "in_progress",
      false,
      { waitingOn: "not_started", pill: "Ready to start", kind: "start", label: "Start Implementation" },
    ],
    [
      "the agent asked for approval before",
      { events: [started("implementation")] },
      "awaiting_approval",
      false,
      { waitingOn: "awaiting_approval", pill: "Your approval is needed", kind: "advance", label: "Advance to Review" },
    ],
  ])("%s", (_, fields, status, agentRunning, expected) => {
    const model = cardModel(implementation({ totalPhases: 0, ...fields }, status), "implementation", {
      hasPriorRun: false,
      readOnly: false,
      agentRunning,
    });
    expect({
      waitingOn: model.waitingOn,
      pill: model.pill.label,
      kind: model.action.kind,
      label: model.action.label,
    }).toEqual(expected);
  });
});

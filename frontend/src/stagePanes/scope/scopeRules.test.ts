// The scope pane's rules over tasks and scope documents, without rendering.
import { describe, expect, it } from "vitest";
import { parseSections } from "../../documents/sections";
import { issueBadgeText, readLinkedIssues, systemShortLabel } from "./linkedIssues";
import { answerTag, lockedAnswer, type ScopeQuestion } from "./questions";
import { NOTHING_STAGED, pendingText, reclassificationPayload, stagedCount, toggleStaged } from "./reclassification";
import {
  acceptanceCriteria,
  hasTechnicalDetail,
  outcomeItems,
  phaseCards,
  requirements,
  riskFlags,
  verificationChecks,
} from "./scopeDocument";
import {
  approvedNextStage,
  classificationFromEvent,
  classificationFromTask,
  hasScopeOutput,
  isScopeSubmitted,
  nextStageChoices,
  scopePaneState,
  storyBrief,
  templateLabel,
  type PaneStateInput,
} from "./scopeRules";

const INITIAL = "## What We're Building\nA greeting.\n\n## Expected Outcome\n- greets\n";
const FULL = `${INITIAL}\n## Requirements\n- R1: greets by name\n`;

describe("pane state", () => {
  const base: PaneStateInput = {
    currentStageStatus: null,
    scopeStatus: null,
    liveContent: "",
    running: false,
    liveRevision: 0,
  };
  it.each<[string, Partial<PaneStateInput>, string]>([
    [
      "awaiting approval with requirements",
      { currentStageStatus: "awaiting_approval", liveContent: FULL, running: true },
      "awaiting_full",
    ],
    [
      "awaiting approval with implementation phases in any case",
      { currentStageStatus: "awaiting_approval", liveContent: "## IMPLEMENTATION PHASES\n" },
      "awaiting_full",
    ],
    [
      "awaiting approval of an intent check",
      { currentStageStatus: "awaiting_approval", liveContent: INITIAL },
      "awaiting_initial",
    ],
    [
      'a "Requirements" heading only as a subsection',
      { currentStageStatus: "awaiting_approval", liveContent: "## Scope\n### Requirements\n" },
      "awaiting_initial",
    ],
    ["scope approved", { scopeStatus: "approved", running: true }, "approved"],
    ["an agent at work", { running: true, liveRevision: 3 }, "running"],
    ["a draft and no agent", { liveRevision: 1 }, "resume_only"],
    ["nothing yet", {}, "cold"],
  ])("%s", (_case, input, state) => {
    expect(scopePaneState({ ...base, ...input })).toBe(state);
  });
});

describe("derived flags", () => {
  it.each([
    [0, "", false],
    [1, "", true],
    [0, "## Story Brief\nGreet people", false],
    [0, "## Out of Scope\n- nothing", true],
    [0, "## Scope Summary\n", true],
    [0, "## out of scope\n", false],
  ])("scope output at revision %d with body %j: %s", (revision, body, expected) => {
    expect(hasScopeOutput(revision, body)).toBe(expected);
  });

  it.each([
    ["the scope stage approved", { stages: { scope: { status: "approved" } }, events: [] }, true],
    [
      "the second pass started",
      { events: [{ type: "stage_agent_started", stage: "scope", mode: "approve_initial" }] },
      true,
    ],
    ["only a first pass", { events: [{ type: "stage_agent_started", stage: "scope", mode: "start" }] }, false],
    [
      "another stage's approve_initial",
      { events: [{ type: "stage_agent_started", stage: "design", mode: "approve_initial" }] },
      false,
    ],
  ])("submitted when %s", (_case, task, expected) => {
    expect(isScopeSubmitted(task)).toBe(expected);
  });
});

describe("workflow classification and the next stage", () => {
  it("takes the task's workflow with the first stage after scope as the suggestion", () => {
    const workflow = classificationFromTask({
      tier: "standard",
      template: "backend-feature",
      stages: ["scope", "implementation", "review", "release"],
    });
    expect(workflow).toMatchObject({ isClassified: true, suggestedNextStage: "implementation", fromEvent: false });
    expect(approvedNextStage(workflow)).toBe("implementation");
  });

  it.each([
    ["no workflow", null, "design"],
    ["a workflow without a tier", { stages: ["scope", "architecture"] }, "architecture"],
  ])("with %s the approval goes to %s", (_case, workflow, stage) => {
    const classification = classificationFromTask(workflow);
    expect(classification?.isClassified ?? false).toBe(false);
    expect(approvedNextStage(classification)).toBe(stage);
  });

  it("takes the event's own suggestion over the stage list", () => {
    const workflow = classificationFromEvent({
      taskId: "t1",
      tier: "complex",
      template: "ui_feature",
      stages: ["scope", "design", "architecture", "implementation"],
      suggestedNextStage: "architecture",
    });
    expect(workflow).toMatchObject({ suggestedNextStage: "architecture", fromEvent: true });
    // Review and release are never offered here, nor the suggested stage twice; workflow order rules.
    expect(nextStageChoices(workflow)).toEqual({ main: "architecture", others: ["design", "implementation"] });
  });

  it("offers no choice before the workflow is classified", () => {
    expect(nextStageChoices(classificationFromTask({ stages: [] }))).toEqual({ main: null, others: [] });
  });

  it.each([
    ["backend-feature", "Backend Feature"],
    ["ui_feature-small", "Ui Feature Small"],
    ["bugfix", "Bugfix"],
  ])("shows the template %s as %s", (template, label) => {
    expect(templateLabel(template)).toBe(label);
  });
});

describe("story brief", () => {
  const body = "## Story Brief\nGreet people.\n### Not wanted\nA window.\n\n## What We're Building\nA greeting.";
  it.each([
    ["the pane's own brief first", "Mine", body, "", "Mine"],
    ["the body's brief with its subsections", null, body, "", "Greet people.\n\n### Not wanted\n\nA window."],
    ["the live content's when the body has none", "  ", "", "## Story Brief\nLive brief", "Live brief"],
    ["nothing when every brief is blank", null, "## Story Brief\n\n", "", null],
  ])("%s", (_case, own, taskBody, live, expected) => {
    expect(storyBrief(own, taskBody, live)).toBe(expected);
  });
});

describe("reclassification staging", () => {
  const expected = outcomeItems("- greets\n* greets\n-   \n- waves");
  const outOfScope = outcomeItems("- translations");

  it("keys equal texts at different positions apart and sends the texts of each list", () => {
    expect(expected.map((item) => item.text)).toEqual(["greets", "greets", "waves"]);
    let staged = toggleStaged(NOTHING_STAGED, "out", expected[1].key);
    staged = toggleStaged(staged, "in", outOfScope[0].key);
    expect(stagedCount(staged)).toBe(2);
    expect(reclassificationPayload(staged, expected, outOfScope)).toEqual({
      movedIn: ["translations"],
      movedOut: ["greets"],
    });
    const undone = toggleStaged(staged, "out", expected[1].key);
    expect(reclassificationPayload(undone, expected, outOfScope)).toEqual({ movedIn: ["translations"], movedOut: [] });
    expect(stagedCount(NOTHING_STAGED)).toBe(0);
  });

  it.each([
    [1, "1 pending change"],
    [2, "2 pending changes"],
  ])("counts %d as %s", (count, text) => {
    expect(pendingText(count)).toBe(text);
  });
});

describe("question tags", () => {
  const question = (fields: Partial<ScopeQuestion>): ScopeQuestion => ({
    id: "q1",
    question: "Why?",
    suggestedAnswer: null,
    answer: null,
    status: "open",
    ...fields,
  });
  it.each<[string, Partial<ScopeQuestion>, string, string | null]>([
    [
      "an answer equal to the suggestion apart from blanks",
      { status: "answered", answer: "  Yes ", suggestedAnswer: "Yes" },
      "Answered — you agreed with the suggestion",
      "  Yes ",
    ],
    [
      "an own answer",
      { status: "answered", answer: "No", suggestedAnswer: "Yes" },
      "Answered — you wrote your own answer",
      "No",
    ],
    [
      "an answer with no suggestion",
      { status: "answered", answer: "No" },
      "Answered — you wrote your own answer",
      "No",
    ],
    ["no answer and a suggestion", { suggestedAnswer: "Yes" }, "Answered — the assistant's suggestion was used", "Yes"],
    [
      "an answered status with a blank answer",
      { status: "answered", answer: " ", suggestedAnswer: "Yes" },
      "Answered — the assistant's suggestion was used",
      "Yes",
    ],
    ["nothing at all", { suggestedAnswer: "  " }, "Left unanswered", null],
  ])("%s", (_case, fields, tag, shown) => {
    expect(answerTag(question(fields))).toBe(tag);
    expect(lockedAnswer(question(fields))).toBe(shown);
  });
});

describe("scope document parts", () => {
  const doc = parseSections(
    [
      "## Phase Outcomes",
      "- **Phase 1: Text** — the words exist",
      "## Requirements",
      "- R1: one",
      "### Output",
      "- R2: two",
      "## Acceptance Criteria",
      "- [x] done",
      "- [X] also done",
      "- [ ] open",
      "- plain bullet",
      "## Implementation Phases",
      "### Phase 1: Text",
      "**Scope:** write the words",
      "**Files:** src/a.txt",
      "**Verification:**",
      "- words exist",
      "- [ ] words are right",
      "**Estimated effort:** Small",
      "### Phase 2: Polish",
      "**Scope:** tidy up",
      "## Risks and Edge Cases",
      "- **Missing input**: the name is absent",
      "- **Note**: nothing bad",
      "- plain risk",
      "- **Blocker**: no network",
    ].join("\n"),
  );

  it("reads criteria, requirements, phases and their checks", () => {
    expect(acceptanceCriteria(doc)).toEqual([
      { checked: true, text: "done" },
      { checked: true, text: "also done" },
      { checked: false, text: "open" },
    ]);
    expect(requirements(doc)).toEqual({ markdown: "- R1: one\n\n### Output\n\n- R2: two", count: 2 });
    const phases = phaseCards(doc);
    expect(phases.map((phase) => [phase.number, phase.title, phase.description, phase.files, phase.effort])).toEqual([
      [1, "Text", "the words exist", "src/a.txt", "Small"],
      [2, "Polish", "tidy up", null, null],
    ]);
    expect(hasTechnicalDetail(phases)).toBe(true);
    expect(hasTechnicalDetail(phases.slice(1))).toBe(false);
    expect(verificationChecks(phases)).toEqual([
      { phase: 1, text: "words exist" },
      { phase: 1, text: "words are right" },
    ]);
  });

  it("flags labelled risks as warnings by their label, and other bullets as clear", () => {
    expect(riskFlags(doc)).toEqual([
      { text: "Missing input: the name is absent", warning: true },
      { text: "Note: nothing bad", warning: false },
      { text: "plain risk", warning: false },
      { text: "Blocker: no network", warning: true },
    ]);
    expect(riskFlags(parseSections("## Context\n- nothing"))).toEqual([]);
  });
});

describe("linked-issue labels", () => {
  it.each([
    ["linear", "LIN"],
    ["github-issues", "GH"],
    ["jira", "JIRA"],
    ["gitlab-issues", "GL"],
    ["sentry", "SNT"],
    ["asana", "ASAN"],
    ["yt", "YT"],
  ])("%s is shown as %s", (system, label) => {
    expect(systemShortLabel(system)).toBe(label);
  });

  it("adds the title only when it is not blank, and drops malformed entries", () => {
    const issues = readLinkedIssues([
      { system: "linear", id: "KOR-1", title: "Fix it", url: "https://linear.app/x" },
      { system: "jira", id: "J-2", title: "  " },
      { id: "no-system" },
      null,
    ]);
    expect(issues.map(issueBadgeText)).toEqual(["LIN KOR-1 — Fix it", "JIRA J-2"]);
    expect(issues.map((issue) => issue.url)).toEqual(["https://linear.app/x", null]);
  });
});

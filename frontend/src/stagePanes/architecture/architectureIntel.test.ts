// Reading the architect's intel and the stage's standing from it: passes, gate, the second pass
// under way, the answers and what each decision came to; and the drafts kept across restarts.
import { afterEach, describe, expect, it } from "vitest";
import { useTaskViewStore } from "../../stores/taskViewStore";
import {
  decisionsMade,
  gateState,
  isAnswerGiven,
  isDrafting,
  readIntel,
  stagePass,
  typedAnswer,
  type Decision,
  type GateInput,
} from "./architectureIntel";
import {
  clearDrafts,
  draftsKey,
  indexKey,
  readCarouselIndex,
  readDrafts,
  restoreDrafts,
  writeDrafts,
} from "./decisionDrafts";

describe("readIntel", () => {
  it.each([
    ["no object", null],
    ["a list", [{ pass: "full" }]],
    ["an unknown pass", { pass: "draft", decisions: [] }],
    ["a missing pass", { decisions: [] }],
  ])("counts %s as no intel", (_name, raw) => {
    expect(readIntel(raw)).toBeNull();
  });

  it("gives decisions without an id their position, keeps what they have and drops malformed answers", () => {
    const intel = readIntel({
      pass: "decisions",
      decisions: [
        {
          what: "Where drafts live",
          options: [
            { label: "Project", recommended: true },
            { label: "Settings", detail: "Private" },
          ],
        },
        { id: "  ", what: "Sync", why: "Teams", options: [] },
        { id: "D3", what: "Names" },
      ],
      answers: {
        "decision-0": { kind: "option", optionIndex: 1 },
        "decision-1": { kind: "freeform", text: "later" },
        bad: { kind: "option" },
        worse: "x",
      },
    });
    expect(intel).toEqual({
      pass: "decisions",
      decisions: [
        {
          id: "decision-0",
          what: "Where drafts live",
          why: "",
          options: [
            { label: "Project", recommended: true },
            { label: "Settings", detail: "Private" },
          ],
        },
        { id: "decision-1", what: "Sync", why: "Teams", options: [] },
        { id: "D3", what: "Names", why: "", options: [] },
      ],
      answers: { "decision-0": { kind: "option", optionIndex: 1 }, "decision-1": { kind: "freeform", text: "later" } },
    });
  });

  it("reads the full pass, counting a tile's items when it carries no count", () => {
    const intel = readIntel({
      pass: "full",
      summary: "### Summary",
      diagram: null,
      scorecard: [
        { category: "files", label: "new files", items: [{ name: "a.ts", note: "store" }, { name: "b.ts" }] },
        { category: "changes", label: "changes", count: 0, items: [] },
      ],
      phases: [{ number: 1, title: "Store", files: ["a.ts", 3], verification: ["npm test"], effort: "Small" }],
    });
    expect(intel).toEqual({
      pass: "full",
      summary: "### Summary",
      diagram: "",
      scorecard: [
        { category: "files", label: "new files", count: 2, items: [{ name: "a.ts", note: "store" }, { name: "b.ts" }] },
        { category: "changes", label: "changes", count: 0, items: [] },
      ],
      phases: [{ number: 1, title: "Store", files: ["a.ts"], verification: ["npm test"], effort: "Small" }],
    });
  });
});

describe("the stage's pass and gate", () => {
  it.each([
    [
      "the intel's pass over the content",
      { pass: "decisions" as const, decisions: [], answers: null },
      "## Implementation Phases",
      "decisions",
    ],
    ["no intel and no content", null, "  \n", null],
    ["content naming the phases", null, "### Implementation Phases\n### Phase 1", "full"],
    ["any other content", null, "### Architecture Summary", "decisions"],
  ])("takes %s", (_name, intel, content, pass) => {
    expect(stagePass(intel, content)).toBe(pass);
  });

  const base: GateInput = {
    stageStatus: "in_progress",
    pass: "decisions",
    agentRunning: false,
    contentRevision: 0,
    controllerPending: true,
  };
  it.each<[string, Partial<GateInput>, string]>([
    [
      "awaiting approval of the full pass",
      { stageStatus: "awaiting_approval", pass: "full", agentRunning: true },
      "awaiting_full",
    ],
    ["awaiting approval of the decisions", { stageStatus: "awaiting_approval" }, "awaiting_decisions"],
    ["awaiting approval with no pass known", { stageStatus: "awaiting_approval", pass: null }, "awaiting_decisions"],
    ["approved", { stageStatus: "approved", agentRunning: true }, "approved"],
    ["a running agent", { agentRunning: true, contentRevision: 3 }, "running"],
    ["content written before", { contentRevision: 1 }, "resume_only"],
    ["a run that has ended", { controllerPending: false }, "resume_only"],
    ["nothing yet", {}, "cold"],
  ])("is %s", (_name, input, gate) => {
    expect(gateState({ ...base, ...input })).toBe(gate);
  });
});

describe("isDrafting", () => {
  const decisions = { pass: "decisions" as const, decisions: [], answers: null };
  const started = (mode: string, stage = "architecture") => ({ type: "stage_agent_started", stage, mode });
  it.each([
    ["the second pass started", [started("start"), started("approve_initial")], decisions, true],
    ["an autonomous start", [started("autonomous")], decisions, true],
    [
      "a resume after the second pass started, passed over",
      [started("approve_initial"), started("continue")],
      decisions,
      true,
    ],
    ["a fresh first pass after it", [started("approve_initial"), started("start")], decisions, false],
    ["another stage's start", [started("approve_initial", "design")], decisions, false],
    [
      "the full plan delivered",
      [started("approve_initial")],
      { pass: "full" as const, summary: "", diagram: "", scorecard: [], phases: [] },
      false,
    ],
    ["no intel", [started("approve_initial")], null, false],
  ])("is decided by %s", (_name, events, intel, drafting) => {
    expect(isDrafting(events, intel)).toBe(drafting);
  });
});

describe("answers", () => {
  it.each([
    ["an option", { kind: "option" as const, optionIndex: 0 }, true],
    ["words", { kind: "freeform" as const, text: " yes " }, true],
    ["blanks", { kind: "freeform" as const, text: " \n " }, false],
    ["nothing", undefined, false],
  ])("count %s as given or not", (_name, answer, given) => {
    expect(isAnswerGiven(answer)).toBe(given);
  });

  it("keeps typed text as typed and removes the answer for blanks", () => {
    expect(typedAnswer("  my way ")).toEqual({ kind: "freeform", text: "  my way " });
    expect(typedAnswer("   ")).toBeNull();
  });

  it("tells what each decision came to, falling back to the recommended or first option", () => {
    const decisions: Decision[] = [
      { id: "a", what: "Words", why: "", options: [{ label: "One" }] },
      { id: "b", what: "Chosen", why: "", options: [{ label: "One" }, { label: "Two" }] },
      { id: "c", what: "Recommended", why: "", options: [{ label: "One" }, { label: "Two", recommended: true }] },
      { id: "d", what: "First", why: "", options: [{ label: "One" }, { label: "Two" }] },
      { id: "e", what: "Gone option", why: "", options: [{ label: "Only", recommended: true }] },
      { id: "f", what: "No options", why: "", options: [] },
    ];
    const made = decisionsMade(decisions, {
      a: { kind: "freeform", text: "  in my words  " },
      b: { kind: "option", optionIndex: 1 },
      e: { kind: "option", optionIndex: 4 },
    });
    expect(made.map(({ answer, recommended }) => [answer, recommended])).toEqual([
      ["in my words", false],
      ["Two", false],
      ["Two", true],
      ["One", true],
      ["Only", true],
      ["", false],
    ]);
  });
});

describe("decision drafts", () => {
  afterEach(() => {
    localStorage.clear();
    useTaskViewStore.setState({ paneValues: {} });
  });

  it("writes answers to the store and storage, and removes the storage entry when they become empty", () => {
    writeDrafts("t1", { D1: { kind: "option", optionIndex: 0 } });
    expect(JSON.parse(localStorage.getItem(draftsKey("t1"))!)).toEqual({ D1: { kind: "option", optionIndex: 0 } });
    writeDrafts("t1", {});
    expect(localStorage.getItem(draftsKey("t1"))).toBeNull();
    expect(readDrafts("t1")).toEqual({});
  });

  it("restores stored answers only into an empty store entry, and ignores unreadable ones", () => {
    localStorage.setItem(draftsKey("t1"), JSON.stringify({ D1: { kind: "freeform", text: "kept" } }));
    restoreDrafts("t1");
    expect(readDrafts("t1")).toEqual({ D1: { kind: "freeform", text: "kept" } });
    useTaskViewStore
      .getState()
      .setPaneValue("architectureDecisionDrafts", "t1", { D2: { kind: "option", optionIndex: 1 } });
    restoreDrafts("t1");
    expect(readDrafts("t1")).toEqual({ D2: { kind: "option", optionIndex: 1 } });
    localStorage.setItem(draftsKey("t2"), "{not json");
    restoreDrafts("t2");
    expect(readDrafts("t2")).toEqual({});
  });

  it("clears the store entry and both storage keys", () => {
    writeDrafts("t1", { D1: { kind: "option", optionIndex: 0 } });
    localStorage.setItem(indexKey("t1"), "2");
    clearDrafts("t1");
    expect(readDrafts("t1")).toEqual({});
    expect([localStorage.getItem(draftsKey("t1")), localStorage.getItem(indexKey("t1"))]).toEqual([null, null]);
  });

  it.each([
    ["a stored position", "3", 3],
    ["nothing stored", null, 0],
    ["a negative number", "-1", 0],
    ["a fraction", "1.5", 0],
    ["words", "two", 0],
  ])("reads the carousel position from %s", (_name, stored, index) => {
    if (stored !== null) localStorage.setItem(indexKey("t1"), stored);
    expect(readCarouselIndex("t1")).toBe(index);
  });
});

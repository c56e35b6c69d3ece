// The architect's structured intel as the pane reads it: the two passes, the builder's answers,
// and where the stage stands (its gate), all derived from the task record and the live content.
import type { TaskEvent } from "../../tasks/types";

export interface DecisionOption {
  label: string;
  detail?: string;
  recommended?: boolean;
}

export interface Decision {
  id: string;
  what: string;
  why: string;
  options: DecisionOption[];
}

export type Answer = { kind: "option"; optionIndex: number } | { kind: "freeform"; text: string };
export type Answers = Record<string, Answer>;

export interface ScorecardItem {
  name: string;
  note?: string;
}

export interface ScorecardTile {
  category: string;
  label: string;
  count: number;
  items: ScorecardItem[];
}

export interface Phase {
  number: number;
  title: string;
  outcome?: string;
  files: string[];
  verification: string[];
  effort: string;
}

export type Intel =
  | { pass: "decisions"; decisions: Decision[]; answers: Answers | null }
  | { pass: "full"; summary: string; diagram: string; scorecard: ScorecardTile[]; phases: Phase[] };

export type Pass = "decisions" | "full" | null;
export type Gate = "awaiting_full" | "awaiting_decisions" | "approved" | "running" | "resume_only" | "cold";

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const text = (value: unknown): string => (typeof value === "string" ? value : "");
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const strings = (value: unknown): string[] => list(value).filter((item): item is string => typeof item === "string");

function readOption(raw: unknown): DecisionOption | null {
  if (!isObject(raw)) return null;
  const option: DecisionOption = { label: text(raw.label) };
  if (typeof raw.detail === "string" && raw.detail.trim() !== "") option.detail = raw.detail;
  if (raw.recommended === true) option.recommended = true;
  return option;
}

function readDecision(raw: unknown, position: number): Decision | null {
  if (!isObject(raw)) return null;
  const id = text(raw.id).trim();
  return {
    id: id === "" ? `decision-${position}` : id,
    what: text(raw.what),
    why: text(raw.why),
    options: list(raw.options)
      .map(readOption)
      .filter((option): option is DecisionOption => option !== null),
  };
}

/** One answer as recorded, or null for anything that is not a well-formed answer. */
export function readAnswer(raw: unknown): Answer | null {
  if (!isObject(raw)) return null;
  if (raw.kind === "option" && typeof raw.optionIndex === "number" && Number.isInteger(raw.optionIndex))
    return { kind: "option", optionIndex: raw.optionIndex };
  if (raw.kind === "freeform" && typeof raw.text === "string") return { kind: "freeform", text: raw.text };
  return null;
}

export function readAnswers(raw: unknown): Answers | null {
  if (!isObject(raw)) return null;
  const answers: Answers = {};
  for (const [id, value] of Object.entries(raw)) {
    const answer = readAnswer(value);
    if (answer) answers[id] = answer;
  }
  return answers;
}

function readTile(raw: unknown): ScorecardTile | null {
  if (!isObject(raw)) return null;
  const items = list(raw.items)
    .filter(isObject)
    .map((item) =>
      typeof item.note === "string" && item.note !== ""
        ? { name: text(item.name), note: item.note }
        : { name: text(item.name) },
    );
  const count = typeof raw.count === "number" && Number.isFinite(raw.count) ? raw.count : items.length;
  return { category: text(raw.category), label: text(raw.label), count, items };
}

function readPhase(raw: unknown, position: number): Phase | null {
  if (!isObject(raw)) return null;
  const phase: Phase = {
    number: typeof raw.number === "number" ? raw.number : position + 1,
    title: text(raw.title),
    files: strings(raw.files),
    verification: strings(raw.verification),
    effort: text(raw.effort),
  };
  if (typeof raw.outcome === "string" && raw.outcome.trim() !== "") phase.outcome = raw.outcome;
  return phase;
}

/** The task's intel; anything but an object of pass "decisions" or "full" is no intel. */
export function readIntel(raw: unknown): Intel | null {
  if (!isObject(raw)) return null;
  if (raw.pass === "decisions") {
    const decisions = list(raw.decisions)
      .map(readDecision)
      .filter((decision): decision is Decision => decision !== null);
    return { pass: "decisions", decisions, answers: readAnswers(raw.answers) };
  }
  if (raw.pass === "full") {
    return {
      pass: "full",
      summary: text(raw.summary),
      diagram: text(raw.diagram),
      scorecard: list(raw.scorecard)
        .map(readTile)
        .filter((tile): tile is ScorecardTile => tile !== null),
      phases: list(raw.phases)
        .map(readPhase)
        .filter((phase): phase is Phase => phase !== null),
    };
  }
  return null;
}

/** The stage's pass: the intel's, else guessed from what the agent has written so far. */
export function stagePass(intel: Intel | null, liveContent: string): Pass {
  if (intel) return intel.pass;
  if (liveContent.trim() === "") return null;
  return liveContent.includes("Implementation Phases") ? "full" : "decisions";
}

export interface GateInput {
  stageStatus: string | null;
  pass: Pass;
  agentRunning: boolean;
  contentRevision: number;
  controllerPending: boolean;
}

export function gateState({ stageStatus, pass, agentRunning, contentRevision, controllerPending }: GateInput): Gate {
  if (stageStatus === "awaiting_approval") return pass === "full" ? "awaiting_full" : "awaiting_decisions";
  if (stageStatus === "approved") return "approved";
  if (agentRunning) return "running";
  if (contentRevision > 0 || !controllerPending) return "resume_only";
  return "cold";
}

const DECIDING_MODES = new Set(["approve_initial", "autonomous", "start"]);
const SECOND_PASS_MODES = new Set(["approve_initial", "autonomous"]);

/** Whether the second pass runs but has not delivered: the newest deciding start began it and the intel still holds the decisions. */
export function isDrafting(events: readonly TaskEvent[] | undefined, intel: Intel | null): boolean {
  if (intel?.pass !== "decisions") return false;
  const list = events ?? [];
  for (let index = list.length - 1; index >= 0; index -= 1) {
    const event = list[index];
    if (event.type !== "stage_agent_started" || event.stage !== "architecture") continue;
    if (typeof event.mode !== "string" || !DECIDING_MODES.has(event.mode)) continue;
    return SECOND_PASS_MODES.has(event.mode);
  }
  return false;
}

export const isAnswerGiven = (answer: Answer | undefined): boolean =>
  answer !== undefined && (answer.kind === "option" || answer.text.trim() !== "");

/** The answers with one decision's answer set, or removed when `answer` is null. */
export function withAnswer(answers: Answers, id: string, answer: Answer | null): Answers {
  const next = { ...answers };
  if (answer === null) delete next[id];
  else next[id] = answer;
  return next;
}

/** What a typed text makes of a decision's answer: a blank text removes it, any other is kept as typed. */
export const typedAnswer = (text: string): Answer | null => (text.trim() === "" ? null : { kind: "freeform", text });

export interface DecisionMade {
  id: string;
  what: string;
  answer: string;
  /** The answer is the recommended option, taken because the builder gave none. */
  recommended: boolean;
}

/** What each decision came to: the builder's own words, the chosen option, else the recommendation. */
export function decisionsMade(decisions: readonly Decision[], answers: Answers): DecisionMade[] {
  return decisions.map((decision) => {
    const answer = answers[decision.id];
    if (answer?.kind === "freeform" && answer.text.trim() !== "")
      return { id: decision.id, what: decision.what, answer: answer.text.trim(), recommended: false };
    if (answer?.kind === "option") {
      const option = decision.options[answer.optionIndex];
      if (option) return { id: decision.id, what: decision.what, answer: option.label, recommended: false };
    }
    const fallback = decision.options.find((option) => option.recommended) ?? decision.options[0];
    return { id: decision.id, what: decision.what, answer: fallback?.label ?? "", recommended: fallback !== undefined };
  });
}

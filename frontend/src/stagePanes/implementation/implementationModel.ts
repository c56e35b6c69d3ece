// What the implementation pane reads from a task: phase counts, the view to show, progress,
// recorded phase context, test runs, manual test lists and the approval bar's texts.
import { phaseOutcomes, plannedPhases, type PlannedPhase } from "../../documents/phasePlan";
import { parseSections } from "../../documents/sections";
import type { PhaseProgress } from "../../stores/stageRunStore";
import { nextStage } from "../../tasks/stages";
import type { TaskEvent, TaskRecord } from "../../tasks/types";

export const STAGE = "implementation";
const FINISHED = new Set(["completed", "archived", "cancelled"]);

/** Event fields may carry numbers as numbers or numeric strings; anything else is no number. */
export function numberOf(value: unknown): number | null {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value === "string" && value.trim() !== "") {
    const parsed = Number(value);
    return Number.isFinite(parsed) ? parsed : null;
  }
  return null;
}

export interface PhaseCounts {
  /** Approved phases. */
  completed: number;
  /** Planned phases; a plan without a count is one phase here. */
  total: number;
  /** The phase being worked, numbered from 1. */
  current: number;
  allDone: boolean;
  /** The plan names no phase count: the agent then asks for the stage's review itself. */
  unphased: boolean;
}

export function phaseCounts(task: Pick<TaskRecord, "phase" | "totalPhases">): PhaseCounts {
  const completed = Math.max(0, numberOf(task.phase) ?? 0);
  const planned = numberOf(task.totalPhases) ?? 0;
  const total = planned > 0 ? planned : 1;
  return {
    completed,
    total,
    current: Math.min(completed + 1, total),
    allDone: completed >= total,
    unphased: planned <= 0,
  };
}

export function phaseStatusOf(task: TaskRecord | null): string | null {
  const stage = task?.stages?.[STAGE] as { phaseStatus?: unknown } | undefined;
  return typeof stage?.phaseStatus === "string" ? stage.phaseStatus : null;
}

export function stageStatusOf(task: TaskRecord | null): string | null {
  const status = task?.stages?.[task.stage]?.status;
  return typeof status === "string" ? status : null;
}

export const isFinished = (task: TaskRecord | null) => task !== null && FINISHED.has(task.status);

export function stageAfterImplementation(task: TaskRecord | null): string {
  return nextStage(STAGE, task?.workflow?.stages ?? null) ?? "review";
}

export type ImplementationView = "overview" | "terminal";

/** A running stage run always shows its terminal; otherwise the kept choice, while a terminal session exists. */
export function readView(input: {
  runRunning: boolean;
  stored: string | undefined;
  hasTerminalSession: boolean;
}): ImplementationView {
  if (input.runRunning) return "terminal";
  if (input.hasTerminalSession && (input.stored === "overview" || input.stored === "terminal")) return input.stored;
  return "overview";
}

/** The progress map after a report, or null when the report would move a phase backwards. */
export function withProgress(
  stored: Record<number, PhaseProgress> | undefined,
  phase: number,
  percentage: number,
  description: string,
): Record<number, PhaseProgress> | null {
  const before = stored?.[phase];
  if (before && percentage < before.percentage) return null;
  return { ...stored, [phase]: { percentage, description } };
}

/** A progress event's phase, percentage and description, or null when either number is unusable. */
export function progressReport(payload: { phase?: unknown; percentage?: unknown; description?: unknown }) {
  const phase = numberOf(payload.phase);
  const percentage = numberOf(payload.percentage);
  if (phase === null || percentage === null) return null;
  return { phase, percentage, description: typeof payload.description === "string" ? payload.description : "" };
}

export interface PhasePill {
  label: string;
  variant: "active" | "awaiting-review" | "changes-requested" | "success" | "error" | "default";
}

const PHASE_DECISIONS: Record<string, PhasePill> = {
  awaiting_approval: { label: "awaiting", variant: "awaiting-review" },
  changes_requested: { label: "changes requested", variant: "changes-requested" },
  approved: { label: "approved", variant: "success" },
};

const RUN_PILLS: Record<string, PhasePill> = {
  running: { label: "running", variant: "active" },
  retrying: { label: "running", variant: "active" },
  failed: { label: "failed", variant: "error" },
  aborted: { label: "stopped", variant: "default" },
};

/**
 * The active phase's pill: the builder's decision it waits on, else what its agent's run is doing
 * or how it ended. A run that ended otherwise, or none known (a read-only record), has no pill:
 * "running" there would say an agent works that is gone.
 */
export function activePhasePill(phaseStatus: string | null, runStatus: string | undefined): PhasePill | null {
  return (
    (phaseStatus ? PHASE_DECISIONS[phaseStatus] : undefined) ?? (runStatus ? RUN_PILLS[runStatus] : undefined) ?? null
  );
}

/** Whether the pane's run has an agent at work, which the live marks of the phase list follow. */
export const runAtWork = (runStatus: string | undefined): boolean =>
  runStatus === "running" || runStatus === "retrying";

export type PhaseState = "completed" | "active" | "pending";

export function phaseState(number: number, completed: number, total: number): PhaseState {
  if (number <= completed) return "completed";
  if (number === completed + 1 && completed < total) return "active";
  return "pending";
}

/**
 * The whole stage's share done: the approved phases and the active phase's own progress, so a phase
 * at 100% awaiting approval counts as done in the figure above it rather than leaving it at 0%.
 */
export function overallPercentage(completed: number, planned: number, activePercentage: number): number {
  if (planned <= 0) return 0;
  const done = Math.min(completed, planned);
  const active = done < planned ? Math.min(100, Math.max(0, activePercentage)) / 100 : 0;
  return Math.round(((done + active) / planned) * 100);
}

export function activeProgress(
  number: number,
  live: Record<number, PhaseProgress> | undefined,
  events: readonly TaskEvent[],
): PhaseProgress {
  const known = live?.[number];
  if (known) return known;
  for (let i = events.length - 1; i >= 0; i--) {
    const event = events[i];
    if (event.type !== "progress_report" || numberOf(event.phase) !== number) continue;
    return {
      percentage: numberOf(event.percentage) ?? 0,
      description: typeof event.description === "string" ? event.description : "",
    };
  }
  return { percentage: 0, description: "" };
}

export interface PhasePlan {
  phases: PlannedPhase[];
  outcomes: Map<number, string>;
}

export function phasePlan(body: string | undefined): PhasePlan {
  const sections = parseSections(body ?? "");
  return { phases: plannedPhases(sections), outcomes: phaseOutcomes(sections) };
}

/** The phase's title from its plan, else from its recorded outcome. */
export function phaseTitle(plan: PhasePlan, number: number): string | null {
  const planned = plan.phases.find((phase) => phase.number === number)?.title;
  if (planned) return planned;
  return plan.outcomes.get(number) ?? null;
}

const blank = (value: unknown): boolean => typeof value !== "string" || value.trim() === "";
const timeOf = (event: TaskEvent): number | null => {
  const parsed = typeof event.timestamp === "string" ? Date.parse(event.timestamp) : NaN;
  return Number.isNaN(parsed) ? null : parsed;
};

/**
 * The phase number (from 1) a completion names. The agent's own completion records the phase's
 * position (from 0) beside its summary and files; the builder's advance records the number of
 * the phase it completed, beside its notes.
 */
export function completedPhaseNumber(event: TaskEvent): number | null {
  const phase = numberOf(event.phase);
  if (phase === null) return null;
  return "summary" in event || "artifacts_created" in event ? phase + 1 : phase;
}

function newestCompletion(events: readonly TaskEvent[], number: number): TaskEvent | null {
  for (let i = events.length - 1; i >= 0; i--)
    if (events[i].type === "phase_completed" && completedPhaseNumber(events[i]) === number) return events[i];
  return null;
}

function phaseStart(events: readonly TaskEvent[], number: number): number | null {
  if (number > 1) {
    const before = newestCompletion(events, number - 1);
    return before ? timeOf(before) : null;
  }
  const advanced = events.find((event) => event.type === "stage_advanced" && event.to === STAGE);
  return advanced ? timeOf(advanced) : events.length > 0 ? timeOf(events[0]) : null;
}

function decisionBelongs(event: TaskEvent, number: number, start: number | null, end: number | null): boolean {
  if (event.phase !== undefined && event.phase !== null) return numberOf(event.phase) === number;
  const at = timeOf(event);
  if (at === null) return false;
  return (start === null || at >= start) && (end === null || at < end);
}

function decisionText(event: TaskEvent): string {
  const parts = [`### ${String(event.decision).trim()}`];
  if (!blank(event.rationale)) parts.push(String(event.rationale).trim());
  const alternatives = Array.isArray(event.alternatives_considered)
    ? event.alternatives_considered.filter((a): a is string => typeof a === "string")
    : [];
  if (alternatives.length > 0)
    parts.push(["**Alternatives considered:**", ...alternatives.map((a) => `- ${a}`)].join("\n"));
  return parts.join("\n\n");
}

/** What the event log recorded for a phase: its summary, files changed and decisions, as markdown. */
export function recordedContext(events: readonly TaskEvent[], number: number): string {
  if (number === 1 && events.length === 0) return "";
  const completion = newestCompletion(events, number);
  if (number > 1 && !completion && !newestCompletion(events, number - 1)) return "";
  const parts: string[] = [];
  if (completion && !blank(completion.summary)) parts.push(`## Summary\n\n${String(completion.summary).trim()}`);
  const files = Array.isArray(completion?.artifacts_created)
    ? completion.artifacts_created.filter((f): f is string => typeof f === "string")
    : [];
  if (files.length > 0) parts.push(`## Files Changed\n\n${files.map((file) => `- \`${file}\``).join("\n")}`);
  const start = phaseStart(events, number);
  const end = completion ? timeOf(completion) : null;
  const decisions = events.filter(
    (event) => event.type === "decision" && !blank(event.decision) && decisionBelongs(event, number, start, end),
  );
  if (decisions.length > 0) parts.push(["## Decisions", ...decisions.map(decisionText)].join("\n\n"));
  return parts.join("\n\n");
}

export function phaseDetail(planned: PlannedPhase | undefined, context: string): string {
  const parts: string[] = [];
  if (planned?.goals && planned.goals.trim() !== "") parts.push(`## Goals\n\n${planned.goals.trim()}`);
  if (context !== "") parts.push(context);
  if (planned && planned.acceptanceCriteria.length > 0)
    parts.push(`## Acceptance Criteria\n\n${planned.acceptanceCriteria.map((item) => `- ${item}`).join("\n")}`);
  return parts.join("\n\n");
}

/**
 * The expanded phases after the completed count moved: a step of one folds the phase just done
 * and opens the next; any other jump (a refetch after several approvals) keeps the set.
 */
export function expansionAfter(
  expanded: readonly number[],
  before: number,
  after: number,
  total: number,
): number[] | null {
  if (after !== before + 1) return null;
  const next = expanded.filter((number) => number !== after);
  if (after + 1 <= total && !next.includes(after + 1)) next.push(after + 1);
  return next;
}

export interface TestRun {
  phase: number;
  passed: number;
  failed: number;
  skipped: number;
  details: string;
  timestamp: string | null;
}

const count = (value: unknown) => Math.max(0, numberOf(value) ?? 0);

/** The reported test runs, newest first. */
export function testRuns(events: readonly TaskEvent[]): TestRun[] {
  const runs: TestRun[] = [];
  for (let i = events.length - 1; i >= 0; i--) {
    const event = events[i];
    if (event.type !== "test_results") continue;
    runs.push({
      phase: (numberOf(event.phase) ?? 0) + 1,
      passed: count(event.passed),
      failed: count(event.failed),
      skipped: count(event.skipped),
      details: typeof event.details === "string" ? event.details : "",
      timestamp: typeof event.timestamp === "string" ? event.timestamp : null,
    });
  }
  return runs;
}

export type GateReading = "failing" | "stale" | "met" | "awaiting";

export function gateReading(latest: TestRun, currentPhase: number): { kind: GateReading; text: string } {
  if (latest.failed > 0) return { kind: "failing", text: "Tests failing — phase blocked" };
  if (latest.phase < currentPhase) return { kind: "stale", text: `Tests stale — re-run for Phase ${currentPhase}` };
  if (latest.passed > 0 && latest.phase === currentPhase) return { kind: "met", text: "Quality gate met" };
  return { kind: "awaiting", text: "Awaiting test run" };
}

/** The newest run of each phase, at most five, shown only when there are two or more. */
export function recentRuns(runs: readonly TestRun[]): TestRun[] {
  const seen = new Set<number>();
  const recent: TestRun[] = [];
  for (const run of runs) {
    if (seen.has(run.phase)) continue;
    seen.add(run.phase);
    recent.push(run);
    if (recent.length === 5) break;
  }
  return recent.length >= 2 ? recent : [];
}

export { shortAgo as ageText } from "../../ui/shortAgo";

/** Two-digit hours and minutes of a time, in the builder's local time; empty when unreadable. */
export function clockText(timestamp: string | null | undefined): string {
  const at = typeof timestamp === "string" ? new Date(timestamp) : null;
  if (!at || Number.isNaN(at.getTime())) return "";
  return `${String(at.getHours()).padStart(2, "0")}:${String(at.getMinutes()).padStart(2, "0")}`;
}

export interface ManualTestList {
  items: string[];
  phaseTitle: string | null;
  timestamp: string | null;
}

/** The newest usable manual test list of a phase (by 0-based index); lists without a described step do not count. */
export function manualTestsFor(events: readonly TaskEvent[], index: number): ManualTestList | null {
  for (let i = events.length - 1; i >= 0; i--) {
    const event = events[i];
    if (event.type !== "manual_tests" || numberOf(event.phase) !== index || !Array.isArray(event.items)) continue;
    const items = event.items
      .filter(
        (item): item is { description: string } =>
          typeof item === "object" &&
          item !== null &&
          typeof (item as { description?: unknown }).description === "string",
      )
      .map((item) => item.description);
    if (items.length === 0) continue;
    return {
      items,
      phaseTitle: typeof event.phase_title === "string" ? event.phase_title : null,
      timestamp: typeof event.timestamp === "string" ? event.timestamp : null,
    };
  }
  return null;
}

/** Phase numbers (from 1) with an approval in the log. */
export function approvedPhases(events: readonly TaskEvent[]): Set<number> {
  const approved = new Set<number>();
  for (const event of events) {
    const index = event.type === "phase_approved" ? numberOf(event.phase) : null;
    if (index !== null) approved.add(index + 1);
  }
  return approved;
}

export const FEEDBACK_PREVIEW_CHARS = 120;

export function feedbackPreview(feedback: string, expanded: boolean): { text: string; long: boolean } {
  const long = feedback.length > FEEDBACK_PREVIEW_CHARS;
  if (!long || expanded) return { text: feedback, long };
  return { text: `${feedback.slice(0, FEEDBACK_PREVIEW_CHARS).trimEnd()}…`, long };
}

export function approvalHeadline(number: number, title: string | null): string {
  return title ? `Phase ${number}: ${title} is ready for your review` : `Phase ${number} is ready for your review`;
}

export function approveLabel(counts: PhaseCounts, next: string): string {
  return counts.current >= counts.total ? `Approve and start ${next}` : "Approve and continue";
}

/**
 * The step markdown of a manual test, with angle brackets shown as text rather than read as markup.
 * Code spans are left alone: the renderer escapes them itself, and a second escape would show "&lt;".
 */
export const escapedStep = (text: string) =>
  text
    .split(/(`[^`]*`)/)
    .map((part, at) => (at % 2 === 1 ? part : part.replace(/</g, "&lt;").replace(/>/g, "&gt;")))
    .join("");

export type IntelTabId = "phase" | "changes" | "run" | "tests" | "results";
export type Attention = "action" | "live" | "failure" | null;

export interface IntelTab {
  id: IntelTabId;
  label: string;
  icon: "code" | "diff" | "terminal" | "list" | "check";
  attention: Attention;
}

export interface IntelInput {
  readOnly: boolean;
  hasWorktree: boolean;
  loopBackActive: boolean;
  armed: boolean;
  runAlive: boolean;
  manualTestsShown: boolean;
  manualTestsCurrent: boolean;
  hasResults: boolean;
  latestFailing: boolean;
}

export function intelTabs(input: IntelInput): IntelTab[] {
  const live = !input.readOnly;
  const tabs: IntelTab[] = [
    { id: "phase", label: "Phase", icon: "code", attention: live && input.loopBackActive ? "action" : null },
  ];
  if (live && input.hasWorktree)
    tabs.push({ id: "changes", label: "Changes", icon: "diff", attention: input.armed ? "action" : null });
  if (live) tabs.push({ id: "run", label: "Run", icon: "terminal", attention: input.runAlive ? "live" : null });
  if (input.manualTestsShown)
    tabs.push({
      id: "tests",
      label: "Tests",
      icon: "list",
      attention: live && (input.armed || input.manualTestsCurrent) ? "action" : null,
    });
  if (input.hasResults)
    tabs.push({ id: "results", label: "Results", icon: "check", attention: input.latestFailing ? "failure" : null });
  return tabs;
}

export function tabName(tab: IntelTab): string {
  if (tab.attention === "action") return `${tab.label} — action needed`;
  if (tab.attention === "failure") return `${tab.label} — tests failing`;
  return tab.label;
}

export function selectedTab(tabs: readonly IntelTab[], stored: string | undefined): IntelTabId {
  return tabs.find((tab) => tab.id === stored)?.id ?? "phase";
}

export interface LoopBackEntry {
  fromStage: string;
  reason: string;
  detail: string | null;
  sender: string;
  occurredAt: string;
}

export function loopBackEntries(history: readonly unknown[] | undefined): LoopBackEntry[] {
  return (history ?? []).map((raw) => {
    const entry = (raw ?? {}) as Record<string, unknown>;
    const actor = (entry.actor ?? {}) as Record<string, unknown>;
    const sender =
      actor.kind === "user"
        ? "sent manually"
        : `${typeof actor.agentType === "string" ? actor.agentType : "unknown"} agent`;
    return {
      fromStage: typeof entry.fromStage === "string" ? entry.fromStage : "",
      reason: typeof entry.reason === "string" ? entry.reason : "",
      detail: typeof entry.detail === "string" && entry.detail.trim() !== "" ? entry.detail : null,
      sender,
      occurredAt: typeof entry.occurredAt === "string" ? entry.occurredAt : "",
    };
  });
}

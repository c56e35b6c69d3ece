// What the page says about a stage's run from the back end's report: working with its last call of
// korvane and when, waiting for the builder, never reaching korvane, quiet past the limit, retried
// after its agent stopped, or failed with the reason, and which of "Restart this stage" and
// "Open terminal" it offers.

export type StageRunStateWord =
  | "started"
  | "working"
  | "waiting_for_builder"
  | "no_first_call"
  | "idle"
  | "failed"
  | "ended";

export interface StageRunReport {
  sessionId: string;
  state: StageRunStateWord;
  lastTool: string | null;
  lastCallAt: string | null;
  startedAt: string;
  quietMinutes: number;
  reason: string | null;
  idleLimitMinutes: number;
  firstCallLimitMinutes: number;
  /** The session's MCP client has listed korvane's tools, so a silence is not for want of them. */
  toolsListed: boolean;
  /** The run is retry `attempt` of `of` after an agent that ended with `exitCode`. */
  retry: { attempt: number; of: number; exitCode: number | null } | null;
}

export type NoticeTone = "quiet" | "waiting" | "warning" | "error";
export type NoticeAction = "restart" | "terminal";

export interface RunNotice {
  state: StageRunStateWord;
  tone: NoticeTone;
  title: string;
  text: string;
  actions: NoticeAction[];
}

const STATES = new Set<string>([
  "started",
  "working",
  "waiting_for_builder",
  "no_first_call",
  "idle",
  "failed",
  "ended",
]);

/** The report as the command answered it, or null for no run or an answer of another shape. */
export function parseStageRunReport(value: unknown): StageRunReport | null {
  if (!value || typeof value !== "object") return null;
  const record = value as Record<string, unknown>;
  if (typeof record.sessionId !== "string" || typeof record.state !== "string" || !STATES.has(record.state))
    return null;
  const text = (key: string) => (typeof record[key] === "string" ? (record[key] as string) : null);
  const count = (key: string, fallback: number) =>
    typeof record[key] === "number" && Number.isFinite(record[key]) ? (record[key] as number) : fallback;
  return {
    sessionId: record.sessionId,
    state: record.state as StageRunStateWord,
    lastTool: text("lastTool"),
    lastCallAt: text("lastCallAt"),
    startedAt: text("startedAt") ?? "",
    quietMinutes: Math.max(0, Math.floor(count("quietMinutes", 0))),
    reason: text("reason"),
    idleLimitMinutes: count("idleLimitMinutes", 10),
    firstCallLimitMinutes: count("firstCallLimitMinutes", 3),
    toolsListed: record.toolsListed === true,
    retry: parseRetry(record.retry),
  };
}

function parseRetry(value: unknown): StageRunReport["retry"] {
  if (!value || typeof value !== "object") return null;
  const retry = value as Record<string, unknown>;
  const whole = (v: unknown) => (typeof v === "number" && Number.isInteger(v) && v >= 0 ? v : null);
  const attempt = whole(retry.attempt);
  const of = whole(retry.of);
  if (attempt === null || of === null || attempt < 1) return null;
  return { attempt, of: Math.max(of, attempt), exitCode: whole(retry.exitCode) };
}

/** "The agent stopped (exit N) · retrying (k of n)": the first words of a retried run's notice. */
export function retryTitle(retry: NonNullable<StageRunReport["retry"]>): string {
  const stopped = retry.exitCode === null ? "The agent stopped" : `The agent stopped (exit ${retry.exitCode})`;
  return `${stopped} · retrying (${retry.attempt} of ${retry.of})`;
}

/** The tool as the builder reads it: without the client's prefix. */
export function toolLabel(tool: string): string {
  return tool.startsWith("mcp__korvane__") ? tool.slice("mcp__korvane__".length) : tool;
}

const minutes = (count: number) => `${count} ${count === 1 ? "minute" : "minutes"}`;

/** "just now" under a minute, else "N minutes ago". */
export function minutesAgo(count: number): string {
  return count < 1 ? "just now" : `${minutes(count)} ago`;
}

/** A clock time in the builder's locale; the text as given when it is no time. */
export function clockTime(iso: string): string {
  const time = new Date(iso);
  return Number.isNaN(time.getTime())
    ? iso
    : time.toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" });
}

/**
 * The notice for a report. `awaitingBuilder`: the task waits on the builder's decision (an approval
 * asked for), which no quiet agent makes stale. Null when the run has ended: the pane's own
 * ended and failure cards speak then, unless the run ended on a failed call.
 */
export function runNotice(report: StageRunReport | null, awaitingBuilder = false): RunNotice | null {
  if (!report) return null;
  const last = report.lastTool ? toolLabel(report.lastTool) : null;
  const both: NoticeAction[] = ["restart", "terminal"];
  if (report.state === "failed")
    return {
      state: "failed",
      tone: "error",
      title: "This run failed",
      text: report.reason ?? "The agent's last call to korvane failed.",
      actions: both,
    };
  if (report.state === "ended") return null;
  if (awaitingBuilder || report.state === "waiting_for_builder")
    return {
      state: "waiting_for_builder",
      tone: "waiting",
      title: "Waiting for you",
      text:
        report.state === "waiting_for_builder" && last
          ? `The agent waits for your answer to ${last}.`
          : "The agent has asked for your decision.",
      actions: [],
    };
  // A retried agent that is starting or at work says what it replaced; a warning of its own outranks that.
  if (report.retry && (report.state === "started" || report.state === "working"))
    return {
      state: report.state,
      tone: "warning",
      title: retryTitle(report.retry),
      text: "A fresh agent carries on with the stage's work.",
      actions: ["terminal"],
    };
  switch (report.state) {
    case "started":
      return {
        state: "started",
        tone: "quiet",
        title: "Started",
        text: "The agent is starting and has not called korvane yet.",
        actions: [],
      };
    case "working":
      return {
        state: "working",
        tone: "quiet",
        title: "Working",
        text: last ? `Last korvane call: ${last}, ${minutesAgo(report.quietMinutes)}.` : "The agent is working.",
        actions: [],
      };
    case "no_first_call":
      // With the tools listed the silence is elsewhere, most often a model service that does not answer.
      return report.toolsListed
        ? {
            state: "no_first_call",
            tone: "warning",
            title: "The agent has not called korvane",
            text: `No call to korvane in the ${minutes(Math.max(1, report.quietMinutes))} since it started, though it has korvane's tools: it may be waiting for the model service to answer. Open its terminal to see what it is doing, or restart this stage.`,
            actions: both,
          }
        : {
            state: "no_first_call",
            tone: "warning",
            title: "The agent has not reached korvane",
            text: `No call to korvane in the ${minutes(Math.max(1, report.quietMinutes))} since it started: it may have started without korvane's tools, so it cannot report its work. Restart this stage to start it again.`,
            actions: both,
          };
    default:
      return {
        state: "idle",
        tone: "warning",
        // The back end says idle only at its limit, at least a minute, whatever the whole minutes read.
        title: `No progress for ${minutes(Math.max(1, report.quietMinutes))}`,
        text: `${last && report.lastCallAt ? `The agent's last call to korvane was ${last} at ${clockTime(report.lastCallAt)}.` : "The agent has made no call to korvane since."}${report.reason ? ` It failed: ${report.reason}.` : ""} Open its terminal to see what it is doing, or restart this stage.`,
        actions: both,
      };
  }
}

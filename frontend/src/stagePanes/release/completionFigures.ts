// The figures and words of a finished task: how long it took, its phases and revision rounds,
// the size of its diff, and the short texts that show them.
import type { TaskEvent, TaskRecord } from "../../tasks/types";

export interface CompletionFigures {
  timeMs: number | null;
  phases: number | null;
  revisions: number | null;
  files: number | null;
  linesAdded: number | null;
  linesRemoved: number | null;
}

const REVISION_EVENTS = new Set(["phase_changes_requested", "changes_requested", "stage_looped_back"]);
const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const text = (value: unknown): string | null => (typeof value === "string" ? value : null);

function latest(events: readonly TaskEvent[], type: string): TaskEvent | null {
  for (let i = events.length - 1; i >= 0; i--) if (events[i].type === type) return events[i];
  return null;
}

/** When the task completed: its own field, else the last completion event. */
export function completionTime(task: TaskRecord): string | null {
  return text(task.completedAt) ?? text(latest(task.events ?? [], "task_completed")?.timestamp);
}

function elapsed(from: string | null, to: string | null): number | null {
  if (!from || !to) return null;
  const ms = Date.parse(to) - Date.parse(from);
  return Number.isFinite(ms) && ms >= 0 ? ms : null;
}

/** Either spelling of a figure, in the latest event that carries any. */
function diffFigures(events: readonly TaskEvent[]) {
  const pick = (event: TaskEvent, snake: string, camel: string) =>
    finite(event[snake]) ? event[snake] : finite(event[camel]) ? event[camel] : null;
  for (let i = events.length - 1; i >= 0; i--) {
    const event = events[i];
    const figures = {
      files: pick(event, "files_changed", "filesChanged"),
      linesAdded: pick(event, "lines_added", "linesAdded"),
      linesRemoved: pick(event, "lines_removed", "linesRemoved"),
    };
    if (figures.files !== null || figures.linesAdded !== null || figures.linesRemoved !== null) return figures;
  }
  return { files: null, linesAdded: null, linesRemoved: null };
}

export function completionFigures(task: TaskRecord): CompletionFigures {
  const events = task.events ?? [];
  const approvals = events.filter((event) => event.type === "phase_approved").length;
  const total = finite(task.totalPhases) && task.totalPhases > 0 ? task.totalPhases : null;
  return {
    timeMs: elapsed(text(task.createdAt), completionTime(task)),
    phases: approvals > 0 ? approvals : total,
    revisions: events.length === 0 ? null : events.filter((event) => REVISION_EVENTS.has(event.type)).length,
    ...diffFigures(events),
  };
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

export function formatDuration(ms: number | null | undefined): string {
  if (ms === null || ms === undefined || !Number.isFinite(ms) || ms < 0) return "—";
  if (ms < MINUTE) return `${Math.floor(ms / 1000)}s`;
  if (ms < HOUR) return `${Math.floor(ms / MINUTE)}m`;
  if (ms < DAY) {
    const hours = Math.floor(ms / HOUR);
    const minutes = Math.floor((ms % HOUR) / MINUTE);
    return minutes === 0 ? `${hours}h` : `${hours}h ${String(minutes).padStart(2, "0")}m`;
  }
  const days = Math.floor(ms / DAY);
  const hours = Math.floor((ms % DAY) / HOUR);
  return hours === 0 ? `${days}d` : `${days}d ${hours}h`;
}

export const formatCount = (value: number | null): string => (value === null ? "—" : value.toLocaleString("en-US"));
export const formatLines = (value: number | null, sign: "+" | "-"): string =>
  value === null ? "—" : `${sign}${formatCount(value)}`;

const plural = (count: number, one: string, many: string) => (count === 1 ? `1 ${one}` : `${count} ${many}`);

export function relativeTime(iso: string | null | undefined, now: number = Date.now()): string {
  const at = iso ? Date.parse(iso) : NaN;
  if (!Number.isFinite(at)) return "";
  const ms = Math.max(0, now - at);
  if (ms < MINUTE) return "just now";
  if (ms < HOUR) return `${plural(Math.floor(ms / MINUTE), "minute", "minutes")} ago`;
  if (ms < DAY) return `${plural(Math.floor(ms / HOUR), "hour", "hours")} ago`;
  return `${plural(Math.floor(ms / DAY), "day", "days")} ago`;
}

export function completionSubline(task: TaskRecord, figures: CompletionFigures): string {
  const template = (task.workflow as { template?: unknown } | null | undefined)?.template;
  const parts: string[] = [];
  if (typeof template === "string" && template.trim() !== "") parts.push(`${template} workflow`);
  if (figures.timeMs !== null) parts.push(`shipped in ${formatDuration(figures.timeMs)}`);
  if (figures.phases !== null && figures.phases > 0) parts.push(plural(figures.phases, "phase", "phases"));
  if (figures.revisions !== null && figures.revisions > 0)
    parts.push(plural(figures.revisions, "revision", "revisions"));
  return parts.join(" · ");
}

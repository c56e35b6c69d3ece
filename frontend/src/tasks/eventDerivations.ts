// Readings of a task's event log for the implementation banners and the status bar,
// each scanning from the newest event.
import type { TaskEvent, TaskRecord } from "./types";

function scan<T>(task: TaskRecord, decide: (event: TaskEvent) => T | undefined, fallback: T): T {
  const events = task.events ?? [];
  for (let i = events.length - 1; i >= 0; i--) {
    const verdict = decide(events[i]);
    if (verdict !== undefined) return verdict;
  }
  return fallback;
}

export function loopBackActive(task: TaskRecord): { active: boolean; latest: unknown } {
  const history = task.loopBackHistory ?? [];
  const latest = history.length > 0 ? history[history.length - 1] : null;
  if (history.length === 0 || task.status === "completed" || task.status === "cancelled")
    return { active: false, latest };
  const active = scan(
    task,
    (event) =>
      event.type === "task_completed" || event.type === "task_cancelled"
        ? false
        : event.type === "stage_looped_back"
          ? true
          : undefined,
    false,
  );
  return { active, latest };
}

export interface PhaseCommitBlock {
  phase: number | null;
  phaseTitle: string | null;
  error: string | null;
  paths: string[];
}

export function phaseCommitBlocked(task: TaskRecord): PhaseCommitBlock | null {
  if (task.status === "completed") return null;
  return scan<PhaseCommitBlock | null>(
    task,
    (event) => {
      if (event.type === "phase_approved") return null;
      if (event.type !== "phase_commit_failed") return undefined;
      return {
        phase: typeof event.phase === "number" ? event.phase : null,
        phaseTitle: typeof event.phase_title === "string" ? event.phase_title : null,
        error: typeof event.error === "string" ? event.error : null,
        paths: Array.isArray(event.paths) ? event.paths.filter((p): p is string => typeof p === "string") : [],
      };
    },
    null,
  );
}

export interface DriftNotice {
  kind: "phase" | "stage";
  phase: number;
  whatChanged: string | null;
}

const DRIFT_SETTLED = new Set([
  "phase_awaiting_approval",
  "phase_approved",
  "stage_work_complete",
  "stage_approved",
  "worktree_drift_resolved",
]);

export function driftNotice(task: TaskRecord, currentPhase: number): DriftNotice | null {
  return scan<DriftNotice | null>(
    task,
    (event) => {
      if (DRIFT_SETTLED.has(event.type)) return null;
      if (event.type !== "worktree_drift_detected") return undefined;
      const whatChanged = typeof event.what_changed === "string" ? event.what_changed : null;
      return typeof event.phase === "number"
        ? { kind: "phase", phase: event.phase + 1, whatChanged }
        : { kind: "stage", phase: currentPhase, whatChanged };
    },
    null,
  );
}

export function phaseFeedback(
  task: TaskRecord,
  phaseIndex: number,
): { feedback: string; timestamp: string | null } | null {
  return scan<{ feedback: string; timestamp: string | null } | null>(
    task,
    (event) =>
      event.type === "phase_changes_requested" && event.phase === phaseIndex
        ? { feedback: typeof event.feedback === "string" ? event.feedback : "", timestamp: event.timestamp ?? null }
        : undefined,
    null,
  );
}

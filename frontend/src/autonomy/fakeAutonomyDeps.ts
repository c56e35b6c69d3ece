// A dependency table for the autonomy hooks that serves one task record and records every call.
import type { ToastVariant } from "../stores/toastStore";
import type { TaskRecord } from "../tasks/types";
import type { AutonomyDeps } from "./autonomyDeps";
import type { PtySessionInfo } from "../sessions/useSessionHub";

export type Call = [string, ...unknown[]];

export class RecordingDeps {
  readonly calls: Call[] = [];
  readonly toasts: [string, ToastVariant][] = [];
  sessions: PtySessionInfo[] = [];
  failures: Partial<Record<keyof AutonomyDeps, unknown>> = {};

  constructor(public task: TaskRecord) {}

  named(name: string): Call[] {
    return this.calls.filter((call) => call[0] === name);
  }

  private async call<T>(name: keyof AutonomyDeps, args: unknown[], value: () => T): Promise<T> {
    this.calls.push([name, ...args]);
    await Promise.resolve();
    if (name in this.failures) throw this.failures[name];
    return value();
  }

  readonly table: AutonomyDeps = {
    readTask: (taskId) => this.call("readTask", [taskId], () => this.task),
    handoff: (taskId, from, next) => this.call("handoff", [taskId, from, next], () => null),
    approvePhase: (taskId, phase) => this.call("approvePhase", [taskId, phase], () => null),
    startAgent: (taskId, stage, mode) =>
      this.call("startAgent", mode === undefined ? [taskId, stage] : [taskId, stage, mode], () => ({
        sessionId: "s-new",
      })),
    abortStage: (sessionId) => this.call("abortStage", [sessionId], () => null),
    recordArchitectureDecisions: (taskId, answers) =>
      this.call("recordArchitectureDecisions", [taskId, answers], () => null),
    completeTask: (taskId) => this.call("completeTask", [taskId], () => ({ ...this.task, status: "completed" })),
    listSessions: () => this.call("listSessions", [], () => this.sessions),
    markCompleted: (task) => void this.calls.push(["markCompleted", task.id, task.status]),
    takeTask: (task) => void this.calls.push(["takeTask", task.id, task.status]),
    toast: (message, variant) => void this.toasts.push([message, variant]),
    refreshTasks: () => this.call("refreshTasks", [], () => undefined),
  };
}

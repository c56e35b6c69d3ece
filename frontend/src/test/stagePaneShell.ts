// The fake shell a stage pane test runs on: task records read and listed from a map, the commands
// every pane sends answered, and everything the pane left behind cleared after each test.
import { cleanup } from "@testing-library/react";
import { vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import { useStageRunStore } from "../stores/stageRunStore";
import { useTaskStore } from "../stores/taskStore";
import { useTaskViewStore } from "../stores/taskViewStore";
import { useToastStore } from "../stores/toastStore";
import { taskDocumentCache } from "../tasks/taskDocumentCache";
import type { TaskRecord, TaskSummary } from "../tasks/types";
import { clearLiveStageContentCache } from "../tasks/useLiveStageContent";
import { terminalPool } from "../terminal/terminalPool";
import { CommandFailure, FakeShell } from "./fakeShell";

export const taskSummary = (task: TaskRecord): TaskSummary => ({
  id: task.id,
  title: task.title,
  stage: task.stage,
  status: task.status,
  type: "task",
});

export function stagePaneShell(records: Record<string, TaskRecord>): FakeShell {
  const shell = new FakeShell();
  installBridge();
  return shell
    .on("read_task", (args) => records[String(args.id)] ?? new CommandFailure(`Task not found: ${String(args.id)}`))
    .on("list_tasks", () => Object.values(records).map(taskSummary))
    .on("list_pty_sessions", () => [])
    .on("list_context_readings", () => ({}))
    .on("pty_resize", () => null)
    .on("abort_stage", () => null)
    .on("start_stage_agent", () => ({ sessionId: "s-new" }));
}

export async function resetStagePane(shell: FakeShell): Promise<void> {
  cleanup();
  vi.useRealTimers();
  await shell.drain();
  terminalPool.clear();
  taskDocumentCache.clear();
  clearLiveStageContentCache();
  useTaskStore.getState().reset();
  useStageRunStore.getState().reset();
  useTaskViewStore.setState({ viewingStages: {} });
  useAppStore.setState({ openTabs: [], activeTabId: null });
  useToastStore.setState({ toasts: [] });
  FakeShell.uninstall();
}

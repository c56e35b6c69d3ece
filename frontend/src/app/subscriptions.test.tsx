// The window-wide backend events and the memory watcher, through the real stores.
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import { useConsolidationRunStore } from "../stores/consolidationRunStore";
import { NOT_STARTED, useProfileExtractionStore, type ExtractionStatus } from "../stores/extractionStatusStores";
import { useIdentityStore } from "../stores/identityStore";
import { useMemoryStore } from "../stores/memoryStore";
import { usePeerStore } from "../stores/presenceStore";
import { useReviewEntryStore } from "../stores/reviewEntryStore";
import { useTaskStore } from "../stores/taskStore";
import { useTaskSuggestionsStore } from "../stores/taskSuggestionsStore";
import { FakeShell } from "../test/fakeShell";
import { applyExtractionEvent, startsRun } from "./extractionEvents";
import { TASK_REFRESH_DEBOUNCE_MS, SUGGESTIONS_FAILED, useGlobalSubscriptions } from "./useGlobalSubscriptions";
import { MEMORY_EDIT_QUIET_MS, useMemoryWatcher } from "./useMemoryWatcher";

function Subscriptions() {
  useGlobalSubscriptions();
  useMemoryWatcher();
  return null;
}

let shell: FakeShell;
const count = (cmd: string) => shell.sent(cmd).length;
const changed = (...paths: string[]) => shell.emit("fs:korvane-changed", { paths, affectedTaskIds: [] });

beforeEach(async () => {
  shell = new FakeShell()
    .on("list_tasks", () => [])
    .on("list_backlog_items", () => [])
    .on("resolve_github_identity", () => ({ handle: "octo", source: "config" }))
    .on("get_consolidation_failures", () => [{ id: "f1" }])
    .on("detect_external_edits", () => [{ file: "decisions.md" }]);
  installBridge();
  act(() => useAppStore.setState({ projectPath: "/srv/repo" }));
  render(<Subscriptions />);
  await shell.quiet();
  vi.spyOn(console, "log").mockImplementation(() => {});
});

afterEach(async () => {
  vi.useRealTimers();
  cleanup();
  await shell.drain();
  FakeShell.uninstall();
  useAppStore.getState().resetForProjectSwitch();
  useTaskStore.getState().reset();
  useIdentityStore.getState().reset();
  useMemoryStore.getState().reset();
  useTaskSuggestionsStore.getState().reset();
  useConsolidationRunStore.getState().reset();
  useProfileExtractionStore.getState().reset();
  vi.restoreAllMocks();
});

describe("project file changes", () => {
  it("refresh the task list once per burst, the backlog and the GitHub handle by path", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    for (let i = 0; i < 5; i++) {
      changed(`/srv/repo/.korvane/tasks/t${i}/task.md`);
      await act(() => vi.advanceTimersByTimeAsync(TASK_REFRESH_DEBOUNCE_MS - 50));
    }
    expect(count("list_tasks")).toBe(0);
    await act(() => vi.advanceTimersByTimeAsync(TASK_REFRESH_DEBOUNCE_MS));
    expect(count("list_tasks")).toBe(1);

    changed("/srv/repo/.korvane/backlog/b1.md", "/srv/repo/.korvane/config.yaml");
    await act(() => vi.advanceTimersByTimeAsync(TASK_REFRESH_DEBOUNCE_MS));
    expect([count("list_tasks"), count("list_backlog_items"), count("resolve_github_identity")]).toEqual([2, 1, 1]);
    expect(useIdentityStore.getState().githubHandle).toEqual({ handle: "octo", source: "config" });
  });

  it("leave the task list alone while a refresh runs", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    act(() => useTaskStore.setState({ loading: true }));
    changed("/srv/repo/.korvane/tasks/t1/task.md");
    await act(() => vi.advanceTimersByTimeAsync(TASK_REFRESH_DEBOUNCE_MS * 2));
    expect(count("list_tasks")).toBe(0);
  });

  it("refresh the pending memory edits after a quiet spell, only for memory files", async () => {
    expect([count("get_consolidation_failures"), count("detect_external_edits")]).toEqual([1, 1]);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    changed("/srv/repo/.korvane/memory/notes.txt");
    changed("/srv/repo/.korvane/memory/decisions.md");
    await act(() => vi.advanceTimersByTimeAsync(MEMORY_EDIT_QUIET_MS - 50));
    changed("/srv/repo/.korvane/memory/patterns.md");
    await act(() => vi.advanceTimersByTimeAsync(MEMORY_EDIT_QUIET_MS - 50));
    expect(count("detect_external_edits")).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(count("detect_external_edits")).toBe(2);
    shell.emit("memory:consolidation-failed", {});
    await act(() => vi.advanceTimersByTimeAsync(10));
    expect(count("get_consolidation_failures")).toBe(2);
    expect(useMemoryStore.getState()).toMatchObject({
      failures: [{ id: "f1" }],
      pendingExternalEdits: [{ file: "decisions.md" }],
    });
  });
});

describe("window-wide events", () => {
  it("feed identity, presence, consolidation and starter suggestions", async () => {
    act(() => {
      shell.emit("korvane:identity-resolved", { source: "github", login: "octo", displayName: "Octo" });
      shell.emit("fs:peer-presence-changed", { peers: [{ sessionId: "p1", builder: {}, activeTasks: [] }] });
      shell.emit("korvane:consolidation-started", { taskId: "t1", sessionId: "s1" });
      shell.emit("korvane:task-suggestions-changed", { status: "running" });
    });
    await waitFor(() => {
      expect(useIdentityStore.getState().identity).toMatchObject({ login: "octo" });
      expect(usePeerStore.getState().peers.map((p) => p.sessionId)).toEqual(["p1"]);
      expect(useConsolidationRunStore.getState()).toMatchObject({ isRunning: true, taskId: "t1", sessionId: "s1" });
      expect(useTaskSuggestionsStore.getState().status).toBe("running");
    });

    const proposals = [{ title: "Greet", brief: "Say hello\nIt is polite", type: "feature" }];
    const outcomes: [unknown, unknown][] = [];
    for (const payload of [
      { status: "completed", proposals },
      { status: "completed" },
      { status: "failed", error: "no agent" },
      { status: "failed" },
    ]) {
      const before = useTaskSuggestionsStore.getState();
      act(() => shell.emit("korvane:task-suggestions-changed", payload));
      await waitFor(() => expect(useTaskSuggestionsStore.getState()).not.toBe(before));
      const { status, proposals: listed, error } = useTaskSuggestionsStore.getState();
      outcomes.push([status, status === "completed" ? listed : error]);
    }
    expect(outcomes).toEqual([
      ["completed", proposals],
      ["completed", []],
      ["failed", "no agent"],
      ["failed", SUGGESTIONS_FAILED],
    ]);
    act(() => shell.emit("korvane:consolidation-finished", {}));
    await waitFor(() => expect(useConsolidationRunStore.getState().isRunning).toBe(false));
  });

  it("take the review planner's plan with no Reviews view on screen", async () => {
    onTestFinished(() => useReviewEntryStore.getState().reset());
    act(() => {
      useReviewEntryStore.getState().beginParse();
      useReviewEntryStore.getState().setPlanId("P1");
    });
    const plan = {
      planId: "P1",
      scope: { kind: "release", release: "v1.0.0" },
      lenses: ["security"],
      restatement: "Review v1.0.0.",
    };
    act(() => shell.emit("korvane:review-plan-changed", { planId: "P1", status: "completed", plan }));
    await waitFor(() =>
      expect(useReviewEntryStore.getState()).toMatchObject({ wizardMode: "plan", parseStatus: "completed", plan }),
    );
  });

  it("lay each set-up status event over the status held so far", async () => {
    act(() => shell.emit("korvane:profile-extraction-status-changed", { status: "running", sessionId: "s1" }));
    await waitFor(() => expect(useProfileExtractionStore.getState().status).toMatchObject({ status: "running" }));
    act(() => shell.emit("korvane:profile-extraction-status-changed", { status: "failed", error: "agent exited" }));
    await waitFor(() => {
      expect(useProfileExtractionStore.getState().status).toMatchObject({
        status: "failed",
        error: "agent exited",
        sessionId: "s1",
      });
      expect(useProfileExtractionStore.getState().status.completedAt).not.toBeNull();
    });
  });
});

describe("set-up status events", () => {
  const now = new Date("2026-03-01T10:00:00Z");
  const held: ExtractionStatus = {
    ...NOT_STARTED,
    status: "completed",
    completedAt: "2026-02-01T00:00:00Z",
    sessionId: "old",
  };

  it.each([
    [
      "a start keeps the earlier end and session",
      NOT_STARTED,
      { status: "running", sessionId: "s1" },
      { status: "running", sessionId: "s1", completedAt: null },
      true,
    ],
    [
      "a restart from a finished run",
      held,
      { status: "running" },
      { status: "running", sessionId: "old", completedAt: "2026-02-01T00:00:00Z" },
      true,
    ],
    [
      "running again is no new start",
      { ...held, status: "running" },
      { status: "running" },
      { status: "running" },
      false,
    ],
    [
      "a failure records its error and end",
      held,
      { status: "failed", error: "boom" },
      { status: "failed", error: "boom", completedAt: now.toISOString() },
      false,
    ],
    [
      "a completion clears an earlier error",
      { ...held, error: "boom" },
      { status: "completed" },
      { error: null, completedAt: now.toISOString() },
      false,
    ],
  ] as const)("%s", (_case, previous, payload, expected, started) => {
    const next = applyExtractionEvent(previous, payload, now);
    expect(next).toMatchObject(expected);
    expect(startsRun(previous, next)).toBe(started);
  });
});

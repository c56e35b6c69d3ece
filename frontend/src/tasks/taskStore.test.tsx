// The task store, the task document cache and the views' hooks, over the real bridge.
import { act, cleanup, render, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { toTaskSummary, useTaskStore } from "../stores/taskStore";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { CACHE_LIMIT, CHANGE_QUIET_MS, TaskDocumentCache, taskDocumentCache } from "./taskDocumentCache";
import type { TaskRecord } from "./types";
import { tabStatus } from "../sidebar/tabStatus";
import { useStageRunStore } from "../stores/stageRunStore";
import { clearLiveStageContentCache, forgetLiveStageContent, useLiveStageContent } from "./useLiveStageContent";
import { useTask } from "./useTask";

let shell: FakeShell;
let reads: Record<string, number>;
let stored: Record<string, TaskRecord>;

const record = (id: string, fields: Partial<TaskRecord> = {}): TaskRecord => ({
  id,
  title: `Task ${id}`,
  status: "active",
  stage: "scope",
  events: [],
  ...fields,
});

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  reads = {};
  stored = {};
  shell.on("read_task", (args) => {
    const id = String(args.id);
    reads[id] = (reads[id] ?? 0) + 1;
    return stored[id] ?? new CommandFailure(`Task not found: ${id}`);
  });
});

afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  taskDocumentCache.clear();
  clearLiveStageContentCache();
  useTaskStore.getState().reset();
  useTaskStore.getState().openForProject();
  await shell.drain();
  FakeShell.uninstall();
});

describe("useTaskStore", () => {
  it("replaces the list on refresh and keeps it when a refresh fails", async () => {
    let answer: unknown = [
      { id: "a", title: "A", stage: "scope", status: "active", createdBy: null },
      { id: "b", title: "B", type: "bug" },
    ];
    shell.on("list_tasks", () => answer);
    await useTaskStore.getState().refresh();
    const first = useTaskStore.getState();
    expect(Object.keys(first.tasks)).toEqual(["a", "b"]);
    expect(first.tasks.a.type).toBe("task");
    expect("createdBy" in first.tasks.a).toBe(false);
    expect(first.tasks.b.type).toBe("bug");
    expect(first.hasLoadedOnce).toBe(true);
    answer = new CommandFailure("Failed to list tasks: disk");
    await useTaskStore.getState().refresh();
    expect(useTaskStore.getState().tasks).toBe(first.tasks);
    expect(useTaskStore.getState().loading).toBe(false);
  });

  it("takes in no list or summary of the project left behind, from a switch's start until the next one is open", async () => {
    // The back end answers for the project left behind until the switch reaches it.
    shell
      .on("list_tasks", () => [{ id: "old", title: "Old", stage: "design", status: "active" }])
      .on("reopen_task", (args) => record(String(args.id)));
    const store = () => useTaskStore.getState();
    const askedBefore = store().refresh();
    store().reset();
    store().holdForSwitch();
    await askedBefore;
    await store().refresh();
    store().setTask({ id: "late", title: "Late", stage: "scope", status: "active", type: "task" });
    expect([store().tasks, store().hasLoadedOnce, store().loading]).toEqual([{}, false, false]);

    shell.on("list_tasks", () => [{ id: "new", title: "New" }]);
    store().openForProject();
    await store().refresh();
    expect(Object.keys(store().tasks)).toEqual(["new"]);

    // A re-open asked for in a project the window has left, the next one open before it answers.
    const reopening = store().reopenTask("old");
    store().reset();
    store().holdForSwitch();
    store().openForProject();
    await reopening;
    expect(store().tasks).toEqual({});
  });

  it("stores a reopened task's summary and clears the just-completed mark after 1.5 s", async () => {
    shell.on("reopen_task", (args) =>
      record(String(args.id), { status: "active", stage: "implementation", phase: 1, secret: "x" }),
    );
    await useTaskStore.getState().reopenTask("t1", "fix the edge case");
    expect(shell.sent("reopen_task")[0].args).toEqual({ id: "t1", instructions: "fix the edge case" });
    expect(useTaskStore.getState().tasks.t1).toEqual({
      id: "t1",
      title: "Task t1",
      status: "active",
      stage: "implementation",
      phase: 1,
      type: "task",
    });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    useTaskStore.getState().setJustCompleted("t1");
    vi.advanceTimersByTime(1_499);
    expect(useTaskStore.getState().justCompletedTaskId).toBe("t1");
    vi.advanceTimersByTime(1);
    expect(useTaskStore.getState().justCompletedTaskId).toBeNull();
  });

  it("gives a task tab its status from the summary and the stage run", () => {
    useTaskStore.setState({
      tasks: {
        a: {
          id: "a",
          title: "A",
          stage: "review",
          status: "active",
          type: "task",
          currentStageStatus: "awaiting_approval",
        },
        b: { id: "b", title: "B", stage: "design", status: "active", type: "task" },
      },
    });
    useStageRunStore
      .getState()
      .setStageExecution("b", { taskId: "b", stage: "design", status: "running", progress: 0, startedAt: "" });
    expect([tabStatus("a"), tabStatus("b"), tabStatus("missing")]).toEqual(["awaiting-review", "running", "idle"]);
    useStageRunStore.getState().reset();
  });

  it("makes a summary from a full record with the default type", () => {
    expect(toTaskSummary(record("x", { type: undefined }))).toMatchObject({ id: "x", type: "task" });
  });
});

describe("TaskDocumentCache", () => {
  it("keeps the newest 20 of 21 reads, and shares one read per id", async () => {
    const cache = new TaskDocumentCache();
    for (let i = 0; i < 21; i++) stored[`t${i}`] = record(`t${i}`);
    for (let i = 0; i < 21; i++) await cache.read(`t${i}`);
    expect(cache.cachedIds()).toHaveLength(CACHE_LIMIT);
    expect(cache.has("t0")).toBe(false);
    expect(cache.has("t20")).toBe(true);
    const [a, b] = [cache.read("t5"), cache.read("t5")];
    expect(a).toBe(b);
    await a;
    expect(reads.t5).toBe(2);
    expect(cache.cachedIds().at(-1)).toBe("t5");
  });

  it("refetches a task once, 300 ms after the last of three quick changes", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const cache = new TaskDocumentCache();
    const refetch = vi.fn();
    cache.subscribe("t1", refetch);
    cache.onFolderChange({ affectedTaskIds: ["t1"] });
    vi.advanceTimersByTime(100);
    cache.onFolderChange({ affectedTaskIds: ["t1"] });
    vi.advanceTimersByTime(100);
    cache.onFolderChange({ affectedTaskIds: ["t1", "t2"] });
    vi.advanceTimersByTime(CHANGE_QUIET_MS - 1);
    expect(refetch).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(refetch).toHaveBeenCalledTimes(1);
  });

  it("refetches every shown task at once for a change without task ids, and re-reads the rest of the cache", async () => {
    const cache = new TaskDocumentCache();
    stored.c = record("c");
    await cache.read("c");
    const a = vi.fn();
    const b = vi.fn();
    cache.subscribe("a", a);
    cache.subscribe("b", b);
    cache.onFolderChange({ paths: [".korvane/config.yaml"] });
    expect([a.mock.calls.length, b.mock.calls.length]).toEqual([1, 1]);
    await waitFor(() => expect(reads.c).toBe(2));
  });

  it("listens to folder changes while anything is shown or cached, and stops after", async () => {
    const cache = new TaskDocumentCache();
    const leave = cache.subscribe("a", () => {});
    await waitFor(() => {
      expect(cache.listening).toBe(true);
      expect([...shell.listeners.values()]).toEqual(["fs:korvane-changed"]);
    });
    leave();
    expect(cache.listening).toBe(false);
    await waitFor(() => expect(shell.listeners.size).toBe(0));
  });
});

describe("useTask", () => {
  it("shows the record, and a change event for it refetches the mounted view", async () => {
    stored.t1 = record("t1", { title: "First" });
    const { result } = renderHook(() => useTask("t1"));
    await waitFor(() => expect(result.current.task?.title).toBe("First"));
    stored.t1 = record("t1", { title: "Renamed" });
    await shell.listening("fs:korvane-changed");
    act(() => shell.emit("fs:korvane-changed", { affectedTaskIds: ["t1"], paths: [] }));
    await waitFor(() => expect(result.current.task?.title).toBe("Renamed"));
    expect(reads.t1).toBe(2);
  });

  it("shows a failed read's message, and a cached record at once when the id changes", async () => {
    stored.b = record("b");
    await taskDocumentCache.read("b");
    const { result, rerender } = renderHook(({ id }) => useTask(id), { initialProps: { id: "missing" } });
    await waitFor(() => expect(result.current.error).toBe("Task not found: missing"));
    expect(result.current.task).toBeNull();
    rerender({ id: "b" });
    expect(result.current.task?.id).toBe("b");
    expect(reads.b).toBe(1);
  });

  it("never runs two reads at once, yet runs the one asked for meanwhile", async () => {
    shell.autoReply = false;
    stored.t = record("t");
    const { result } = renderHook(() => useTask("t"));
    expect(shell.sent("read_task")).toHaveLength(1);
    act(() => {
      result.current.refetch();
      result.current.refetch();
    });
    expect(shell.sent("read_task")).toHaveLength(1);
    const answer = (n: number) => {
      const posted = shell.sent("read_task")[n];
      shell.deliver([{ id: posted.id, ok: true, value: record("t", { title: `v${n}` }) }]);
    };
    await act(async () => answer(0));
    await waitFor(() => expect(shell.sent("read_task")).toHaveLength(2));
    await act(async () => answer(1));
    await waitFor(() => expect(result.current.task?.title).toBe("v1"));
    expect(shell.sent("read_task")).toHaveLength(2);
  });

  it("a view that starts from a kept record while another view's read is under way shows that read's answer", async () => {
    stored.t = record("t", { stage: "review" });
    await taskDocumentCache.read("t");
    shell.autoReply = false;
    // The stage moved on; the view that saw it reads the task again, and a view of the new stage opens meanwhile.
    const reading = taskDocumentCache.read("t");
    const { result } = renderHook(() => useTask("t"));
    expect(result.current.task?.stage).toBe("review");
    const posted = shell.sent("read_task").at(-1)!;
    await act(async () => {
      shell.deliver([{ id: posted.id, ok: true, value: record("t", { stage: "release" }) }]);
      await reading;
    });
    expect(result.current.task?.stage).toBe("release");
  });
});

describe("useLiveStageContent", () => {
  const designTask = (revision: number, body: string): TaskRecord =>
    record("t1", {
      stage: "design",
      stageContent: { design: body },
      events: [{ type: "stage_content_updated", stage: "design", revision, change_summary: `r${revision}` }],
    });

  function Pane({ task, refetch }: { task: TaskRecord | null; refetch: () => void }) {
    const live = useLiveStageContent("t1", "design", task, true, refetch);
    return <pre data-testid="live">{JSON.stringify({ ...live, history: live.history.map((h) => h.revision) })}</pre>;
  }
  const shown = () => JSON.parse(document.querySelector("[data-testid=live]")!.textContent!);
  /** A pane that showed the agent's write of revision 3 over the record's revision 1, then unmounted. */
  async function showLiveThenUnmount() {
    const first = render(<Pane task={designTask(1, "draft")} refetch={() => {}} />);
    await shell.quiet();
    act(() => shell.emit("mcp:stage-content-updated", { taskId: "t1", stage: "design", content: "live", revision: 3 }));
    await shell.quiet();
    first.unmount();
  }

  it("follows the agent's writes, ignores repeats and other tasks, and refetches once the event is live", async () => {
    const refetch = vi.fn();
    render(<Pane task={designTask(1, "draft")} refetch={refetch} />);
    await waitFor(() => {
      expect(refetch).toHaveBeenCalledTimes(1);
      expect(shown()).toMatchObject({ content: "draft", revision: 1, changeSummary: "r1", previousContent: null });
    });
    act(() => {
      shell.emit("mcp:stage-content-updated", {
        taskId: "t1",
        stage: "design",
        content: "second",
        changeSummary: "more",
        revision: 2,
      });
      shell.emit("mcp:stage-content-updated", {
        taskId: "t1",
        stage: "design",
        content: "second",
        changeSummary: "more",
        revision: 2,
      });
      shell.emit("mcp:stage-content-updated", { taskId: "t2", stage: "design", content: "other", revision: 9 });
      shell.emit("mcp:stage-content-updated", { taskId: "t1", stage: "review", content: "review", revision: 9 });
    });
    await waitFor(() =>
      expect(shown()).toMatchObject({
        content: "second",
        previousContent: "draft",
        revision: 2,
        changeSummary: "more",
        history: [2],
      }),
    );
  });

  it("takes a newer record over the page cache, and keeps the cache across a remount otherwise", async () => {
    await showLiveThenUnmount();
    const again = render(<Pane task={designTask(1, "draft")} refetch={() => {}} />);
    expect(shown()).toMatchObject({ content: "live", revision: 3 });
    again.rerender(<Pane task={designTask(5, "final")} refetch={() => {}} />);
    expect(shown()).toMatchObject({ content: "final", previousContent: "live", revision: 5, changeSummary: "r5" });
  });

  it("shows the record again once its task's page closed, and keeps another task's cache", async () => {
    await showLiveThenUnmount();
    forgetLiveStageContent("t10");
    const kept = render(<Pane task={designTask(1, "draft")} refetch={() => {}} />);
    expect(shown()).toMatchObject({ content: "live", revision: 3 });
    kept.unmount();
    forgetLiveStageContent("t1");
    render(<Pane task={designTask(1, "draft")} refetch={() => {}} />);
    expect(shown()).toMatchObject({ content: "draft", revision: 1, previousContent: null, history: [] });
  });
});

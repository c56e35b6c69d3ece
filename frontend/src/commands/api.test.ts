// The API layer fixes the argument keys of each command.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge } from "../bridge/bridge";
import { FakeShell } from "../test/fakeShell";
import * as backlog from "./api/backlog";
import * as knowledge from "./api/knowledge";
import * as project from "./api/project";
import * as stages from "./api/stages";
import * as sync from "./api/sync";
import * as tasks from "./api/tasks";

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell();
  shell.autoReply = false;
  installBridge();
});
afterEach(() => FakeShell.uninstall());

function argsOf(call: () => Promise<unknown>): Record<string, unknown> {
  void call().catch(() => {});
  const last = shell.posted[shell.posted.length - 1];
  return last.args;
}

describe("command arguments", () => {
  it("sends an empty object for a command without arguments", () => {
    void project.getInitialPath();
    expect(shell.posted[0]).toMatchObject({ cmd: "get_initial_path", raw: { args: "{}" } });
  });

  it("sends every optional key of create_task as null when only the title is given", () => {
    expect(argsOf(() => tasks.createTask({ title: "Ship it" }))).toEqual({
      title: "Ship it",
      taskType: null,
      priority: null,
      source: null,
      sourceSystem: null,
      sourceId: null,
      sourceUrl: null,
      initialContext: null,
      images: null,
      baseBranchOverride: null,
    });
  });

  it("sends only the named fields of a backlog edit", () => {
    expect(argsOf(() => backlog.updateBacklogItem("b-1", { size: "M" }))).toEqual({ itemId: "b-1", size: "M" });
    expect(argsOf(() => backlog.updateBacklogItem("b-1", { epic: null, labels: undefined }))).toEqual({
      itemId: "b-1",
      epic: null,
    });
  });

  it.each([
    [
      "loop_back_to_implementation",
      () => stages.loopBackToImplementation("t", "tests fail"),
      { id: "t", reason: "tests fail", detail: null },
    ],
    [
      "start_review_run",
      () => knowledge.startReviewRun({}, ["security"], "manual"),
      { scope: {}, lenses: ["security"], trigger: "manual", lensHead: null },
    ],
    ["run_consolidation", () => knowledge.runConsolidation(), { taskId: null }],
    ["list_discussions", () => stages.listDiscussions("t"), { taskId: "t", sectionId: null, status: null }],
    [
      "add_discussion",
      () => stages.addDiscussion("t", "a.html", "s1", "hi"),
      { taskId: "t", artifactPath: "a.html", sectionId: "s1", parentId: null, body: "hi" },
    ],
    ["get_task_diff", () => tasks.getTaskDiff("t"), { id: "t", includeWorkingTree: false }],
    [
      "get_task_file_lines",
      () => tasks.getTaskFileLines("t", "a.c"),
      { id: "t", path: "a.c", includeWorkingTree: false },
    ],
    ["list_memory_entries", () => knowledge.listMemoryEntries(), { includeArchived: false }],
    ["get_memory_health", () => knowledge.getMemoryHealth(), {}],
    ["telemetry_track", () => sync.telemetryTrack("shortcut.used"), { eventName: "shortcut.used", properties: null }],
    [
      "report_frontend_error",
      () => project.reportFrontendErrorCommand({ errorType: "Error", message: "m" }),
      { errorType: "Error", message: "m", stack: null, componentStack: null },
    ],
  ] as const)("%s sends its fixed keys", (cmd, call, expected) => {
    const args = argsOf(call);
    expect(shell.posted[shell.posted.length - 1].cmd).toBe(cmd);
    expect(args).toEqual(expected);
  });
});

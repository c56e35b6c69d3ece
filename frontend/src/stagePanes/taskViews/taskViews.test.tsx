// The reverted and active-elsewhere task views over the real stores and bridge.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../../bridge/bridge";
import { useAppStore } from "../../stores/appStore";
import { useBacklogStore } from "../../stores/backlogStore";
import { useTaskStore } from "../../stores/taskStore";
import { useTaskViewStore } from "../../stores/taskViewStore";
import { TaskTabContent } from "../TaskTabContent";
import { taskDocumentCache } from "../../tasks/taskDocumentCache";
import type { TaskRecord, TaskSummary } from "../../tasks/types";
import { CommandFailure, FakeShell } from "../../test/fakeShell";
import { ageText, dateTimeText, phaseLine, readTime } from "./taskViewText";

// Ages read against one fixed instant, so no test depends on the hour it runs at.
const NOW = Date.parse("2026-05-01T12:00:00Z");

// The backlog view is switched off in the product; the reverted view's button follows the switch.
const built = vi.hoisted(() => ({ backlog: false }));
vi.mock("../../surfaces/builtSurfaces", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../surfaces/builtSurfaces")>()),
  get BACKLOG_VIEW_BUILT() {
    return built.backlog;
  },
}));

const MINUTE = 60_000;

describe("revert age", () => {
  it.each([
    [0, "just now"],
    [59_000, "just now"],
    [MINUTE, "1 minute ago"],
    [59 * MINUTE + 59_000, "59 minutes ago"],
    [90 * MINUTE, "1 hour ago"],
    [23 * 60 * MINUTE + 59 * MINUTE, "23 hours ago"],
    [24 * 60 * MINUTE, "1 day ago"],
    [3 * 24 * 60 * MINUTE + 5 * MINUTE, "3 days ago"],
    [-5 * MINUTE, "just now"],
  ])("%d ms ago reads %s", (elapsed, text) => {
    expect(ageText(elapsed)).toBe(text);
  });

  it.each([[undefined], [null], [""], ["yesterday-ish"]])("%j is no readable time", (value) => {
    expect(readTime(value as string | null | undefined)).toBeNull();
  });

  it("writes the date with an abbreviated month and the time on a 24-hour clock", () => {
    expect(dateTimeText(new Date(2026, 2, 7, 21, 5), "en-US")).toBe("Mar 7, 2026 · 21:05");
    expect(dateTimeText(new Date(2026, 0, 2, 0, 4), "en-GB")).toBe("2 Jan 2026 · 00:04");
  });
});

describe("phase line", () => {
  it.each([
    ["implementation", 0, 3, "Phase 1 of 3"],
    ["implementation", 1, 3, "Phase 2 of 3"],
    ["implementation", 3, 3, "Phase 3 of 3"],
    ["implementation", 7, 3, "Phase 3 of 3"],
    ["implementation", undefined, 2, "Phase 1 of 2"],
    ["implementation", 0, 0, null],
    ["implementation", 0, undefined, null],
    ["review", 2, 3, null],
  ])("%s at phase %j of %j", (stage, phase, total, line) => {
    expect(phaseLine(stage, phase, total)).toBe(line);
  });
});

let shell: FakeShell;
let records: Record<string, TaskRecord>;

function withTask(summary: Partial<TaskSummary>, record: Partial<TaskRecord> = {}) {
  const full: TaskSummary = {
    id: "t1",
    title: "Saved drafts",
    stage: "implementation",
    status: "active",
    type: "task",
    ...summary,
  };
  records[full.id] = { id: full.id, title: full.title, stage: full.stage, status: full.status, events: [], ...record };
  useTaskStore.setState({ tasks: { [full.id]: full }, hasLoadedOnce: true });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"], now: NOW });
  shell = new FakeShell();
  installBridge();
  records = {};
  built.backlog = false;
  shell
    .on("read_task", (args) => records[String(args.id)] ?? new CommandFailure(`Task not found: ${String(args.id)}`))
    .on("list_pty_sessions", () => [])
    .on("list_context_readings", () => ({}));
});

afterEach(async () => {
  vi.useRealTimers();
  cleanup();
  await shell.drain();
  taskDocumentCache.clear();
  useTaskStore.getState().reset();
  useBacklogStore.getState().reset();
  useTaskViewStore.setState({ viewingStages: {} });
  useAppStore.setState({ openTabs: [], activeTabId: null });
  FakeShell.uninstall();
});

const reverted = (fields: Partial<TaskSummary> = {}) =>
  withTask({
    revertedToBacklog: true,
    status: "cancelled",
    cancelledAt: new Date(NOW - 90 * MINUTE).toISOString(),
    ...fields,
  });

describe("reverted task view", () => {
  it("records the revert: bar chip, hero, age with its date and the stage with its phase", async () => {
    reverted({ phase: 1, totalPhases: 3 });
    render(<TaskTabContent taskId="t1" />);
    const view = screen.getByTestId("reverted-task-view");
    expect(within(screen.getByTestId("stage-nav")).getByText("Reverted")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Saved drafts" })).toBeTruthy();
    expect(view.textContent).toContain("Reverted to backlog");
    expect(view.textContent).toContain("This task is no longer active.");
    expect(screen.getByText("1 hour ago")).toBeTruthy();
    expect(screen.getByText(/ · \d\d:\d\d$/)).toBeTruthy();
    const pill = screen.getByTestId("task-view-stage");
    expect(pill.textContent).toBe("Implementation");
    expect(pill.style.getPropertyValue("--reverted-stage-color")).toBe("var(--stage-implementation)");
    expect(screen.getByText("Phase 2 of 3")).toBeTruthy();
    expect(screen.getByRole("tab", { name: "Implementation, reverted — view" })).toBeTruthy();
  });

  it.each([[undefined], ["not a time"]])("a revert time of %j shows 'Time not recorded'", (cancelledAt) => {
    reverted({ cancelledAt: cancelledAt as string | undefined });
    render(<TaskTabContent taskId="t1" />);
    expect(screen.getByText("Time not recorded")).toBeTruthy();
  });

  it("an unknown stage shows a dash without a colour", () => {
    reverted({ stage: "triage" });
    render(<TaskTabContent taskId="t1" />);
    const pill = screen.getByTestId("task-view-stage");
    expect(pill.textContent).toBe("—");
    expect(pill.getAttribute("style")).toBeNull();
  });

  it("offers no backlog button while the backlog view is not built", () => {
    reverted({ revertedBacklogItemId: "b-1" });
    render(<TaskTabContent taskId="t1" />);
    expect(screen.queryByRole("button", { name: /backlog/i })).toBeNull();
  });

  it.each([
    ["the revert's item", { revertedBacklogItemId: "b-rev", sourceId: "b-src" }, "View backlog item", "b-rev"],
    ["the source item", { revertedBacklogItemId: null, sourceId: "b-src" }, "View backlog item", "b-src"],
    ["no item", { revertedBacklogItemId: null, sourceId: null }, "Open backlog", null],
  ])("with the backlog built, leads to %s", (_, fields, label, selected) => {
    built.backlog = true;
    useBacklogStore.getState().setSelectedItem("stale");
    reverted(fields);
    render(<TaskTabContent taskId="t1" />);
    fireEvent.click(screen.getByRole("button", { name: label }));
    expect(useBacklogStore.getState().selectedItemId).toBe(selected);
    expect(useAppStore.getState().openTabs).toEqual([{ id: "backlog", title: "Backlog", type: "backlog" }]);
    expect(useAppStore.getState().activeTabId).toBe("backlog");
  });

  it.each([
    ["an earlier stage", "Scope, completed — view", "scope"],
    ["the stage it was reverted at", "Review, reverted — view", "review"],
  ])("choosing %s shows its pane instead of the view", (_, tab, stage) => {
    reverted({ stage: "review" });
    render(<TaskTabContent taskId="t1" />);
    fireEvent.click(screen.getByRole("tab", { name: tab }));
    expect(screen.queryByTestId("reverted-task-view")).toBeNull();
    expect(useTaskViewStore.getState().viewingStages.t1).toBe(stage);
  });
});

describe("active-elsewhere view", () => {
  const foreign = (fields: Partial<TaskSummary> = {}, record: Partial<TaskRecord> = {}) =>
    withTask(
      { ownership: "foreign", ownerBuilder: { displayName: "Ada Lovelace", avatarUrl: null }, ...fields },
      record,
    );

  it("says who owns the task and where it stands, with the workflow's stages and no controls", async () => {
    foreign({ phase: 3, totalPhases: 3 }, { workflow: { stages: ["scope", "implementation", "review", "release"] } });
    render(<TaskTabContent taskId="t1" />);
    const bar = screen.getByTestId("stage-nav");
    expect(within(bar).getByText("Active elsewhere")).toBeTruthy();
    // The task's own workflow arrives after the first render: wait until its stages replace the default ones.
    await waitFor(() => expect(within(bar).queryByRole("tab", { name: /Design/ })).toBeNull());
    expect(within(bar).getByRole("tab", { name: "Review, pending" })).toBeTruthy();
    expect(within(bar).queryByRole("button", { name: "Interject" })).toBeNull();
    expect(screen.getByRole("img", { name: "Ada Lovelace" }).textContent).toBe("AL");
    expect(screen.getByText("Phase 3 of 3")).toBeTruthy();
    const pill = screen.getByTestId("task-view-stage");
    expect(pill.style.getPropertyValue("--foreign-stage-color")).toBe("var(--stage-implementation)");
    expect(screen.getByTestId("active-elsewhere-view").textContent).toContain("only the owning machine can advance it");
    expect(screen.queryAllByRole("button").filter((button) => button.getAttribute("role") !== "tab")).toEqual([]);
  });

  it.each([
    ["missing", null],
    ["nameless", { displayName: "  " }],
  ])("an owner record that is %s reads 'another machine'", (_, owner) => {
    foreign({ ownerBuilder: owner });
    render(<TaskTabContent taskId="t1" />);
    expect(screen.getByText("another machine")).toBeTruthy();
  });

  it.each(["completed", "archived", "cancelled"])("a %s foreign task shows its stage pane instead", (status) => {
    foreign({ status });
    render(<TaskTabContent taskId="t1" />);
    expect(screen.queryByTestId("active-elsewhere-view")).toBeNull();
  });
});

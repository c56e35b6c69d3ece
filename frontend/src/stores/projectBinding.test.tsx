// Each caller that waits on the back end and then adds or opens a task, over the real stores and
// bridge: the project switches while it waits, and its answer must not land in the next project,
// whose task (or backlog item) of the same id stands in the way.
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BulkDeleteBacklogDialog, BulkStartBacklogDialog } from "../backlog/BulkBacklogDialogs";
import { firstTaskHandlers } from "../onboarding/firstTask/firstTaskHandlers";
import { CreateTaskFromChatDialog } from "../sessionPanes/CreateTaskFromChatDialog";
import { ReleasePane } from "../stagePanes/release/ReleasePane";
import { FollowUpTaskDialog } from "../taskActions/FollowUpTaskDialog";
import { ReopenTaskDialog } from "../taskActions/ReopenTaskDialog";
import { PROJECT_LEFT_TEXT } from "../taskCreation/creationFlows";
import { NewTaskDialog } from "../taskCreation/NewTaskDialog";
import type { TaskRecord } from "../tasks/types";
import type { FakeShell } from "../test/fakeShell";
import { resetStagePane, stagePaneShell } from "../test/stagePaneShell";
import { startFixTask } from "../workspace/syncMenuActions";
import { useAppStore } from "./appStore";
import { useBacklogStore, type BacklogItem } from "./backlogStore";
import { useChatStore, type ChatRecord } from "./chatStore";
import { useTaskStore } from "./taskStore";
import { useToastStore } from "./toastStore";

let shell: FakeShell;
let records: Record<string, TaskRecord>;
const onClose = vi.fn();

const made = (id: string, title: string): TaskRecord => ({ id, title, stage: "scope", status: "active", events: [] });
const NAMESAKE = "The next project's own";
const item = (id: string, title: string): BacklogItem => ({ id, title, rawText: title, type: "task" }) as BacklogItem;
const toasts = () => useToastStore.getState().toasts.map((toast) => [toast.message, toast.variant]);
const left = (what: string) => [`${what} in "first", which is no longer open`, "info"];
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const typeInto = (label: string, value: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value } });

/**
 * What a switch to a recent project does to the stores while a call is on its way: the hold, the
 * next project opened, and its own task and backlog item under the ids the answer will carry.
 */
function switchProject(taskId: string, itemIds: string[] = []): void {
  useTaskStore.getState().reset();
  useTaskStore.getState().holdForSwitch();
  useAppStore.setState({ projectPath: "/projects/next", openTabs: [], activeTabId: null });
  useBacklogStore.getState().reset();
  useTaskStore.getState().openForProject();
  useTaskStore.getState().setTask({ id: taskId, title: NAMESAKE, stage: "design", status: "active", type: "task" });
  // From here the back end answers for the next project.
  for (const id of Object.keys(records)) delete records[id];
  records[taskId] = { ...made(taskId, NAMESAKE), stage: "design" };
  for (const id of itemIds) useBacklogStore.getState().setItem(item(id, NAMESAKE));
}

/** The command whose answer comes after the switch: the switch happens once the call is sent. */
function answerAfterSwitch(command: string, answer: (args: Record<string, unknown>) => unknown, taskId = "kv-7") {
  let switched = false;
  shell.on(command, (args) => {
    if (!switched) switchProject(taskId, ["bli-1", "bli-2"]);
    switched = true;
    return answer(args);
  });
}

const chat: ChatRecord = {
  chatId: "c1",
  tabId: "c1",
  lastSessionId: "s-old",
  claudeSessionId: null,
  title: "Chat: Flaky login",
  createdAt: "2026-03-01T10:00:00.000Z",
  insights: [{ id: "f1", kind: "finding", title: "Retries hide the failure", summary: "In short.", fileRefs: [] }],
  promotedTaskIds: [],
  promotedInsightIds: [],
  userRenamed: false,
  pendingResume: false,
};

beforeEach(() => {
  records = {};
  onClose.mockReset();
  shell = stagePaneShell(records)
    .on("set_stage_models", () => null)
    .on("set_gate_policies", () => null)
    .on("list_repo_branches", () => ["main"])
    .on("read_config", () => ({ defaults: {} }))
    .on("get_repo_head_branch", () => "main")
    .on("get_reopen_plan", () => ({ branch: "feature/kv-7", source: "local" }))
    .on("list_backlog_items", () => [])
    .on("annotate_chat_promoted", () => null)
    .on("create_task", () => made("kv-7", "Add dark mode"));
  useAppStore.setState({ projectPath: "/projects/first" });
  useTaskStore.getState().openForProject();
});

afterEach(async () => {
  await resetStagePane(shell);
  useBacklogStore.getState().reset();
  useChatStore.getState().reset();
  useAppStore.setState({ projectPath: null, view: "loading" });
});

interface Caller {
  /** Readies the shell so that the awaited answer comes after the switch. */
  arrange: () => void;
  /** Starts the caller as the builder would. */
  start: () => Promise<void> | void;
  /** What the builder sees once the answer is in: a toast naming the project left, or the refusal. */
  told: () => void;
  /** Calls that would have acted on the next project's namesake. */
  neverSent: string[];
}

const created = (title = "Add dark mode", id = "kv-7") => left(`Task ${id} "${title}" was created`);

async function typeNewTask() {
  render(<NewTaskDialog open onClose={onClose} />);
  fireEvent.change(screen.getByRole("textbox", { name: "What do you want to build?" }), {
    target: { value: "Add dark mode" },
  });
  await shell.quiet();
  fireEvent.click(button("Create"));
}

const CALLERS: [string, Caller][] = [
  [
    "a new task",
    {
      arrange: () => answerAfterSwitch("create_task", () => made("kv-7", "Add dark mode")),
      start: typeNewTask,
      told: () => expect(toasts()).toContainEqual(created()),
      neverSent: ["set_stage_models", "set_gate_policies", "start_stage_agent"],
    },
  ],
  [
    "a new task, the switch while its options are stored",
    {
      arrange: () => answerAfterSwitch("set_stage_models", () => null),
      start: typeNewTask,
      told: () => expect(toasts()).toContainEqual(created()),
      neverSent: ["start_stage_agent"],
    },
  ],
  [
    "an imported issue",
    {
      arrange: () => answerAfterSwitch("import_external", () => made("kv-7", "Importing 12")),
      start: async () => {
        render(<NewTaskDialog open onClose={onClose} />);
        fireEvent.click(
          within(screen.getByRole("tablist", { name: "Creation mode" })).getByRole("tab", { name: "Import" }),
        );
        fireEvent.change(screen.getByRole("textbox", { name: "Issue URL or ID" }), { target: { value: "eng-12" } });
        await shell.quiet();
        fireEvent.click(button("Import"));
      },
      told: () => expect(toasts()).toContainEqual(created("Importing 12")),
      neverSent: ["set_stage_models", "start_stage_agent"],
    },
  ],
  [
    "a backlog item promoted",
    {
      arrange: () => answerAfterSwitch("promote_backlog_item", () => made("kv-7", "Dark mode")),
      start: () => {
        render(<NewTaskDialog open onClose={onClose} backlogItem={item("bli-1", "Dark mode")} />);
        fireEvent.click(button("Create"));
      },
      told: () => expect(toasts()).toContainEqual(created("Dark mode")),
      neverSent: ["set_stage_models", "start_stage_agent"],
    },
  ],
  [
    "a backlog item whose edits were saved first",
    {
      arrange: () => answerAfterSwitch("update_backlog_item", (args) => item("bli-1", String(args.title))),
      start: async () => {
        render(<NewTaskDialog open onClose={onClose} backlogItem={item("bli-1", "Dark mode")} />);
        fireEvent.change(screen.getByRole("textbox", { name: "Task title" }), { target: { value: "Dark theme" } });
        await shell.quiet();
        fireEvent.click(button("Create"));
      },
      told: () => expect(screen.getByRole("alert").textContent).toBe(PROJECT_LEFT_TEXT),
      neverSent: ["promote_backlog_item", "start_stage_agent"],
    },
  ],
  [
    "a task from a chat",
    {
      arrange: () => answerAfterSwitch("create_task", () => made("kv-7", "Flaky login")),
      start: async () => {
        useChatStore.setState({ chats: { c1: chat } });
        render(<CreateTaskFromChatDialog open chat={chat} onClose={onClose} />);
        await shell.quiet();
        fireEvent.click(button("Create"));
      },
      told: () => expect(toasts()).toContainEqual(created("Flaky login")),
      neverSent: ["set_stage_models", "start_stage_agent", "annotate_chat_promoted"],
    },
  ],
  [
    "a follow-up",
    {
      arrange: () => answerAfterSwitch("create_followup_task", () => made("kv-7", "Follow-up: Saved drafts")),
      start: () => {
        render(<FollowUpTaskDialog open onClose={onClose} parentTaskId="t1" parentTitle="Saved drafts" />);
        typeInto("Story Brief", "Export too");
        fireEvent.click(button("Create"));
      },
      told: () => expect(toasts()).toContainEqual(left('Follow-up task kv-7 "Follow-up: Saved drafts" was created')),
      neverSent: ["start_stage_agent"],
    },
  ],
  [
    "a re-open",
    {
      arrange: () => answerAfterSwitch("reopen_task", () => ({ ...made("kv-7", "Saved drafts"), stage: "review" })),
      start: async () => {
        render(<ReopenTaskDialog open onClose={onClose} taskId="kv-7" taskTitle="Saved drafts" />);
        await waitFor(() => expect(button("Re-open").disabled).toBe(false));
        fireEvent.click(button("Re-open"));
      },
      told: () => expect(toasts()).toContainEqual(left('Task kv-7 "Saved drafts" was re-opened')),
      neverSent: [],
    },
  ],
  [
    "a bulk start, the switch after its first item",
    {
      arrange: () => answerAfterSwitch("promote_backlog_item", () => made("kv-7", "First")),
      start: () => {
        const items = [item("bli-1", "First"), item("bli-2", "Second")];
        render(<BulkStartBacklogDialog open items={items} onClose={onClose} onComplete={vi.fn()} />);
        fireEvent.click(button("Start"));
      },
      told: () => expect(toasts()).toContainEqual(left("Starting stopped after 1 of 2 backlog items")),
      neverSent: ["start_stage_agent"],
    },
  ],
  [
    "a bulk delete, the switch after its first item",
    {
      arrange: () => answerAfterSwitch("delete_backlog_item", () => null),
      start: () => {
        const items = [item("bli-1", "First"), item("bli-2", "Second")];
        render(<BulkDeleteBacklogDialog open items={items} onClose={onClose} onComplete={vi.fn()} />);
        fireEvent.click(button("Delete"));
      },
      told: () => expect(toasts()).toContainEqual(left("Deleting stopped after 1 of 2 backlog items")),
      neverSent: [],
    },
  ],
  [
    "a release completed",
    {
      arrange: () => {
        records["kv-7"] = {
          ...made("kv-7", "Saved drafts"),
          stage: "release",
          stages: { release: { status: "awaiting_approval" } },
        };
        useTaskStore.setState({
          tasks: { "kv-7": { id: "kv-7", title: "Saved drafts", stage: "release", status: "active", type: "task" } },
        });
        const completed = { ...records["kv-7"], status: "completed" };
        answerAfterSwitch("complete_task", () => completed);
      },
      start: async () => {
        render(<ReleasePane taskId="kv-7" stage="release" />);
        fireEvent.click(await screen.findByTestId("complete-task"));
      },
      told: () => expect(toasts()).toContainEqual(left("Task kv-7 was completed")),
      neverSent: [],
    },
  ],
  [
    "a fix task from the sync menu",
    {
      arrange: () => answerAfterSwitch("create_task", () => made("kv-7", "Fix push access")),
      start: () => void startFixTask({ title: "Fix push access", initialContext: "The push was refused." }),
      told: () => expect(toasts()).toContainEqual(created("Fix push access")),
      neverSent: ["start_stage_agent"],
    },
  ],
  [
    "the first task, written",
    {
      arrange: () => answerAfterSwitch("create_task", () => made("kv-7", "Add dark mode")),
      start: () => void firstTaskHandlers().onWrite("Add dark mode"),
      told: () => expect(toasts()).toContainEqual(created()),
      neverSent: ["start_stage_agent"],
    },
  ],
];

describe("an answer that comes after a project switch", () => {
  it.each(CALLERS)("of %s adds, opens and starts nothing in the next project", async (_, caller) => {
    caller.arrange();
    await caller.start();
    await waitFor(caller.told);
    await shell.settleBeforeAbsence();
    const tasks = useTaskStore.getState();
    expect(Object.values(tasks.tasks).map((task) => [task.id, task.title])).toEqual([["kv-7", NAMESAKE]]);
    expect(tasks.justCompletedTaskId).toBeNull();
    expect(useAppStore.getState().openTabs).toEqual([]);
    expect(useAppStore.getState().view).not.toBe("main");
    // The next project's items of the ids the run had not reached yet are neither touched nor hidden.
    expect(Object.values(useBacklogStore.getState().items).map((kept) => [kept.id, kept.title])).toEqual([
      ["bli-1", NAMESAKE],
      ["bli-2", NAMESAKE],
    ]);
    expect(shell.sent("promote_backlog_item").length + shell.sent("delete_backlog_item").length).toBeLessThanOrEqual(1);
    for (const command of caller.neverSent) expect(shell.sent(command)).toEqual([]);
  });
});

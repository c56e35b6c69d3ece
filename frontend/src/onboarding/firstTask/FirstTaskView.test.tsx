// The first-task view with the root's handlers, over the real stores, the window-wide event
// subscriptions and the stand-in shell: what each path shows, sends and leaves behind.
import { act, cleanup, fireEvent, render, screen, within, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { readActivationFunnel } from "../../autonomy/activation";
import { useGlobalSubscriptions } from "../../app/useGlobalSubscriptions";
import { installBridge } from "../../bridge/bridge";
import { initAnalytics } from "../../reporting/analytics";
import { provideAnalyticsClient } from "../../reporting/clients";
import { useAppStore } from "../../stores/appStore";
import { useBacklogStore } from "../../stores/backlogStore";
import { useTaskStore } from "../../stores/taskStore";
import { useTaskSuggestionsStore } from "../../stores/taskSuggestionsStore";
import { useToastStore } from "../../stores/toastStore";
import { RecordingAnalyticsClient } from "../../test/fakeAnalyticsClient";
import { CommandFailure, FakeShell } from "../../test/fakeShell";
import { useSetupCompleteStore } from "../setupCompleteStore";
import { firstTaskHandlers } from "./firstTaskHandlers";
import { FirstTaskView } from "./FirstTaskView";

const SUGGESTIONS_EVENT = "korvane:task-suggestions-changed";
const PROPOSALS = [
  {
    title: "Add a CSV export",
    brief: "Export the report table as CSV.\nBuilders copy it by hand today.",
    type: "task",
  },
  { title: "Cache the profile lookup", brief: "Keep the last profile for a minute.", type: "improvement" },
  {
    title: "Fix the empty-state crash",
    brief: "Guard the list against no rows.\nIt crashes on fresh projects.",
    type: "bug",
  },
];

let shell: FakeShell;
let analytics: RecordingAnalyticsClient;
let changeRepository: ReturnType<typeof vi.fn>;
let errorLog: ReturnType<typeof vi.spyOn>;

const args = (command: string) => shell.sent(command).map((posted) => posted.args);
/** What create_task is sent for a text typed or picked here. */
const created = (title: string, initialContext: string, taskType: string | null = null) => ({
  title,
  taskType,
  priority: null,
  source: null,
  sourceSystem: null,
  sourceId: null,
  sourceUrl: null,
  initialContext,
  images: null,
  baseBranchOverride: null,
});
const toasts = () => useToastStore.getState().toasts.map((toast) => [toast.message, toast.variant]);
const captured = () => analytics.calls.filter((call) => call[0] === "capture").map((call) => [call[1], call[2]]);
const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;
/** A tile is named by all it shows; its title leads. */
const tab = (title: string) => screen.getByRole("tab", { name: new RegExp(`^${title}`) });
const logged = () => errorLog.mock.calls.map((call) => call[0]);

function Root({ mcpServers = [] as unknown }) {
  useGlobalSubscriptions();
  return (
    <FirstTaskView
      repoInfo={{ path: "/srv/repo", hasKorvane: true, mcpServers }}
      onChangeRepository={changeRepository}
      {...firstTaskHandlers()}
    />
  );
}

async function show(mcpServers: unknown = []) {
  render(<Root mcpServers={mcpServers} />);
  await shell.listening(SUGGESTIONS_EVENT);
}

// The view answers a keystroke or a click in the same render; what it sends is waited on where checked.
function type(field: HTMLElement, value: string) {
  fireEvent.change(field, { target: { value } });
}

function press(target: HTMLElement) {
  fireEvent.click(target);
}

/** Holds every answer from now on; `release` answers the held calls and lets the rest through. */
function holdReplies() {
  const from = shell.posted.length;
  shell.autoReply = false;
  return () => {
    shell.autoReply = true;
    for (const posted of shell.posted.slice(from))
      shell.deliver([{ id: posted.id, ...shell.answer(posted.cmd, posted.args) }]);
  };
}

beforeAll(() => {
  vi.stubEnv("VITE_KORVANE_ANALYTICS_KEY", "phc_test");
  vi.stubEnv("VITE_KORVANE_ANALYTICS_HOST", "https://analytics.example.invalid");
  analytics = new RecordingAnalyticsClient();
  provideAnalyticsClient(analytics);
  const log = vi.spyOn(console, "log").mockImplementation(() => {});
  initAnalytics({ distinctId: "device:1", mode: "standard", sessionRecordingEnabled: false });
  analytics.load();
  log.mockRestore();
});

beforeEach(() => {
  localStorage.clear();
  analytics.calls.length = 0;
  changeRepository = vi.fn();
  errorLog = vi.spyOn(console, "error").mockImplementation(() => {});
  useAppStore.setState({ view: "first-task", projectPath: "/srv/repo" });
  useSetupCompleteStore.setState({ dismissed: false });
  shell = new FakeShell()
    .on("create_task", ({ title, taskType }) => ({
      id: "kv-1",
      title: String(title),
      stage: "scope",
      status: "active",
      type: typeof taskType === "string" ? taskType : "task",
    }))
    .on("import_external", ({ sourceId }) => ({
      id: "kv-2",
      title: `Issue ${String(sourceId)}`,
      stage: "scope",
      status: "active",
      type: "bug",
    }))
    .on("suggest_starter_tasks", () => ({ sessionId: "sugg-1" }))
    .on("start_stage_agent", () => ({ sessionId: "scope-1" }))
    .on("list_backlog_items", () => [{ id: "bl-1", title: "Promoted" }])
    .on("list_tasks", () => []);
  installBridge();
});

afterEach(async () => {
  cleanup();
  await shell.drain();
  FakeShell.uninstall();
  useAppStore.getState().resetForProjectSwitch();
  useTaskStore.getState().reset();
  useBacklogStore.getState().reset();
  useTaskSuggestionsStore.getState().reset();
  useToastStore.setState({ toasts: [] });
});

describe("the path tiles", () => {
  it("start on writing and switch panels, capturing only a change of path, keeping what each panel holds", async () => {
    await show();
    expect(screen.getByRole("heading", { name: "Start your first task" })).toBeTruthy();
    const tiles = within(screen.getByRole("tablist", { name: "How to start your first task" })).getAllByRole("tab");
    expect(tiles.map((tile) => tile.textContent)).toEqual([
      "Import a taskPull in an issue from a tracker you already use.",
      "Write your ownDescribe a task in your own words.",
      "Let korvane suggestGet 3 right-sized ideas drawn from your codebase.",
    ]);
    expect(tab("Write your own").getAttribute("aria-selected")).toBe("true");
    expect(screen.getByRole("tabpanel").id).toBe(tab("Write your own").getAttribute("aria-controls"));

    type(screen.getByRole("textbox", { name: "Describe your task" }), "Add a dark mode");
    press(tab("Write your own"));
    expect(captured()).toEqual([]);

    press(tab("Import a task"));
    type(screen.getByRole("textbox", { name: "Issue URL" }), "ACM-7");
    press(tab("Let korvane suggest"));
    expect(screen.getByRole("button", { name: "Suggest 3 tasks" })).toBeTruthy();
    press(tab("Write your own"));
    expect((screen.getByRole("textbox", { name: "Describe your task" }) as HTMLTextAreaElement).value).toBe(
      "Add a dark mode",
    );
    press(tab("Import a task"));
    expect((screen.getByRole("textbox", { name: "Issue URL" }) as HTMLInputElement).value).toBe("ACM-7");
    expect(captured()).toEqual([
      ["onboarding_first_task_path_selected", { path: "import" }],
      ["onboarding_first_task_path_selected", { path: "suggest" }],
      ["onboarding_first_task_path_selected", { path: "write" }],
      ["onboarding_first_task_path_selected", { path: "import" }],
    ]);
  });

  it("move with the arrow keys like any tab list", async () => {
    await show();
    fireEvent.keyDown(tab("Write your own"), { key: "ArrowRight" });
    expect(tab("Let korvane suggest").getAttribute("aria-selected")).toBe("true");
    expect(document.activeElement).toBe(tab("Let korvane suggest"));
    fireEvent.keyDown(tab("Let korvane suggest"), { key: "ArrowRight" });
    expect(tab("Import a task").getAttribute("aria-selected")).toBe("true");
  });

  it("offer the way back to choosing a repository, and the safety note", async () => {
    await show();
    press(button("Change repository"));
    expect(changeRepository).toHaveBeenCalledTimes(1);
    expect(screen.getByText("Safe to try.").tagName).toBe("STRONG");
    expect(screen.getByText("Safe to try.").parentElement?.textContent).toBe(
      "Safe to try. korvane works on a separate branch in an isolated worktree — your current branch stays untouched, and nothing is committed, merged, or pushed without your review.",
    );
  });
});

describe("connected trackers", () => {
  it.each([
    [["linear-mcp", "filesystem"], "1 tracker connected", ["Linear"]],
    [["Atlassian", "github", "memory"], "2 trackers connected", ["GitHub Issues", "Jira"]],
    [
      ["linear", "jira", "sentry-prod", "GitLab", "github"],
      "5 trackers connected",
      ["Linear", "GitHub Issues", "Jira", "Sentry", "GitLab"],
    ],
  ])("with servers %j the import tile reads %j and the panel shows a chip each", async (servers, count, chips) => {
    await show(servers);
    expect(tab("Import a task").textContent).toContain(count);
    press(tab("Import a task"));
    expect(
      screen.getByText("Pick the tracker, then paste the issue URL. korvane fetches it and creates your task."),
    ).toBeTruthy();
    expect(
      within(screen.getByRole("list", { name: "Connected trackers" }))
        .getAllByRole("listitem")
        .map((chip) => chip.textContent),
    ).toEqual(chips);
  });

  it("without any, the tile shows no count and the panel the note, and a pasted link still imports", async () => {
    await show(["filesystem"]);
    expect(tab("Import a task").textContent).not.toContain("connected");
    press(tab("Import a task"));
    expect(
      screen.getByText(
        "No trackers connected. Connect Linear, Jira, GitHub, or Sentry later in Settings — for now you can write your own task or let korvane suggest one.",
      ),
    ).toBeTruthy();
    expect(screen.queryByRole("list", { name: "Connected trackers" })).toBeNull();
    type(screen.getByRole("textbox", { name: "Issue URL" }), "https://github.com/acme/api/issues/17");
    press(button("Import task"));
    await waitFor(() =>
      expect(args("import_external")).toEqual([
        {
          sourceSystem: "github-issues",
          sourceId: "17",
          sourceUrl: "https://github.com/acme/api/issues/17",
          externalTitle: null,
          taskType: null,
          baseBranchOverride: null,
        },
      ]),
    );
  });
});

/** What every successful path leaves: the task open in its tab on the main view, its scope agent asked for. */
function expectFirstTaskOpened(taskId: string, title: string) {
  expect(useAppStore.getState().view).toBe("main");
  expect(useAppStore.getState().openTabs).toEqual([{ id: taskId, title, type: "task" }]);
  expect(useAppStore.getState().activeTabId).toBe(taskId);
  expect(useTaskStore.getState().tasks[taskId]?.title).toBe(title);
  expect(useSetupCompleteStore.getState().dismissed).toBe(true);
  expect(readActivationFunnel()).toEqual({ taskId, milestones: [] });
  expect(args("start_stage_agent")).toEqual([expect.objectContaining({ taskId, stage: "scope" })]);
  expect(captured()).toContainEqual(["onboarding_first_stage_started", { taskId, stage: "scope" }]);
}

describe("writing a task", () => {
  it("titles a long text by its first sentence, and never goes through the backlog", async () => {
    await show();
    const text = "Count characters as well as words. Add a function count_chars(text, spaces=True) beside count_words.";
    type(screen.getByRole("textbox", { name: "Describe your task" }), text);
    press(button("Start my task"));
    await waitFor(() => {
      expect(args("create_task")).toEqual([created("Count characters as well as words.", text)]);
      // A task made here was never a backlog item: nothing may call it promoted from one.
      expect(shell.sent("create_backlog_item")).toEqual([]);
      expect(shell.sent("promote_backlog_item")).toEqual([]);
    });
  });

  it("creates the task from the trimmed text, then opens it and starts its scope agent", async () => {
    await show();
    expect(button("Start my task").disabled).toBe(true);
    type(screen.getByRole("textbox", { name: "Describe your task" }), "   \n ");
    expect(button("Start my task").disabled).toBe(true);
    type(screen.getByRole("textbox", { name: "Describe your task" }), "  Add a dark mode toggle\n");
    press(button("Start my task"));
    await waitFor(() => {
      expect(args("create_task")).toEqual([created("Add a dark mode toggle", "Add a dark mode toggle")]);
      expect(toasts()).toEqual([]);
    });
    expectFirstTaskOpened("kv-1", "Add a dark mode toggle");
    expect(captured().map((call) => call[0])).toEqual([
      "onboarding_custom_story_promoted",
      "onboarding_first_stage_started",
    ]);
    expect(captured()[0]![1]).toEqual({ taskId: "kv-1" });
  });

  it.each([
    ["the task cannot be written", "create_task", "Failed to write task: disk full"],
    ["the base branch is gone", "create_task", "Unknown base branch: develop"],
  ])("when %s, toasts the error and keeps the text to send again", async (_case, command, message) => {
    shell.on(command, () => new CommandFailure(message));
    await show();
    const field = screen.getByRole("textbox", { name: "Describe your task" }) as HTMLTextAreaElement;
    type(field, "Add a dark mode toggle");
    press(button("Start my task"));
    await waitFor(() => {
      expect(toasts()).toEqual([[`Could not start task: ${message}`, "error"]]);
      expect(logged()).toContain("[first-task] write submit failed");
      expect(field.value).toBe("Add a dark mode toggle");
      expect(field.readOnly).toBe(false);
      expect(button("Start my task").disabled).toBe(false);
      expect(useAppStore.getState().view).toBe("first-task");
      expect(useAppStore.getState().openTabs).toEqual([]);
      expect(shell.sent("start_stage_agent")).toEqual([]);
      expect(captured()).toEqual([]);
    });
  });

  it("keeps the text read-only and the button busy while the task is being made", async () => {
    await show();
    const field = screen.getByRole("textbox", { name: "Describe your task" }) as HTMLTextAreaElement;
    type(field, "Add a dark mode toggle");
    const release = holdReplies();
    press(button("Start my task"));
    expect(field.readOnly).toBe(true);
    expect(button("Start my task").disabled).toBe(true);
    press(button("Start my task"));
    // A second task from the second press would be on its way by now.
    await act(() => shell.settleBeforeAbsence());
    release();
    await waitFor(() => expect(args("create_task")).toHaveLength(1));
  });
});

describe("importing an issue", () => {
  it("imports a bare upper-case key with no address and opens the task", async () => {
    await show();
    press(tab("Import a task"));
    const field = screen.getByRole("textbox", { name: "Issue URL" });
    expect(button("Import task").disabled).toBe(true);
    type(field, "acm-482");
    expect(button("Import task").disabled).toBe(true);
    expect(screen.getByText(/^That doesn't look like a Linear, GitHub, Jira, or GitLab issue URL yet/)).toBeTruthy();
    type(field, "ACM-482");
    expect(button("Import task").disabled).toBe(false);
    press(button("Import task"));
    await waitFor(() => {
      expect(args("import_external")).toEqual([
        {
          sourceSystem: "linear",
          sourceId: "ACM-482",
          sourceUrl: null,
          externalTitle: null,
          taskType: null,
          baseBranchOverride: null,
        },
      ]);
      expect(toasts()).toEqual([["Imported to kv-2", "success"]]);
    });
    expectFirstTaskOpened("kv-2", "Issue ACM-482");
  });

  it("shows a failed import's message under the field until the text changes", async () => {
    shell.on("import_external", () => new CommandFailure("Linear is not connected"));
    await show();
    press(tab("Import a task"));
    const field = screen.getByRole("textbox", { name: "Issue URL" });
    type(field, "https://linear.app/acme/issue/ACM-482/rate-limit-the-export-endpoint");
    press(button("Import task"));
    await waitFor(() => {
      expect(screen.getByRole("alert").textContent).toBe("Linear is not connected");
      expect(button("Import task").disabled).toBe(false);
      expect(useAppStore.getState().view).toBe("first-task");
      expect(toasts()).toEqual([]);
    });
    type(field, "https://linear.app/acme/issue/ACM-483");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(
      screen.getByText(
        "Paste a Linear, GitHub, Jira, or GitLab URL. If none are connected, you can still write your own or let korvane suggest.",
      ),
    ).toBeTruthy();
  });
});

describe("suggested tasks", () => {
  async function openSuggestions() {
    await show();
    press(tab("Let korvane suggest"));
    analytics.calls.length = 0;
  }

  const cards = () => within(screen.getByRole("list", { name: "Suggested tasks" })).getAllByRole("listitem");

  it("asks for a run, shows it running, then the cards that the run's event brings", async () => {
    await openSuggestions();
    expect(screen.getByText("Let korvane suggest a task")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Suggest again" })).toBeNull();
    press(button("Suggest 3 tasks"));
    await waitFor(() => expect(shell.sent("suggest_starter_tasks")).toHaveLength(1));
    expect(captured()).toEqual([["onboarding_suggest_requested", undefined]]);
    expect(screen.getByRole("status").textContent).toBe(
      "Looking through your codebase… this can take up to a minute. You can switch paths anytime.",
    );
    expect(screen.queryByRole("button", { name: /Suggest/ })).toBeNull();

    shell.emit(SUGGESTIONS_EVENT, { status: "completed", proposals: PROPOSALS });
    await waitFor(() => {
      expect(screen.getByText("Tasks worth building")).toBeTruthy();
      expect(button("Suggest again")).toBeTruthy();
      expect(cards()).toHaveLength(3);
    });
    const [csv, cache] = cards();
    expect(within(csv!).getByText("Add a CSV export")).toBeTruthy();
    expect(within(csv!).getByText("task")).toBeTruthy();
    expect(within(csv!).getByText("Export the report table as CSV.")).toBeTruthy();
    expect(within(csv!).getByText("WHY").nextSibling?.textContent).toBe("Builders copy it by hand today.");
    expect(within(cache!).getByText("Keep the last profile for a minute.")).toBeTruthy();
    expect(within(cache!).queryByText("WHY")).toBeNull();
    expect(PROPOSALS.map((p) => button(`Start this task: ${p.title}`).disabled)).toEqual([false, false, false]);
  });

  it("shows a card only for each proposal that is a record, reading its fields as text", async () => {
    await openSuggestions();
    press(button("Suggest 3 tasks"));
    const proposals = [
      null,
      7,
      "Add a CSV export",
      [PROPOSALS[0]],
      { title: 42, brief: null, type: "bug" },
      PROPOSALS[1],
    ];
    shell.emit(SUGGESTIONS_EVENT, { status: "completed", proposals });
    await waitFor(() => expect(cards()).toHaveLength(2));
    const [odd, cache] = cards();
    expect(useTaskSuggestionsStore.getState().proposals).toEqual([{ title: "", brief: "", type: "bug" }, PROPOSALS[1]]);
    expect(within(odd!).getByText("bug")).toBeTruthy();
    expect(within(odd!).getByRole("button", { name: "Start this task:" })).toBeTruthy();
    expect(within(cache!).getByText("Cache the profile lookup")).toBeTruthy();
  });

  it("keeps suggestions that arrive while another path is shown", async () => {
    await openSuggestions();
    press(button("Suggest 3 tasks"));
    press(tab("Write your own"));
    shell.emit(SUGGESTIONS_EVENT, { status: "completed", proposals: PROPOSALS.slice(0, 1) });
    await waitFor(() => expect(useTaskSuggestionsStore.getState().proposals).toHaveLength(1));
    press(tab("Let korvane suggest"));
    expect(cards()).toHaveLength(1);
  });

  it.each([
    [
      "the run reports a failure",
      { status: "failed", error: "No task suggestions were produced" },
      "korvane couldn't put together suggestions just now.",
    ],
    ["the run finds nothing", { status: "completed" }, "korvane didn't find a clear task to suggest."],
  ])("when %s, says so and offers another run", async (_case, payload, text) => {
    await openSuggestions();
    press(button("Suggest 3 tasks"));
    shell.emit(SUGGESTIONS_EVENT, payload);
    await waitFor(() => {
      expect(
        screen.getByText(
          new RegExp(
            `^${text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")} Try again, or write your own task or import one instead\\.$`,
          ),
        ),
      ).toBeTruthy();
      expect(screen.getByText("Let korvane suggest a task")).toBeTruthy();
    });
    press(button("Suggest again"));
    await waitFor(() => expect(shell.sent("suggest_starter_tasks")).toHaveLength(2));
    expect(screen.getByRole("status")).toBeTruthy();
  });

  it("shows a refused request as a failed run", async () => {
    shell.on("suggest_starter_tasks", () => new CommandFailure("A task suggestion run is already in progress"));
    await openSuggestions();
    press(button("Suggest 3 tasks"));
    await waitFor(() => {
      expect(useTaskSuggestionsStore.getState()).toMatchObject({
        status: "failed",
        error: "A task suggestion run is already in progress",
      });
      expect(screen.getByText(/^korvane couldn't put together suggestions just now/)).toBeTruthy();
      expect(logged()).toContain("[first-task] suggest request failed");
    });
  });

  async function showCards() {
    await openSuggestions();
    act(() => useTaskSuggestionsStore.getState().setCompleted(PROPOSALS));
    await screen.findByRole("list", { name: "Suggested tasks" });
  }

  it("starts a picked suggestion from its title and brief, and opens it", async () => {
    await showCards();
    press(button("Start this task: Fix the empty-state crash"));
    await waitFor(() => {
      // The card's badge is the task's type.
      expect(args("create_task")).toEqual([
        created(
          "Fix the empty-state crash",
          "Fix the empty-state crash\n\nGuard the list against no rows.\nIt crashes on fresh projects.",
          "bug",
        ),
      ]);
      expect(shell.sent("promote_backlog_item")).toEqual([]);
      expect(toasts()).toEqual([]);
    });
    expectFirstTaskOpened("kv-1", "Fix the empty-state crash");
    expect(captured()).toEqual([
      ["onboarding_suggest_task_picked", { taskId: "kv-1" }],
      ["onboarding_first_stage_started", { taskId: "kv-1", stage: "scope" }],
    ]);
  });

  it("lets only one pick be pending, and re-enables every card when its promotion fails", async () => {
    shell.on("create_task", () => new CommandFailure("Failed to write task: disk full"));
    await showCards();
    const release = holdReplies();
    press(button("Start this task: Cache the profile lookup"));
    expect(PROPOSALS.map((p) => button(`Start this task: ${p.title}`).disabled)).toEqual([true, true, true]);
    expect(button("Start this task: Cache the profile lookup").getAttribute("aria-busy")).toBe("true");
    press(button("Start this task: Add a CSV export"));
    release();
    await waitFor(() => {
      expect(args("create_task").map((sent) => sent.initialContext)).toEqual([
        "Cache the profile lookup\n\nKeep the last profile for a minute.",
      ]);
      expect(toasts()).toEqual([["Could not start task: Failed to write task: disk full", "error"]]);
      expect(logged()).toContain("[first-task] suggestion pick failed");
      expect(PROPOSALS.map((p) => button(`Start this task: ${p.title}`).disabled)).toEqual([false, false, false]);
      expect(useAppStore.getState().view).toBe("first-task");
      expect(shell.sent("start_stage_agent")).toEqual([]);
    });
  });
});

describe("the shared ending", () => {
  it("keeps the task open on the main view when its scope agent cannot start", async () => {
    shell.on("start_stage_agent", () => new CommandFailure("All agent slots busy (4/4). Retry later."));
    await show();
    type(screen.getByRole("textbox", { name: "Describe your task" }), "Add a dark mode toggle");
    press(button("Start my task"));
    await waitFor(() =>
      expect(toasts()).toEqual([["Could not start scope agent: All agent slots busy (4/4). Retry later.", "warning"]]),
    );
    expectFirstTaskOpened("kv-1", "Add a dark mode toggle");
    expect(logged()).not.toContain("[first-task] write submit failed");
  });

  it("treats an answer without a task id as a failure, not a task", async () => {
    shell.on("create_task", () => ({ title: "no id" }));
    await show();
    type(screen.getByRole("textbox", { name: "Describe your task" }), "Add a dark mode toggle");
    press(button("Start my task"));
    await waitFor(() => {
      expect(toasts()).toEqual([["Could not start task: The task came back without an id", "error"]]);
      expect(useAppStore.getState().view).toBe("first-task");
    });
  });
});

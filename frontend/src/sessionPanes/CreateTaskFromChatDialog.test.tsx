// Making a task from a chat over the real stores, creation options and bridge, the back end's
// commands answered by the fake shell.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import { useChatStore, type ChatInsight, type ChatRecord } from "../stores/chatStore";
import { useStageRunStore } from "../stores/stageRunStore";
import { useTaskStore } from "../stores/taskStore";
import { useToastStore } from "../stores/toastStore";
import { unknownBranchMessage } from "../taskCreation/creationOptions";
import { terminalPool } from "../terminal/terminalPool";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { ChatPane } from "./ChatPane";
import {
  ALL_PROMOTED_TEXT,
  BLANK_TITLE_TEXT,
  CreateTaskFromChatDialog,
  NO_INSIGHTS_TEXT,
  NOTHING_SELECTED_TEXT,
} from "./CreateTaskFromChatDialog";
import { knownInsights } from "./insights";
import { storyBrief } from "./storyBrief";

let shell: FakeShell;
const onClose = vi.fn();
const created = { id: "T-7", title: "Flaky login", stage: "scope", status: "active", type: "bug" };
const args = (command: string) => shell.sent(command).map((posted) => posted.args);

const recorded = (id: string, kind: string, title: string, fileRefs: string[] = []): ChatInsight => ({
  id,
  kind,
  title,
  summary: `${title}, in short.`,
  fileRefs,
});
const FINDING = recorded("f1", "finding", "Retries hide the failure", ["src/auth/retry.ts"]);
const PROPOSAL = recorded("p1", "proposed_action", "Refresh a minute early");
const BUG = recorded("b1", "bug", "Token expires before refresh", ["src/auth/token.ts"]);

function withChat(fields: Partial<ChatRecord> = {}): ChatRecord {
  const chat: ChatRecord = {
    chatId: "c1",
    tabId: "c1",
    lastSessionId: "s-old",
    claudeSessionId: null,
    title: "Chat: Flaky login",
    createdAt: "2026-03-01T10:00:00.000Z",
    insights: [FINDING, PROPOSAL, BUG],
    promotedTaskIds: [],
    promotedInsightIds: [],
    userRenamed: false,
    pendingResume: false,
    ...fields,
  };
  useChatStore.setState({ chats: { c1: chat } });
  return chat;
}

/** The dialog as the chat pane holds it: over the chat as the store has it now. */
function Host() {
  const chat = useChatStore((s) => s.chats.c1);
  return chat ? <CreateTaskFromChatDialog open chat={chat} onClose={onClose} /> : null;
}

async function openDialog(fields: Partial<ChatRecord> = {}) {
  withChat(fields);
  render(<Host />);
  await shell.quiet();
}

const dialog = () => screen.getByRole("dialog", { name: "Create task from chat" });
const createButton = () => within(dialog()).getByRole("button", { name: "Create" }) as HTMLButtonElement;
const chosenType = () =>
  within(screen.getByRole("radiogroup", { name: "Task type" })).getByRole("radio", { checked: true }).textContent;
const box = (title: string) =>
  within(dialog()).getByRole("checkbox", { name: `Include insight: ${title}` }) as HTMLInputElement;
const listed = () =>
  within(within(dialog()).getByRole("group", { name: "Insights to include" }))
    .getAllByRole("checkbox")
    .map((item) => item.getAttribute("aria-label"));

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  onClose.mockReset();
  shell
    .on("create_task", () => created)
    .on("set_stage_models", () => created)
    .on("set_gate_policies", () => created)
    .on("start_stage_agent", () => ({ sessionId: "s-scope" }))
    .on("annotate_chat_promoted", () => null)
    .on("list_repo_branches", () => ["main", "develop"])
    .on("read_config", () => ({ defaults: {} }))
    .on("get_repo_head_branch", () => "main")
    .on("list_pty_sessions", () => [])
    .on("list_context_readings", () => ({}))
    .on("pty_resize", () => null);
});

afterEach(async () => {
  cleanup();
  await shell.drain();
  terminalPool.clear();
  useChatStore.getState().reset();
  useStageRunStore.getState().reset();
  useTaskStore.getState().reset();
  useAppStore.setState({ openTabs: [], activeTabId: null });
  useToastStore.setState({ toasts: [] });
  FakeShell.uninstall();
});

describe("opening the dialog", () => {
  it("proposes the chat's title without its prefix, ticks every unpromoted insight and hides the promoted ones", async () => {
    await openDialog({ promotedInsightIds: ["p1"] });
    const title = within(dialog()).getByRole("textbox", { name: "Title" }) as HTMLInputElement;
    expect([title.id, title.value]).toEqual(["ctc-title", "Flaky login"]);
    await waitFor(() => expect(document.activeElement).toBe(title));
    expect(listed()).toEqual([
      "Include insight: Retries hide the failure",
      "Include insight: Token expires before refresh",
    ]);
    expect([box("Retries hide the failure").checked, box("Token expires before refresh").checked]).toEqual([
      true,
      true,
    ]);
    expect(within(dialog()).getByRole("button", { name: "Show already-promoted (1)" })).toBeTruthy();
    expect(within(dialog()).queryByRole("note", { name: "Already promoted" })).toBeNull();
    expect(createButton().disabled).toBe(false);
  });

  it.each([
    ["Chat:", "New task"],
    ["chat:  Login retries ", "Login retries"],
  ])("titles a chat named %j %j", async (chatTitle, proposed) => {
    await openDialog({ title: chatTitle });
    expect((within(dialog()).getByRole("textbox", { name: "Title" }) as HTMLInputElement).value).toBe(proposed);
  });

  it("has nothing to include for a chat without insights", async () => {
    await openDialog({ insights: [] });
    expect(within(dialog()).getByText(NO_INSIGHTS_TEXT)).toBeTruthy();
    expect(within(dialog()).queryByRole("button", { name: /already-promoted/ })).toBeNull();
    expect(createButton().disabled).toBe(true);
  });

  it("with every insight promoted selects nothing until the promoted ones are shown and one is ticked", async () => {
    await openDialog({ insights: [FINDING, BUG], promotedInsightIds: ["f1", "b1"], promotedTaskIds: ["T-3"] });
    expect(within(dialog()).getByText(ALL_PROMOTED_TEXT)).toBeTruthy();
    expect(createButton().disabled).toBe(true);

    fireEvent.click(within(dialog()).getByRole("button", { name: "Show already-promoted (2)" }));
    expect(listed()).toEqual([
      "Include insight: Retries hide the failure",
      "Include insight: Token expires before refresh",
    ]);
    expect(
      within(dialog())
        .getAllByRole("note", { name: "Already promoted" })
        .map((pill) => pill.textContent),
    ).toEqual(["promoted", "promoted"]);
    expect([box("Retries hide the failure").checked, box("Token expires before refresh").checked]).toEqual([
      false,
      false,
    ]);
    expect(createButton().disabled).toBe(true);

    fireEvent.click(box("Token expires before refresh"));
    expect(createButton().disabled).toBe(false);
    fireEvent.click(createButton());
    await waitFor(() =>
      expect(args("annotate_chat_promoted")).toEqual([{ chatId: "c1", taskId: "T-7", insightIds: ["b1"] }]),
    );
    expect(useChatStore.getState().chats.c1?.promotedTaskIds).toEqual(["T-3", "T-7"]);
  });

  it("leaves out a ticked promoted insight once the promoted ones are hidden again", async () => {
    await openDialog({ insights: [FINDING, BUG], promotedInsightIds: ["b1"] });
    fireEvent.click(within(dialog()).getByRole("button", { name: "Show already-promoted (1)" }));
    fireEvent.click(box("Token expires before refresh"));
    expect(chosenType()).toBe("Bug");
    fireEvent.click(within(dialog()).getByRole("button", { name: "Hide already-promoted (1)" }));
    expect(chosenType()).toBe("Task");
    fireEvent.click(createButton());
    await waitFor(() =>
      expect(args("annotate_chat_promoted")).toEqual([{ chatId: "c1", taskId: "T-7", insightIds: ["f1"] }]),
    );
  });
});

describe("the task type", () => {
  it("follows the selection until the builder picks one, and then stays", async () => {
    await openDialog();
    expect(chosenType()).toBe("Bug");
    fireEvent.click(box("Token expires before refresh"));
    expect(chosenType()).toBe("Improvement");
    fireEvent.click(box("Refresh a minute early"));
    expect(chosenType()).toBe("Task");
    fireEvent.click(box("Token expires before refresh"));
    expect(chosenType()).toBe("Bug");

    fireEvent.click(within(screen.getByRole("radiogroup", { name: "Task type" })).getByRole("radio", { name: "Task" }));
    fireEvent.click(box("Refresh a minute early"));
    expect(chosenType()).toBe("Task");
    fireEvent.click(createButton());
    await waitFor(() => expect(args("create_task")).toHaveLength(1));
    expect(args("create_task")[0]?.taskType).toBe("task");
  });
});

describe("the Story brief preview", () => {
  it("shows the brief of what is ticked, as it changes", async () => {
    const chat = withChat();
    render(<Host />);
    const toggle = within(dialog()).getByRole("button", { name: "Show Story brief preview" });
    expect([toggle.getAttribute("aria-controls"), toggle.getAttribute("aria-expanded")]).toEqual([
      "ctc-preview",
      "false",
    ]);
    fireEvent.click(toggle);
    const preview = () => document.getElementById("ctc-preview")!;
    expect(preview().tagName).toBe("PRE");
    expect(preview().textContent).toBe(storyBrief(chat, knownInsights(chat.insights)));
    fireEvent.click(box("Retries hide the failure"));
    expect(preview().textContent).toBe(storyBrief(chat, knownInsights([PROPOSAL, BUG])));
    fireEvent.click(within(dialog()).getByRole("button", { name: "Hide Story brief preview" }));
    expect(document.getElementById("ctc-preview")).toBeNull();
  });
});

describe("creating the task", () => {
  it("from the chat pane: sends the brief, applies the options, opens the task, starts its scope agent and marks the insights", async () => {
    const chat = withChat();
    useAppStore.setState({ openTabs: [{ id: "c1", title: chat.title, type: "chat" }], activeTabId: "c1" });
    render(<ChatPane chatId="c1" />);
    fireEvent.click(screen.getByRole("button", { name: "Create task from this chat" }));
    fireEvent.click(createButton());

    await waitFor(() =>
      expect(args("annotate_chat_promoted")).toEqual([{ chatId: "c1", taskId: "T-7", insightIds: ["f1", "p1", "b1"] }]),
    );
    expect(args("create_task")).toEqual([
      expect.objectContaining({
        title: "Flaky login",
        taskType: "bug",
        initialContext: storyBrief(chat, knownInsights(chat.insights)),
        baseBranchOverride: null,
      }),
    ]);
    expect(args("set_stage_models").map((a) => a.id)).toEqual(["T-7"]);
    expect(useTaskStore.getState().tasks["T-7"]?.title).toBe("Flaky login");
    expect(useAppStore.getState().openTabs.map((tab) => [tab.id, tab.type, tab.title])).toContainEqual([
      "T-7",
      "task",
      "Flaky login",
    ]);
    await waitFor(() =>
      expect(args("start_stage_agent")).toEqual([expect.objectContaining({ taskId: "T-7", stage: "scope" })]),
    );
    expect(screen.queryByRole("dialog", { name: "Create task from chat" })).toBeNull();
    expect(useChatStore.getState().chats.c1?.promotedInsightIds).toEqual(["f1", "p1", "b1"]);
  });

  it("keeps the dialog open with the failure's text when the task cannot be made", async () => {
    shell.on("create_task", () => new CommandFailure("Base branch 'develop' is gone"));
    await openDialog();
    fireEvent.click(createButton());
    expect((await within(dialog()).findByRole("alert")).textContent).toBe("Base branch 'develop' is gone");
    expect(createButton().disabled).toBe(false);
    expect([
      onClose.mock.calls.length,
      shell.sent("annotate_chat_promoted").length,
      shell.sent("start_stage_agent").length,
    ]).toEqual([0, 0, 0]);
  });

  it("refuses a blank title on Enter, and typing clears the refusal", async () => {
    await openDialog();
    const title = within(dialog()).getByRole("textbox", { name: "Title" });
    fireEvent.change(title, { target: { value: "   " } });
    expect(createButton().disabled).toBe(true);
    fireEvent.keyDown(title, { key: "Enter" });
    expect((await within(dialog()).findByRole("alert")).textContent).toBe(BLANK_TITLE_TEXT);
    fireEvent.change(title, { target: { value: "Login retries" } });
    expect(within(dialog()).queryByRole("alert")).toBeNull();
    expect(shell.sent("create_task")).toEqual([]);
  });

  it("refuses to create with no insight ticked on Enter in the title", async () => {
    await openDialog();
    for (const title of ["Retries hide the failure", "Refresh a minute early", "Token expires before refresh"])
      fireEvent.click(box(title));
    expect(createButton().disabled).toBe(true);
    fireEvent.keyDown(within(dialog()).getByRole("textbox", { name: "Title" }), { key: "Enter" });
    expect((await within(dialog()).findByRole("alert")).textContent).toBe(NOTHING_SELECTED_TEXT);
    await act(() => shell.settleBeforeAbsence());
    expect([shell.sent("create_task").length, onClose.mock.calls.length]).toEqual([0, 0]);
  });

  it("stops at a base branch the repository does not have, in a wide dialog while the advanced options show", async () => {
    await openDialog();
    expect(dialog().getAttribute("data-size")).toBe("default");
    fireEvent.click(within(dialog()).getByRole("button", { name: "Advanced" }));
    expect(dialog().getAttribute("data-size")).toBe("wide");
    fireEvent.change(await within(dialog()).findByRole("combobox", { name: "Base branch override" }), {
      target: { value: "release-9" },
    });
    fireEvent.click(createButton());
    expect((await within(dialog()).findByRole("alert")).textContent).toBe(unknownBranchMessage("release-9"));
    expect(shell.sent("create_task")).toEqual([]);

    fireEvent.change(within(dialog()).getByRole("combobox", { name: "Base branch override" }), {
      target: { value: "develop" },
    });
    fireEvent.click(createButton());
    await waitFor(() =>
      expect(args("create_task")).toEqual([expect.objectContaining({ baseBranchOverride: "develop" })]),
    );
  });
});

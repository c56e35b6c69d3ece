// The chat and build tabs in the real app against the real back end: a chat started from the
// sidebar runs its agent (the stand-in CLI, scripted by the chat role) by itself, is renamed,
// stopped and resumed; a chat's agent records insights through the MCP tool and a task is made
// from them with its scope agent started; a build made through its command starts by itself and,
// reopened after a reload, waits for Resume.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, screenshot, terminalShows, until } from "../road.e2e.mjs";

/** What the next chat agents do, by the chat role: one run, played by every start. */
export function scriptChatAgent(world, steps) {
  writeFileSync(join(world.root, "agent-roles", "chat.json"), JSON.stringify({ runs: [steps] }));
}

const INSIGHTS = [
  {
    kind: "finding",
    title: "Retries hide the failure",
    summary: "Three silent retries mask the 401.",
    file_refs: ["src/auth/retry.ts"],
  },
  { kind: "proposed_action", title: "Refresh the token a minute early", summary: "Renew at 59 minutes, not 60." },
  {
    kind: "bug",
    title: "Token expires before refresh",
    summary: "The refresh runs after expiry.",
    file_refs: ["src/auth/token.ts", "src/auth/refresh.ts"],
  },
];

const liveSessions = async (page, ownerId, stage) =>
  (await invoke(page, "list_pty_sessions")).filter(
    (session) => session.taskId === ownerId && session.stage === stage && session.status === "running",
  );

async function chatRecord(page, chatId) {
  return (await invoke(page, "list_chats")).find((chat) => chat.chatId === chatId);
}

/** The page again after a reload, on its main view: the stores read the records on disk anew. */
async function reloadMainView(page) {
  await page.reload();
  await page.getByTestId("workspace-frame").waitFor();
}

async function stopAll(page, ownerId, stage) {
  for (const session of await liveSessions(page, ownerId, stage))
    await invoke(page, "abort_stage", { sessionId: session.sessionId });
  await until(async () => (await liveSessions(page, ownerId, stage)).length === 0);
}

/** Opens the sidebar row of a chat or a build (a build's, once its Idle section is unfolded) and gives its pane. */
export async function openSessionPane(page, kind, ownerId) {
  const sidebar = page.getByTestId("sidebar");
  const expand = sidebar.getByRole("button", { name: "Expand Idle" });
  if (kind === "build" && (await expand.count())) await expand.click();
  await sidebar.locator(`[data-${kind}-id="${ownerId}"]`).click();
  const pane = page.getByTestId(`${kind}-pane`);
  await pane.waitFor();
  return pane;
}

export const tests = [
  {
    name: "session panes: a chat started from the sidebar runs its agent by itself, is renamed, stopped and resumed",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      scriptChatAgent(world, [{ print: "chat agent listening\r\n" }, { waitForever: true }]);
      const sidebar = page.getByTestId("sidebar");
      await sidebar.getByRole("button", { name: "Start a new chat" }).click();

      const pane = page.getByTestId("chat-pane");
      await pane.waitFor();
      const chatId = await pane.getAttribute("data-owner-id");
      await terminalShows(pane, "chat agent listening");
      const header = pane.getByTestId("session-header");
      await header.getByText("Live", { exact: true }).waitFor();
      await pane
        .getByRole("complementary", { name: "Chat insights" })
        .getByText("No insights yet — the agent will note them as you talk.")
        .waitFor();
      await sidebar.locator(`[data-chat-id="${chatId}"]`).getByRole("img", { name: "Live" }).waitFor();
      assert.equal((await liveSessions(page, chatId, "chat")).length, 1);
      await screenshot(page, screenshots, "chat-pane-started");
      await checkAccessibility("the chat pane of a new chat");

      // Renamed in its header: the record keeps the builder's name, and so does the tab.
      await header.getByRole("button", { name: 'Rename chat — current name "Chat: New chat"' }).click();
      const field = header.getByRole("textbox", { name: "Rename chat" });
      await field.fill("Flaky login investigation");
      await field.press("Enter");
      await header.getByRole("button", { name: 'Rename chat — current name "Flaky login investigation"' }).waitFor();
      await page.getByRole("tab", { name: "Flaky login investigation" }).waitFor();
      await until(async () => (await chatRecord(page, chatId))?.title === "Flaky login investigation");
      assert.equal((await chatRecord(page, chatId)).userRenamed, true);

      // Stopped: the agent ends and the chat offers Resume.
      await header.getByRole("button", { name: "Stop chat session" }).click();
      await header.getByRole("button", { name: "Resume chat session" }).waitFor();
      await until(async () => (await liveSessions(page, chatId, "chat")).length === 0);
      await screenshot(page, screenshots, "chat-pane-stopped");

      // Resumed with the conversation the chat's agent had: this world's stand-in knows no earlier
      // conversation and refuses it, and the back end puts a fresh agent in its place, which the
      // pane follows and can stop.
      const conversation = (
        await invoke(page, "get_latest_claude_session", { ownerKind: "chat", ownerId: chatId, stage: null })
      ).claudeSessionUuid;
      assert.ok(conversation, "the chat's conversation is in the session ledger");
      scriptChatAgent(world, [{ print: "chat agent back\r\n" }, { waitForever: true }]);
      await header.getByRole("button", { name: "Resume chat session" }).click();
      await terminalShows(pane, `No conversation found with session ID: ${conversation}`);
      await terminalShows(pane, "chat agent back");
      await header.getByText("Live", { exact: true }).waitFor();
      await until(async () => (await liveSessions(page, chatId, "chat")).length === 1);
      await screenshot(page, screenshots, "chat-pane-resumed");
      await header.getByRole("button", { name: "Stop chat session" }).click();
      await until(async () => (await liveSessions(page, chatId, "chat")).length === 0);
      await header.getByRole("button", { name: "Resume chat session" }).waitFor();
      return problems;
    },
  },
  {
    name: "session panes: a chat's agent records insights, and a task made from them starts at scope",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      // A chat on disk that never ran, as one made in another window would be.
      const chatId = randomUUID();
      const record = { chatId, tabId: chatId, title: "Chat: Flaky login", createdAt: new Date().toISOString() };
      await invoke(page, "create_chat", { record });
      const note = (insight) => ({
        toolCall: { name: "korvane_record_insight", arguments: { chat_id: chatId, ...insight } },
      });
      scriptChatAgent(world, [
        { print: "chat agent noting insights\r\n" },
        ...INSIGHTS.map(note),
        { waitForever: true },
      ]);
      await reloadMainView(page);

      await page.getByTestId("sidebar").locator(`[data-chat-id="${chatId}"]`).click();
      const pane = page.getByTestId("chat-pane");
      await terminalShows(pane, "chat agent noting insights");
      const panel = pane.getByRole("complementary", { name: "Chat insights" });
      await panel.getByRole("note", { name: "3 insights" }).waitFor();
      assert.deepEqual(await panel.getByRole("heading", { level: 3 }).allTextContents(), [
        "Findings",
        "Proposed actions",
        "Bugs",
      ]);
      await panel.getByRole("button", { name: /Token expires before refresh/ }).click();
      await panel.getByText("src/auth/token.ts, src/auth/refresh.ts").waitFor();
      await screenshot(page, screenshots, "chat-pane-insights");
      await checkAccessibility("the chat pane with insights");

      await panel.getByRole("button", { name: "Create task from this chat" }).click();
      const dialog = page.getByRole("dialog", { name: "Create task from chat" });
      assert.equal(await dialog.getByRole("textbox", { name: "Title" }).inputValue(), "Flaky login");
      assert.equal(
        await dialog.getByRole("radiogroup", { name: "Task type" }).getByRole("radio", { checked: true }).textContent(),
        "Bug",
      );
      await dialog.getByRole("button", { name: "Show Story brief preview" }).click();
      await dialog.locator("#ctc-preview").getByText("Originating chat: Chat: Flaky login", { exact: false }).waitFor();
      await screenshot(page, screenshots, "create-task-from-chat");
      await checkAccessibility("the create-task-from-chat dialog");
      await dialog.getByRole("button", { name: "Create" }).click();
      await dialog.waitFor({ state: "detached" });

      // The new task opens in its tab with its scope agent running, its brief taken from the chat.
      const content = page.locator('[data-testid="task-tab-content"]');
      await content.waitFor();
      const taskId = await content.getAttribute("data-task-id");
      const task = await invoke(page, "read_task", { id: taskId });
      assert.equal(task.title, "Flaky login");
      assert.ok(JSON.stringify(task).includes("## Story Brief"), "the task starts from the Story Brief");
      await until(async () => (await liveSessions(page, taskId, "scope")).length > 0);
      await terminalShows(content, world.agent.line);
      await until(async () => (await chatRecord(page, chatId))?.promotedTaskIds?.includes(taskId));
      assert.equal((await chatRecord(page, chatId)).promotedInsightIds.length, 3);
      await stopAll(page, taskId, "scope");

      // Back in the chat: the promotion shows, and every insight is promoted now.
      await page.locator(`[role="tab"][data-tab-id="${chatId}"]`).click();
      await panel.getByRole("note", { name: "1 task(s) promoted from this chat" }).waitFor();
      await panel.getByRole("button", { name: "Create task from this chat" }).click();
      await dialog.getByText("Every insight has already been promoted.", { exact: false }).waitFor();
      assert.equal(await dialog.getByRole("button", { name: "Create" }).isDisabled(), true);
      await screenshot(page, screenshots, "create-task-from-chat-all-promoted");
      await dialog.getByRole("button", { name: "Cancel" }).click();
      await stopAll(page, chatId, "chat");
      return problems;
    },
  },
  {
    name: "session panes: chat and build panes opened after their session started replay what its agent wrote",
    async run({ context, backend, world, screenshots }) {
      const { page, problems } = await openMainView(context, backend);
      const said = "said before this page was loaded";
      scriptChatAgent(world, [{ print: `chat agent ${said}\r\n` }, { waitForever: true }]);
      const buildId = `build-${randomUUID()}`;
      await invoke(page, "create_build", {
        record: {
          buildId,
          tabId: buildId,
          title: "Replay the build",
          createdAt: new Date().toISOString(),
          status: "idle",
        },
      });
      await reloadMainView(page);
      await page.getByTestId("sidebar").getByRole("button", { name: "Start a new chat" }).click();
      const chatId = await page.getByTestId("chat-pane").getAttribute("data-owner-id");
      await terminalShows(page.getByTestId("chat-pane"), `chat agent ${said}`);
      await terminalShows(await openSessionPane(page, "build", buildId), world.agent.line);

      // A fresh page knows the sessions only from the back end's list: each pane shows the agent's
      // earlier words, as a stage's terminal does.
      for (const [kind, ownerId, line] of [
        ["chat", chatId, `chat agent ${said}`],
        ["build", buildId, world.agent.line],
      ]) {
        await reloadMainView(page);
        assert.equal((await liveSessions(page, ownerId, kind)).length, 1, `the ${kind}'s agent still runs`);
        const pane = await openSessionPane(page, kind, ownerId);
        await pane.getByTestId("session-header").getByText("Live", { exact: true }).waitFor();
        await terminalShows(pane, line);
        await screenshot(page, screenshots, `${kind}-pane-replayed`);
      }
      await stopAll(page, chatId, "chat");
      await stopAll(page, buildId, "build");
      await invoke(page, "remove_build", { buildId });
      return problems;
    },
  },
  {
    name: "session panes: a build made through its command starts by itself, and reopened after a reload waits for Resume",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const buildId = `build-${randomUUID()}`;
      const title = "Refactoring the reconnect path";
      await invoke(page, "create_build", {
        record: { buildId, tabId: buildId, title, createdAt: new Date().toISOString(), status: "idle" },
      });
      await reloadMainView(page);

      const openBuild = async () => {
        const sidebar = page.getByTestId("sidebar");
        const expand = sidebar.getByRole("button", { name: "Expand Idle" });
        if (await expand.count()) await expand.click();
        await sidebar.locator(`[data-build-id="${buildId}"]`).click();
        const pane = page.getByTestId("build-pane");
        await pane.waitFor();
        return pane;
      };
      let pane = await openBuild();
      const header = () => pane.getByTestId("session-header");
      await terminalShows(pane, world.agent.line);
      await header().getByText("Live", { exact: true }).waitFor();
      const column = pane.getByRole("complementary", { name: "Build insights" });
      await column.getByText("Insights will appear here as the build works.").waitFor();
      await column.getByText("Touched files and patterns will be listed here.").waitFor();
      assert.equal((await liveSessions(page, buildId, "build")).length, 1);
      await screenshot(page, screenshots, "build-pane-started");
      await checkAccessibility("the build pane");

      await header().getByRole("button", { name: "Stop build session" }).click();
      await header().getByRole("button", { name: "Resume build session" }).waitFor();
      await until(async () => (await liveSessions(page, buildId, "build")).length === 0);

      // After a reload the build has had a session: it waits for Resume and starts nothing.
      await reloadMainView(page);
      pane = await openBuild();
      await header().getByRole("button", { name: "Resume build session" }).waitFor();
      await header()
        .getByRole("button", { name: 'Rename build — current name "Refactoring the reconnect path"' })
        .waitFor();
      assert.equal((await liveSessions(page, buildId, "build")).length, 0);
      await screenshot(page, screenshots, "build-pane-resumable");
      await invoke(page, "remove_build", { buildId });
      return problems;
    },
  },
];

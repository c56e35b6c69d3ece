// A task page after the app quit and started again (a new back end on the same project, as a
// builder's every morning): the terminal of a stage whose agent ran and ended shows what the
// agent printed, read back from what its session left on disk; so do a stage's and a chat's
// terminal whose agent the quit itself ended; and a stage whose agent the quit cut short waits
// under Needs you, saying so.
import assert from "node:assert/strict";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openTaskPage, openMainView, scriptAgent, terminalShows, until } from "../road.e2e.mjs";
import { restartBackend } from "../world.mjs";
import { bringToRelease, releaseSteps } from "./release.e2e.mjs";
import { openSessionPane, scriptChatAgent } from "./sessions.e2e.mjs";

/** The agent CLI's leaving of its full screen, and its parting lines, as it prints them when it is stopped. */
const PARTING = "\u001b[?1049l\r\nResume this session with:\r\nclaude --resume gone\r\n";

/**
 * An agent that draws in the terminal's full screen, as the agent CLI does, until its script at
 * `parting` is given: the parting lines the CLI prints when it is stopped, after which it waits. The
 * quit's stop is followed at once by a kill, which a real CLI's parting may not outrun; written before
 * the quit, they are surely in what its session kept, which a replay whole would end on an empty
 * screen but for those lines.
 */
function drawsFullScreen(line, parting) {
  return [{ print: `\u001b[?1049h\u001b[2J\u001b[H${line}\r\n` }, { playScript: parting }];
}

/** Hands the agent waiting at `parting` its parting lines. */
function part(parting) {
  writeFileSync(parting, JSON.stringify({ steps: [{ print: PARTING }, { waitForever: true }] }));
}

/** The main view of the first back end, in the window's size, with a new task brought to release. */
async function taskInRelease(context, backend, title) {
  const before = await openMainView(context, backend);
  await before.page.setViewportSize({ width: 1440, height: 900 });
  const task = await invoke(before.page, "create_task", { title });
  await bringToRelease(before.page, task.id);
  return { before, task };
}

export const tests = [
  {
    name: "after a restart: a stage whose agent the quit stopped is listed under Needs you with its reason",
    async run({ context, backend, executable, world, screenshots }) {
      const before = await openMainView(context, backend);
      await before.page.setViewportSize({ width: 1440, height: 900 });
      const task = await invoke(before.page, "create_task", { title: "Cut short by the quit" });
      scriptAgent(world, task.id, [{ print: "scope-agent-at-work\r\n" }, { waitForever: true }]);
      const content = await openTaskPage(before.page, task);
      await content.getByRole("button", { name: "Start Scoping" }).click();
      await terminalShows(content, "scope-agent-at-work");
      // The page goes with the back end it talked to, as the window does when the app quits.
      await before.page.close();

      await restartBackend(backend, executable, world);
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      try {
        await page.setViewportSize({ width: 1440, height: 900 });
        const sidebar = page.getByTestId("sidebar");
        const row = sidebar.getByRole("region", { name: "Needs you" }).locator(`[data-task-id="${task.id}"]`);
        await row.waitFor();
        assert.match(await row.innerText(), /stopped when korvane closed/);
        assert.equal(await sidebar.getByText("All caught up").count(), 0);
        await page.screenshot({ path: join(screenshots, "after-restart-cut-short.png") });
        await checkAccessibility("a stage cut short by the quit, listed after the restart");
        // Its page's status bar says the same, not Idle.
        await openTaskPage(page, task);
        await page.getByTestId("agent-state").filter({ hasText: "Scope · Stopped when korvane closed" }).waitFor();
      } catch (error) {
        await page.screenshot({ path: join(screenshots, "after-restart-cut-short-failure.png") }).catch(() => {});
        throw error;
      }
      return [...before.problems, ...problems];
    },
  },
  {
    name: "after a restart: a finished release run's terminal shows what the agent printed",
    async run({ context, backend, executable, world, screenshots }) {
      const { before, task } = await taskInRelease(context, backend, "Release then restart");
      scriptAgent(world, task.id, [...releaseSteps("release-agent-before-restart").slice(0, -1), { exit: 0 }]);
      let content = await openTaskPage(before.page, task);
      await content.getByRole("button", { name: "Start Release" }).click();
      await terminalShows(content, "release-agent-before-restart");
      await until(async () =>
        (await invoke(before.page, "list_pty_sessions")).every((s) => s.taskId !== task.id || s.status !== "running"),
      );
      await content.getByRole("button", { name: "Restart Release", exact: true }).waitFor();
      await before.page.screenshot({ path: join(screenshots, "after-restart-1-before.png") });
      // The page goes with the back end it talked to, as the window does when the app quits.
      await before.page.close();

      await restartBackend(backend, executable, world);
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      try {
        await page.setViewportSize({ width: 1440, height: 900 });
        content = await openTaskPage(page, task);
        await content.getByRole("button", { name: "Restart Release", exact: true }).waitFor();
        await terminalShows(content, "release-agent-before-restart");
        await terminalShows(content, "Task complete.");
        await page.screenshot({ path: join(screenshots, "after-restart-2-after.png") });
        await checkAccessibility("a finished release run after a restart");
      } catch (error) {
        await page.screenshot({ path: join(screenshots, "after-restart-failure.png") }).catch(() => {});
        throw error;
      }
      return [...before.problems, ...problems];
    },
  },
  {
    name: "after a restart: a stage's and a chat's terminal show what their agents showed when the quit ended them",
    async run({ context, backend, executable, world, screenshots }) {
      const { before, task } = await taskInRelease(context, backend, "Release live at the quit");
      const partings = { stage: join(world.root, "release-parting.json"), chat: join(world.root, "chat-parting.json") };
      scriptAgent(world, task.id, drawsFullScreen("release-agent-live-at-the-quit", partings.stage));
      scriptChatAgent(world, drawsFullScreen("chat-agent-live-at-the-quit", partings.chat));
      try {
        const content = await openTaskPage(before.page, task);
        await content.getByRole("button", { name: "Start Release" }).click();
        await terminalShows(content, "release-agent-live-at-the-quit");
        part(partings.stage);
        await terminalShows(content, "Resume this session with:");
        await before.page.getByTestId("sidebar").getByRole("button", { name: "Start a new chat" }).click();
        const chat = before.page.getByTestId("chat-pane");
        await terminalShows(chat, "chat-agent-live-at-the-quit");
        const chatId = await chat.getAttribute("data-owner-id");
        part(partings.chat);
        await terminalShows(chat, "Resume this session with:");
        await before.page.screenshot({ path: join(screenshots, "after-restart-live-1-before.png") });
        await before.page.close();

        // The quit ends both agents; the new back end never ran them.
        await restartBackend(backend, executable, world);
        const { page, problems } = await openMainView(context, backend);
        try {
          await page.setViewportSize({ width: 1440, height: 900 });
          const stage = await openTaskPage(page, task);
          await terminalShows(stage, "release-agent-live-at-the-quit");
          await terminalShows(stage, "Resume this session with:");
          await page.screenshot({ path: join(screenshots, "after-restart-live-2-stage.png") });
          const pane = await openSessionPane(page, "chat", chatId);
          await pane.getByRole("button", { name: "Resume chat session" }).waitFor();
          await terminalShows(pane, "chat-agent-live-at-the-quit");
          await page.screenshot({ path: join(screenshots, "after-restart-live-3-chat.png") });
        } catch (error) {
          await page.screenshot({ path: join(screenshots, "after-restart-live-failure.png") }).catch(() => {});
          throw error;
        }
        return [...before.problems, ...problems];
      } finally {
        // Later scenarios' chats start the stand-in's default agent again.
        rmSync(join(world.root, "agent-roles", "chat.json"), { force: true });
      }
    },
  },
];

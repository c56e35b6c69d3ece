// A builder at the keyboard with a screen reader, in the real app against the real back end: a
// dialog keeps Tab and Shift+Tab within itself and rings the control it focuses; an agent's
// terminal is left by Escape then Shift+Tab (the Shift's own keydown between them), says so with
// its input, and hands what the agent prints to a polite log; the backlog's Dup marks name what
// they show, and Escape closes the inspect panel from its header.
import assert from "node:assert/strict";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import {
  openMainView,
  openTaskPage,
  screenshot,
  scriptAgent,
  shownTaskRow,
  terminalShows,
  until,
} from "../road.e2e.mjs";
import { hasFocus, whereFocusIs } from "./focusChecks.mjs";

/** The focused element's ring as drawn: its outline's style and width. */
const ring = (page) =>
  page.evaluate(() => {
    const style = getComputedStyle(document.activeElement);
    return { style: style.outlineStyle, width: parseFloat(style.outlineWidth) };
  });

/** Presses Tab (or Shift+Tab) `count` times; each time the focus must stay inside the dialog, on a control of it. */
async function tabsStayIn(page, dialog, count, key = "Tab") {
  const stops = [];
  for (let press = 0; press < count; press += 1) {
    await page.keyboard.press(key);
    const inside = await dialog.evaluate((element) => {
      const focused = document.activeElement;
      return focused !== element && element.contains(focused);
    });
    assert.ok(inside, `${key} ${press + 1} left the dialog: focus is on ${await whereFocusIs(page)}`);
    stops.push(await whereFocusIs(page));
  }
  return stops;
}

const inTerminal = (page) => page.evaluate(() => document.activeElement?.closest(".xterm") != null);

export const tests = [
  {
    name: "keyboard focus: the shortcuts dialog and the cancel-task dialog keep Tab within themselves and ring the focused control",
    async run({ context, backend, screenshots }) {
      const { page, problems } = await openMainView(context, backend);
      await page.getByTestId("welcome-state").waitFor();
      // The keyboard from the start: the skip link into the main area, the dialog by its shortcut.
      await page.keyboard.press("Tab");
      await page.keyboard.press("Enter");
      await page.keyboard.press("Control+Shift+?");
      const help = page.getByRole("dialog", { name: "Keyboard shortcuts" });
      await help.waitFor();
      const close = help.getByRole("button", { name: "Close" });
      await until(() => hasFocus(close));
      const opened = await ring(page);
      assert.ok(
        opened.style !== "none" && opened.width >= 1,
        `the Close button shows no ring: ${JSON.stringify(opened)}`,
      );
      await screenshot(page, screenshots, "keyboard-focus-shortcuts-close-ring");
      assert.deepEqual(await tabsStayIn(page, help, 3), ['button "Close"', 'button "Close"', 'button "Close"']);
      assert.deepEqual(await tabsStayIn(page, help, 2, "Shift+Tab"), ['button "Close"', 'button "Close"']);
      const tabbed = await ring(page);
      assert.ok(
        tabbed.style !== "none" && tabbed.width >= 1,
        `the Close button lost its ring: ${JSON.stringify(tabbed)}`,
      );
      await page.keyboard.press("Enter");
      await help.waitFor({ state: "detached" });

      // A dialog of several controls: round them both ways, never onto the page behind it.
      const task = await invoke(page, "create_task", { title: "Cancel me by keys" });
      const row = await shownTaskRow(page, task);
      await row.click({ button: "right" });
      await page.getByRole("menu").getByRole("menuitem", { name: "Cancel task" }).click();
      const cancel = page.getByRole("dialog", { name: "Cancel task" });
      await cancel.waitFor();
      const stops = await cancel.evaluate(
        (element) =>
          [...element.querySelectorAll("button, input, textarea, select, a[href]")].filter(
            (control) => !control.disabled && control.getClientRects().length > 0,
          ).length,
      );
      await tabsStayIn(page, cancel, stops * 2 + 1);
      await tabsStayIn(page, cancel, stops * 2 + 1, "Shift+Tab");
      assert.ok((await ring(page)).style !== "none", `no ring on ${await whereFocusIs(page)}`);
      await screenshot(page, screenshots, "keyboard-focus-cancel-dialog-ring");
      await page.keyboard.press("Escape");
      await cancel.waitFor({ state: "detached" });
      await invoke(page, "delete_task", { id: task.id }).catch(() => {});
      return problems;
    },
  },
  {
    name: "keyboard focus: Escape then Shift+Tab leaves an agent's terminal, whose input tells the way out and whose log tells what the agent prints",
    async run({ context, backend, world, screenshots }) {
      const { page, problems } = await openMainView(context, backend);
      const task = await invoke(page, "create_task", { title: "Leave the terminal by keys" });
      const gate = join(world.root, `${task.id}-print-more`);
      scriptAgent(world, task.id, [
        { print: "keyboard-focus-agent is reading the scope\r\n" },
        { waitForFile: gate },
        { print: "keyboard-focus-agent wrote greeting.txt\r\n" },
        { waitForever: true },
      ]);
      const content = await openTaskPage(page, task);
      try {
        await invoke(page, "start_stage_agent", { taskId: task.id, stage: "scope", mode: null, resumeSessionId: null });
        await terminalShows(content, "keyboard-focus-agent is reading the scope");
        const terminal = content.getByTestId("stage-terminal");
        const input = terminal.locator("textarea.xterm-helper-textarea");
        // What the agent prints from now on is told to a screen reader, politely.
        const log = terminal.getByRole("log", { name: "Agent output" });
        assert.equal(await log.getAttribute("aria-live"), "polite");
        writeFileSync(gate, "");
        await terminalShows(content, "keyboard-focus-agent wrote greeting.txt");
        await until(async () => (await log.textContent()).includes("keyboard-focus-agent wrote greeting.txt"));

        // Into the terminal by its shortcut; its input names the way out as its description.
        await page.keyboard.press("Control+`");
        await until(() => inTerminal(page));
        const described = await input.evaluate(
          (element) => document.getElementById(element.getAttribute("aria-describedby") ?? "")?.textContent ?? "",
        );
        assert.match(described, /press Escape, then Tab or Shift\+Tab/);
        // Shift+Tab as a keyboard sends it: the Shift's keydown, then the Tab's.
        await page.keyboard.press("Escape");
        await page.keyboard.press("Shift+Tab");
        assert.equal(await inTerminal(page), false, `Shift+Tab after Escape stayed in the terminal`);
        assert.notEqual(await whereFocusIs(page), "the page body");
        await screenshot(page, screenshots, "keyboard-focus-out-of-terminal");
        // Back in, Shift+Tab without Escape is the agent's.
        await page.keyboard.press("Control+`");
        await until(() => inTerminal(page));
        await page.keyboard.press("Shift+Tab");
        assert.equal(await inTerminal(page), true, "Shift+Tab without Escape left the terminal");
        await page.keyboard.press("Escape");
        await page.keyboard.press("Tab");
        assert.equal(await inTerminal(page), false, "Tab after Escape stayed in the terminal");
      } finally {
        rmSync(gate, { force: true });
        for (const session of await invoke(page, "list_pty_sessions"))
          if (session.taskId === task.id && session.status === "running")
            await invoke(page, "abort_stage", { sessionId: session.sessionId });
      }
      return problems;
    },
  },
  {
    name: "keyboard focus: the backlog's Dup marks name what they show, and Escape closes the inspect panel from its header",
    async run({ context, backend, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const first = await invoke(page, "create_backlog_item", { rawText: "keyboard focus: greet the builder" });
      const second = await invoke(page, "create_backlog_item", { rawText: "keyboard focus: say hello to the builder" });
      // Each is groomed at once by the stand-in groomer (which leaves it as it is, or fails where this
      // runner's world has no groomer set up): the fields come once it has ended.
      await until(async () =>
        (await invoke(page, "list_backlog_items"))
          .filter((item) => [first.id, second.id].includes(item.id))
          .every((item) => !["pending", "running"].includes(item.groomingStatus)),
      );
      await invoke(page, "update_backlog_item", { itemId: second.id, title: "Say hello", duplicateOf: first.id });
      await invoke(page, "update_backlog_item", { itemId: first.id, title: "Greet the builder" });

      const sidebar = page.getByTestId("sidebar");
      await sidebar.getByRole("button", { name: /^Open backlog item: Say hello Dup/ }).waitFor();
      await sidebar.getByRole("button", { name: "Open Backlog", exact: true }).click();
      const view = page.getByTestId("backlog-view");
      const row = view.locator(`[role=row][data-item-id="${second.id}"]`);
      const dup = row.getByRole("button", { name: /Dup/ });
      await dup.waitFor();
      await screenshot(page, screenshots, "keyboard-focus-backlog-dup");
      await checkAccessibility("the backlog view and the sidebar with a Dup mark");

      // The panel open on the row, Escape from its header: a click on the header's text, then its close button.
      await row.click();
      const panel = view.getByRole("complementary", { name: "Inspect backlog item" });
      await panel.waitFor();
      await panel.getByRole("heading", { name: "Inspect" }).click();
      await page.keyboard.press("Escape");
      await panel.waitFor({ state: "detached" });
      assert.equal(await hasFocus(row), true, `Escape left the focus on ${await whereFocusIs(page)}`);
      await page.keyboard.press("Enter");
      await panel.waitFor();
      const closeButton = panel.getByRole("button", { name: "Close inspect panel" });
      await closeButton.focus();
      await page.keyboard.press("Escape");
      await panel.waitFor({ state: "detached" });
      assert.equal(await hasFocus(row), true, `Escape left the focus on ${await whereFocusIs(page)}`);
      for (const item of [first, second]) await invoke(page, "delete_backlog_item", { itemId: item.id });
      return problems;
    },
  },
];

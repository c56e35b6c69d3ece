// The agents' guards through the real back end: a scope agent's write into the agent CLI's own
// memory store is refused by the hook its settings file names, run as the CLI runs it.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, openTaskPage, scriptAgent, terminalShows } from "../road.e2e.mjs";

export const tests = [
  {
    name: "guards: a scope agent's write into the CLI's memory store is refused by its PreToolUse hook",
    async run({ context, backend, world, screenshots }) {
      const { page, problems } = await openMainView(context, backend);
      const store = join(world.home, ".claude", "projects", "-guarded-project", "memory");
      mkdirSync(store, { recursive: true });
      try {
        const task = await invoke(page, "create_task", { title: "Guarded scope" });
        scriptAgent(world, task.id, [
          { print: "scope-agent-tries-the-memory-store\r\n" },
          { preToolUse: { tool: "Read", input: { file_path: join(store, "MEMORY.md") } } },
          { preToolUse: { tool: "Write", input: { file_path: join(store, "MEMORY.md"), content: "a note" } } },
          { waitForever: true },
        ]);
        const content = await openTaskPage(page, task);
        const pane = content.locator('[data-testid="stage-pane"][data-stage="scope"]');
        await pane.getByRole("button", { name: "Start Scoping" }).click();
        await terminalShows(content, "scope-agent-tries-the-memory-store");
        // A read is no write: the guard's matcher leaves it to the CLI.
        await terminalShows(content, "PRE_TOOL_USE Read allow");
        await terminalShows(content, "PRE_TOOL_USE Write deny");
        await terminalShows(content, "korvane blocked a write to");
      } catch (error) {
        await page.screenshot({ path: join(screenshots, "guards-failure.png") }).catch(() => {});
        throw error;
      }
      return problems;
    },
  },
];

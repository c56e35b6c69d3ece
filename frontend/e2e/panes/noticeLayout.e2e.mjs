// A stalled run's notice laid out to be read against the real back end, with the run limits
// shortened for this scenario: in a window of a laptop's width, the "No progress" notice's text
// keeps a readable width beside (or above) its buttons instead of a column a word or two wide, and
// in a window of 800 by 600 the status bar's segments stay apart.
import assert from "node:assert/strict";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, openTaskPage, screenshot, scriptAgent, terminalShows, until } from "../road.e2e.mjs";
import { stopTaskSessions } from "./taskEdges.e2e.mjs";

export const tests = [
  {
    name: "notice layout: a stalled stage's No progress notice keeps its text readable in a narrow window",
    async run({ context, backend, world, screenshots }) {
      const { page, problems } = await openMainView(context, backend);
      await page.setViewportSize({ width: 1024, height: 720 });
      await invoke(page, "test_set_stage_run_limits", { firstCallLimitMs: 600_000, idleLimitMs: 1 });
      try {
        const task = await invoke(page, "create_task", { title: "Quiet after one call" });
        scriptAgent(world, task.id, [
          { print: "scope-agent-gone-quiet\r\n" },
          { toolCall: { name: "korvane_get_stage_context", arguments: { task_id: "{task_id}" } } },
          { waitForever: true },
        ]);
        const content = await openTaskPage(page, task);
        const pane = content.locator('[data-testid="stage-pane"][data-stage="scope"]');
        await pane.getByRole("button", { name: "Start Scoping" }).click();
        await terminalShows(content, "scope-agent-gone-quiet");
        const notice = pane.locator('[data-testid="stage-run-state"][data-state="idle"]');
        await notice.waitFor();
        await until(async () => /No progress for/.test(await notice.innerText()));
        await page.screenshot({ path: join(screenshots, "notice-no-progress-narrow.png") });
        const text = await notice.locator("p").boundingBox();
        const whole = await notice.boundingBox();
        assert.ok(
          text && whole && text.width >= Math.min(240, whole.width * 0.6),
          `the notice's text is ${text?.width}px wide in a notice of ${whole?.width}px`,
        );

        // At 800 by 600 the status bar's segments, the stalled task's among them, stay apart: one squeezed
        // below its text clips it rather than painting it over its neighbour.
        await page.setViewportSize({ width: 800, height: 600 });
        await screenshot(page, screenshots, "notice-status-bar-800");
        const segments = await page.locator("footer").evaluate((footer) =>
          [...footer.querySelectorAll("[class*='segment']")]
            .filter((segment) => segment.getClientRects().length > 0)
            .map((segment) => {
              const box = segment.getBoundingClientRect();
              return {
                text: segment.textContent.trim().slice(0, 40),
                left: box.left,
                right: box.right,
                spills:
                  segment.scrollWidth > segment.clientWidth + 1 && getComputedStyle(segment).overflowX === "visible",
              };
            }),
        );
        assert.ok(segments.length > 1, "the status bar shows its segments");
        for (const [index, segment] of segments.entries()) {
          assert.equal(segment.spills, false, `the status bar's "${segment.text}" paints past its segment`);
          const next = segments[index + 1];
          if (next) assert.ok(segment.right <= next.left + 1, `"${segment.text}" overlaps "${next.text}"`);
        }
        await stopTaskSessions(page, task.id);
      } finally {
        await invoke(page, "test_set_stage_run_limits", {}).catch(() => {});
      }
      return problems;
    },
  },
];

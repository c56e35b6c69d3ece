// A sidebar row's tooltip in the real app: the row's title shows beside it after the pointer rests
// there, and a right click puts it away as the row's menu opens, so the menu's first items are
// never under it, with the pointer still where it was.
import assert from "node:assert/strict";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, shownTaskRow } from "../road.e2e.mjs";

/** The two boxes share some of the window. */
const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

export const tests = [
  {
    name: "sidebar tooltip: a row's title shows on hover, and the row's context menu opens with no tooltip over it",
    async run({ context, backend, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      await page.setViewportSize({ width: 1280, height: 800 });
      const title = "A task whose title is far too long for the sidebar to show it whole";
      const task = await invoke(page, "create_task", { title });
      const row = await shownTaskRow(page, task);
      assert.equal(await row.getAttribute("title"), null, "no native tooltip on the row");
      await row.hover();
      const tooltip = page.getByRole("tooltip");
      await tooltip.waitFor();
      assert.equal((await tooltip.textContent()).trim(), title);
      assert.equal(await row.getAttribute("aria-describedby"), await tooltip.getAttribute("id"));
      await page.screenshot({ path: join(screenshots, "sidebar-row-tooltip.png") });
      await checkAccessibility("a sidebar row with its tooltip");

      // The right click lands where the pointer rests; the tooltip goes as the menu comes.
      const box = await row.boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: "right" });
      const menu = page.getByRole("menu");
      await menu.waitFor();
      await tooltip.waitFor({ state: "detached" });
      const first = await menu.getByRole("menuitem").first().boundingBox();
      for (const shown of await page.getByRole("tooltip").all()) {
        const over = await shown.boundingBox();
        assert.ok(!over || !overlap(over, first), `a tooltip covers the menu's first item: ${JSON.stringify(over)}`);
      }
      await page.screenshot({ path: join(screenshots, "sidebar-row-menu.png") });
      await page.keyboard.press("Escape");
      await menu.waitFor({ state: "detached" });
      return problems;
    },
  },
];

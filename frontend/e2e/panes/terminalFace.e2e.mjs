// The terminal's monospace face in the real page: a terminal asked for while the face is still on
// its way draws, once the face is in, rows tall enough for it. A widget measures its cell once;
// one measured with the fallback face would keep that face's shorter rows under the real one.
import assert from "node:assert/strict";
import { join } from "node:path";
import { openHarnessPage } from "../app.e2e.mjs";
import { invoke } from "../browser.mjs";

const FACE_FILE = /\/assets\/[^/]*jetbrains-mono[^/]*\.woff2$/;
const FACE_FAMILY = "JetBrains Mono Variable";
// Accented capitals and descenders: the glyphs that reach furthest above and below the line.
const TALL_TEXT = "ÅÊÎÔÛ Ÿ gjpqy";
const LINES = 6;

/** Holds every request for the face's files until `release()`; later requests pass at once. */
async function holdFace(page) {
  const held = [];
  let released = false;
  await page.route(FACE_FILE, (route) => (released ? route.fallback() : held.push(route)));
  return {
    held: () => held.length,
    release: async () => {
      released = true;
      for (const route of held.splice(0)) await route.fallback();
    },
  };
}

/** The status of the face's regular latin file in the page ("unloaded", "loading", "loaded"). */
const faceStatus = (page) =>
  page.evaluate(
    (family) =>
      [...document.fonts]
        .filter((face) => face.family.replaceAll(/["']/g, "") === family && face.unicodeRange.includes("U+0-FF"))
        .map((face) => `${face.style} ${face.status}`)
        .join(", "),
    FACE_FAMILY,
  );

/**
 * The widget's rows as drawn: each row's box, and the box of the text in it; and the height of a
 * line of the widget's face measured apart from it, in a span of the same family and size.
 */
function measureRows(page, taskId) {
  return page.evaluate((taskId) => {
    const face = window.__korvaneHarness.terminalFace(taskId);
    const probe = document.createElement("span");
    probe.style.cssText = `font-family: ${face.fontFamily}; font-size: ${face.fontSize}px; line-height: normal; white-space: pre`;
    probe.textContent = "ÅÊgjpqy";
    document.body.appendChild(probe);
    const faceHeight = probe.getBoundingClientRect().height;
    probe.remove();
    const rows = [...document.querySelectorAll('[data-testid="terminal-pane"] .xterm-rows > div')].map((row) => {
      const box = row.getBoundingClientRect();
      const text = [...row.querySelectorAll("span")].map((span) => span.getBoundingClientRect());
      return {
        text: row.textContent,
        top: box.top,
        bottom: box.bottom,
        textTop: text.length ? Math.min(...text.map((r) => r.top)) : null,
        textBottom: text.length ? Math.max(...text.map((r) => r.bottom)) : null,
      };
    });
    return { face, faceHeight, ratio: window.devicePixelRatio, rows };
  }, taskId);
}

/** The runner builds the terminal-pane harness this file loads. */
export const usesHarness = true;

export const tests = [
  {
    name: "terminal face: a terminal asked for while its face is loading draws rows that hold the face once it is in",
    async run({ context, backend, world, harness, screenshots }) {
      let face;
      const { page, problems } = await openHarnessPage(
        context,
        backend,
        harness,
        async (page) => (face = await holdFace(page)),
      );
      try {
        await invoke(page, "open_project", { path: world.repo });
        const task = await invoke(page, "create_task", { title: "Draw the face" });
        const lines = Array.from({ length: LINES }, (_, i) => i + 1).join(" ");
        const run = await invoke(page, "start_run_terminal", {
          taskId: task.id,
          command: `printf '${TALL_TEXT} %s\\n' ${lines}`,
        });
        await page.evaluate(({ taskId, sessionId }) => window.__korvaneHarness.showTerminal(taskId, sessionId, "run"), {
          taskId: task.id,
          sessionId: run.sessionId,
        });
        await page.getByTestId("terminal-pane").waitFor({ state: "attached" });
        // The widget's code is in: a terminal that waits for nothing more has been made by now,
        // with the face still held back.
        await page.evaluate(() => window.__korvaneHarness.terminalCodeLoaded());
        const before = await faceStatus(page);
        assert.doesNotMatch(before, /loaded/, "the face is still on its way when the terminal is asked for");
        const madeEarly = (await page.locator('[data-testid="terminal-pane"] .xterm').count()) > 0;
        await face.release();

        await page.waitForFunction(
          (family) => document.fonts.load(`13px '${family}'`).then((faces) => faces.length > 0),
          FACE_FAMILY,
        );
        await page.waitForFunction((family) => document.fonts.check(`13px '${family}'`), FACE_FAMILY);
        // Every line, not only the last: the rows of a burst are drawn a share per frame, and
        // the face's arrival redraws them all.
        await page.waitForFunction(
          ({ text, count }) => {
            const shown = [...document.querySelectorAll('[data-testid="terminal-pane"] .xterm-rows > div')].map((row) =>
              (row.textContent ?? "").trimEnd(),
            );
            return Array.from({ length: count }, (_, i) => `${text} ${i + 1}`).every((line) =>
              shown.some((row) => row.endsWith(line)),
            );
          },
          { text: TALL_TEXT, count: LINES },
        );
        await page.screenshot({ path: join(screenshots, "terminal-face.png") });

        const drawn = await measureRows(page, task.id);
        // The lines printed, not the command line that printed them (a prompt may lead the first).
        const written = drawn.rows.filter((row) => new RegExp(`${TALL_TEXT} \\d+\\s*$`).test(row.text));
        assert.equal(written.length, LINES, `every line is drawn: ${JSON.stringify(drawn.rows.map((r) => r.text))}`);
        const pitch = written[1].top - written[0].top;
        const report = `made before the face: ${madeEarly}; face ${before} then loaded; line of the face ${drawn.faceHeight.toFixed(2)} px, row pitch ${pitch.toFixed(2)} px, line height ${drawn.face.lineHeight}`;
        console.log(`  ${report}`);
        // The rows are as tall as the face at the asked line height, to a device pixel's rounding.
        const least = Math.floor(drawn.faceHeight * drawn.face.lineHeight * drawn.ratio) / drawn.ratio;
        assert.ok(
          pitch >= least,
          `rows of ${pitch} px fit a face whose line at its line height is ${least} px (${report})`,
        );
        for (const [above, below] of written.slice(0, -1).map((row, i) => [row, written[i + 1]])) {
          assert.ok(above.bottom <= below.top + 0.01, `row boxes overlap: ${JSON.stringify([above, below])}`);
          assert.ok(
            above.textBottom <= below.textTop + 0.01,
            `the text of one row runs into the next: ${JSON.stringify([above, below])} (${report})`,
          );
        }
      } finally {
        await face?.release();
      }
      return problems;
    },
  },
];

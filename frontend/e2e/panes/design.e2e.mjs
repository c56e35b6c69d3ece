// The design pane in the real app against the real back end: the designer agent (the stand-in
// CLI) writes the design and its mockups, the builder sees the mockups in sandboxed frames,
// pins a note on one, and approves the design into the next stage.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import {
  openMainView,
  openTaskPage,
  screenshot as shoot,
  scriptAgent,
  stageOf,
  terminalShows,
  until,
} from "../road.e2e.mjs";

const DESIGN = [
  "## UX Description",
  "",
  "**Problem:** Signing in takes three screens when one would do.",
  "",
  "**What the user experiences:** One field for the e-mail address and a single button; the link arrives at once.",
  "",
  "**Information hierarchy:**",
  "1. The e-mail field, because it is the only thing to do",
  "",
  "**User flows:**",
  "1. Type the address -> the button lights up",
  "",
  "**States and edge cases:**",
  "- Error: an unknown address is named under the field",
  "",
  "## Mockup Reference",
  "",
  "| Screen | File |",
  "|---|---|",
  "| Sign-in | `mockup-signin-v1.html` |",
  "| Sign-in, revised | `mockup-signin-v2.html` |",
  "",
].join("\n");

const page = (title, height) =>
  `<!doctype html><html lang="en"><head><style>body{margin:0;font-family:system-ui,sans-serif;background:#f7f5f2;color:#1c1917}` +
  `main{width:640px;margin:48px auto;padding:32px;border-radius:12px;background:#fff;min-height:${height}px}` +
  `button{padding:10px 18px;border:0;border-radius:8px;background:#d97706;color:#fff}</style></head>` +
  `<body><main><h1>${title}</h1><label>E-mail <input value="ada@example.com"></label> <button>Send link</button></main></body></html>`;

/** What the designer's own file writes leave in the task's folder (the stand-in CLI writes no files). */
function writeMockups(world, taskId) {
  const folder = join(world.repo, ".korvane", "tasks", taskId);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, "mockup-signin-v1.html"), page("Sign in", 400));
  writeFileSync(join(folder, "mockup-signin-v2.html"), page("Sign in to korvane", 1400));
}

/**
 * The test transport refuses every request that carries the sandboxed frame's "null" origin, so the
 * frame's height reporter (an application script the frame loads) is refused there, unlike in the
 * app's own protocol. Those refusals, and only those, are not the pane's problems.
 */
function withoutRefusedReporter(appPage, problems) {
  let refused = 0;
  appPage.on("console", (message) => {
    if (
      message.type() === "error" &&
      /\/assets\/mockupMeasure-[^/]*\.js$/.test(message.location().url ?? "") &&
      / 403 /.test(message.text())
    )
      refused += 1;
  });
  return () => {
    for (; refused > 0; refused -= 1) {
      const at = problems.findIndex((problem) => / status of 403 /.test(problem));
      if (at >= 0) problems.splice(at, 1);
    }
    return problems;
  };
}

const call = (name, args) => ({ toolCall: { name, arguments: { task_id: "{task_id}", ...args } } });

/**
 * The overlay's box once it and the measured mockup page it places notes on (the annotation
 * layer's content height and scroll) have held for half a second: a note's place is a share of that
 * page, and the page's frame reports its height from another process, late on a busy machine (its
 * first report can come before its styles hold).
 */
async function settledBox(locator, layer) {
  const read = async () =>
    JSON.stringify([
      await locator.boundingBox(),
      await layer.evaluate((element) => [
        element.style.getPropertyValue("--content-height"),
        element.style.getPropertyValue("--scroll-y"),
      ]),
    ]);
  let last = await read();
  for (let held = 0; held < 5; ) {
    await new Promise((done) => setTimeout(done, 100));
    const next = await read();
    held = next === last ? held + 1 : 0;
    last = next;
  }
  return locator.boundingBox();
}

export const tests = [
  {
    name: "design pane: the designer's mockups show in sandboxed frames, a pinned note is kept, and approving moves the task to architecture",
    async run({ context, backend, world, screenshots }) {
      const { page: appPage, problems, checkAccessibility } = await openMainView(context, backend);
      const pageProblems = withoutRefusedReporter(appPage, problems);
      const task = await invoke(appPage, "create_task", { title: "Faster sign-in" });
      // The scope is taken as approved, the way the builder would have approved it.
      await invoke(appPage, "approve_stage", { id: task.id, stage: "scope" });
      await invoke(appPage, "update_stage", { id: task.id, stage: "design" });
      const line = "designer-agent-at-work";
      scriptAgent(world, task.id, [
        { print: `${line}\r\n` },
        call("korvane_get_stage_context", {}),
        call("korvane_update_stage_content", {
          stage: "design",
          content: DESIGN,
          change_summary: "UX description and two mockups",
          revision: 1,
        }),
        call("korvane_request_review", { summary: "Design ready" }),
        { waitForever: true },
      ]);
      writeMockups(world, task.id);
      const content = await openTaskPage(appPage, task);
      const pane = content.locator('[data-testid="stage-pane"][data-stage="design"]');
      await pane.getByText("What happens during design").waitFor();
      await shoot(appPage, screenshots, "design-before-start");
      await checkAccessibility("the design stage before its first run");

      await pane.getByTestId("design-start").click();
      await terminalShows(content, line);
      await until(async () => (await stageOf(appPage, task.id)).status === "awaiting_approval");

      const frame = pane.locator('iframe[title="mockup-signin-v2.html"]');
      await frame.waitFor();
      assert.equal(await frame.getAttribute("sandbox"), "allow-scripts");
      // The frame asks for its height reporter from the app itself, which the page's policy admits;
      // the test transport refuses it (see above), so the frame keeps its unmeasured height here.
      assert.match(
        await frame.getAttribute("srcdoc"),
        /<script src="http:\/\/127\.0\.0\.1:\d+\/assets\/mockupMeasure-[^"]+\.js"><\/script><\/body><\/html>$/,
      );
      const inside = await frame.contentFrame().locator("h1").textContent();
      assert.equal(inside, "Sign in to korvane");
      const reach = await (await frame.elementHandle()).contentFrame().then((mockup) =>
        mockup.evaluate(() => {
          const attempt = (read) => {
            try {
              read();
              return "reached";
            } catch (error) {
              return error.name;
            }
          };
          return {
            origin: window.origin,
            parentDocument: attempt(() => window.parent.document.title),
            parentStorage: attempt(() => window.parent.localStorage.length),
            ownStorage: attempt(() => window.localStorage.length),
          };
        }),
      );
      assert.deepEqual(reach, {
        origin: "null",
        parentDocument: "SecurityError",
        parentStorage: "SecurityError",
        ownStorage: "SecurityError",
      });
      await pane.getByRole("heading", { name: "Signing in takes three screens when one would do." }).waitFor();
      await pane.getByText("Version 2 of 2").waitFor();
      await shoot(appPage, screenshots, "design-awaiting-approval");
      await checkAccessibility("the design awaiting approval");

      await pane.getByRole("button", { name: "Flip between the two most recent versions of mockup-signin" }).click();
      await pane.locator('iframe[title="mockup-signin-v1.html"]').waitFor();
      await pane.getByText("Version 1 of 2").waitFor();
      await pane.getByRole("button", { name: "Flip between the two most recent versions of mockup-signin" }).click();
      await frame.waitFor();

      await pane.getByRole("button", { name: "Annotate" }).click();
      const overlay = pane.getByRole("button", { name: "Place note on mockup-signin-v2.html" });
      // The overlay may still take its final size as the annotate bar appears: the note's place is
      // a share of the size at the click, so the click waits for a size that holds across frames.
      const layer = pane
        .locator("[data-annotation-stage]", { has: appPage.locator('iframe[title="mockup-signin-v2.html"]') })
        .locator('[data-has-viewport="true"]');
      const box = await settledBox(overlay, layer);
      const mockupPage = await layer.evaluate((element) => ({
        height: parseFloat(element.style.getPropertyValue("--content-height")),
        scrollY: parseFloat(element.style.getPropertyValue("--scroll-y")) || 0,
      }));
      await overlay.click({ position: { x: box.width / 2, y: box.height / 4 } });
      const composer = pane.getByRole("form", { name: "Add note" });
      await composer.getByLabel("Note text").fill("Make the button full width");
      await shoot(appPage, screenshots, "design-note-composer");
      await composer.getByLabel("Note text").press("Control+Enter");
      await pane.getByRole("button", { name: "Note 1: Make the button full width" }).waitFor();
      const discussions = await invoke(appPage, "list_discussions", { taskId: task.id, sectionId: null, status: null });
      assert.equal(discussions.length, 1);
      // Half across, and a quarter down the visible part as a share of the whole page: a quarter of
      // the page when it fits, less where the pane (a notice above it on a busy machine) shows less.
      const [, x, y] = /^mockup:mockup-signin-v2\.html:(\d+\.\d),(\d+\.\d)$/.exec(discussions[0].sectionId) ?? [];
      const down = ((mockupPage.scrollY + box.height / 4) / mockupPage.height) * 100;
      assert.ok(
        Math.abs(Number(x) - 50) < 2 && Math.abs(Number(y) - down) < 2,
        `${discussions[0].sectionId} (${down})`,
      );
      assert.equal(discussions[0].artifactPath, "design-mockups");
      await pane.getByRole("button", { name: "Done" }).click();
      await pane.getByRole("button", { name: "Send notes to designer" }).waitFor();
      await pane.getByRole("button", { name: "Note 1: Make the button full width" }).focus();
      await pane.getByRole("dialog", { name: /^Note by / }).waitFor();
      await shoot(appPage, screenshots, "design-note-pinned");
      await checkAccessibility("a pinned note's popover");

      await content.getByRole("region", { name: "Your move" }).getByRole("button", { name: "Approve Design" }).click();
      await until(async () => (await stageOf(appPage, task.id)).stage === "architecture");
      const after = await stageOf(appPage, task.id);
      assert.equal(after.task.stages.design.status, "approved");
      await content.locator('[data-testid="stage-pane"][data-stage="architecture"]').waitFor();
      return pageProblems();
    },
  },
];

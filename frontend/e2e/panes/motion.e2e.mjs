// Motion, type and width rules of the real app against the real back end, read from computed
// styles and running animations (Chromium's reduced-motion emulation switched per check): the
// looping emphases stand still in their static forms under reduced motion and move otherwise;
// a spinner in a primary button draws its track in the button's text colour; Greek extended
// text takes Inter's face of that subset, and in monospaced text (no such face) the next family;
// a narrow window shows the settings' sections as a row above the content.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, openTaskPage, scopeSteps, screenshot, scriptAgent, terminalShows, until } from "../road.e2e.mjs";
import { handGroomer, holdGroomers } from "../world.mjs";

const AMBER_400 = "rgb(251, 191, 36)";
const STRONG_GLOW = "rgba(251, 191, 36, 0.35) 0px 0px 0px 3px, rgba(251, 191, 36, 0.5) 0px 0px 16px 2px";

const reducedMotion = (page) => page.emulateMedia({ reducedMotion: "reduce" });
const fullMotion = (page) => page.emulateMedia({ reducedMotion: "no-preference" });

/**
 * The element's computed style (of a pseudo-element when given), reduced to the named properties,
 * read two frames on: under reduced motion every change of a property still transitions, for
 * 0.01 ms, so a state just entered shows its end values only once a frame has passed.
 */
const styleOf = (locator, names, pseudo = null) =>
  locator.evaluate(
    async (element, { names, pseudo }) => {
      for (let frame = 0; frame < 2; frame++) await new Promise((done) => requestAnimationFrame(done));
      const style = getComputedStyle(element, pseudo);
      return Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name)]));
    },
    { names, pseudo },
  );

/** The CSS animations running on the element and its pseudo-elements: their keyframe names. */
const runningAnimations = (locator) =>
  locator.evaluate((element) =>
    element
      .getAnimations({ subtree: true })
      .filter((animation) => animation.playState === "running" && "animationName" in animation)
      .map((animation) => animation.animationName),
  );

/** Asserts that the element pulses with the named keyframes while motion is allowed. */
async function movesWithFullMotion(page, locator, keyframes) {
  await fullMotion(page);
  try {
    const names = await runningAnimations(locator);
    assert.ok(
      names.some((name) => name.includes(keyframes)),
      `${keyframes} runs with full motion (running: ${JSON.stringify(names)})`,
    );
  } finally {
    await reducedMotion(page);
  }
}

const git = (world, cwd, ...args) =>
  execFileSync("git", args, { cwd, env: { ...process.env, ...world.env }, encoding: "utf8", stdio: "pipe" }).trim();

const call = (name, args = {}) => ({ toolCall: { name, arguments: { task_id: "{task_id}", ...args } } });

/** One phase up to its approval request, as the implementer does it; then the agent waits. */
const phaseSteps = [
  { print: "implementer-awaiting-approval\r\n" },
  call("korvane_get_stage_context"),
  call("korvane_report_progress", { phase: 1, percentage: 60, description: "Writing the greeting" }),
  call("korvane_report_test_results", { passed: 3, failed: 0, skipped: 0, details: "unit suite" }),
  call("korvane_phase_complete", { phase: 1, summary: "Greeting text delivered.", artifacts_created: [] }),
  call("korvane_request_phase_approval", { phase: 1, phase_title: "Greeting text", summary: "Greeting text built" }),
  { waitForever: true },
];

/** Stops every running agent of the task, so it holds no agent slot for later scenarios. */
async function stopAgents(page, taskId) {
  const running = async () =>
    (await invoke(page, "list_pty_sessions")).filter(
      (session) => session.taskId === taskId && session.status === "running",
    );
  for (const session of await running())
    await invoke(page, "abort_stage", { sessionId: session.sessionId }).catch(() => {});
  await until(async () => (await running()).length === 0);
}

/**
 * Holds every call of the command until `release` is called; the page's other calls pass.
 * `held` resolves once the first such call is waiting.
 */
async function holdCommand(page, command) {
  let release;
  const released = new Promise((done) => (release = done));
  let reportHeld;
  const held = new Promise((done) => (reportHeld = done));
  const passing = new Set();
  const handler = (route) => {
    const isHeld = JSON.parse(route.request().postData() ?? "{}").cmd === command;
    if (isHeld) reportHeld();
    const passed = (isHeld ? released : Promise.resolve()).then(() => route.continue()).catch(() => {});
    passing.add(passed);
    return passed.finally(() => passing.delete(passed));
  };
  await page.route("**/__ipc/invoke", handler);
  return {
    held,
    release: async () => {
      release();
      await Promise.all([...passing]);
      await page.unroute("**/__ipc/invoke", handler);
    },
  };
}

/** The fonts the page's renderer drew the element's text with, from the debugging protocol. */
async function platformFonts(page, selector, text) {
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    await cdp.send("DOM.getDocument", { depth: 0 });
    const { result } = await cdp.send("Runtime.evaluate", {
      // The element that holds the text itself: the renderer reports the fonts of a node's own text.
      expression: `[...document.querySelectorAll(${JSON.stringify(selector)})].find((element) => element.textContent === ${JSON.stringify(text)} && [...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE)) ?? null`,
    });
    assert.ok(result.objectId, `an element ${selector} shows "${text}"`);
    const { nodeId } = await cdp.send("DOM.requestNode", { objectId: result.objectId });
    const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
    return fonts;
  } finally {
    await cdp.detach();
  }
}

/** Whether a face's unicode-range (as "U+1F00-1FFF, U+20B4, ...") covers the code point. */
function covers(range, codePoint) {
  return range.split(",").some((part) => {
    const [low, high = low] = part
      .trim()
      .replace(/^U\+/i, "")
      .split("-")
      .map((hex) => parseInt(hex, 16));
    return codePoint >= low && codePoint <= high;
  });
}

/** The faces of a family that the page declares, with their ranges and load states. */
const fontFaces = (page, family) =>
  page.evaluate(async (family) => {
    await document.fonts.ready;
    return [...document.fonts]
      .filter((face) => face.family.replaceAll('"', "") === family)
      .map((face) => ({ range: face.unicodeRange, status: face.status }));
  }, family);

// Letters of the Greek extended block only (no space, no basic Greek), and Cyrillic extended
// letters that the monospaced family's subset holds (it holds only a few).
const GREEK_EXTENDED = "\u1F00\u1F10\u1F20\u1F30\u1F40\u1F50\u1F60";
const CYRILLIC_EXTENDED = "\u04AE\u04AF\u04E8\u04E9";

/** Opens the project's file through quick open and waits until the viewer shows its text. */
async function openFile(page, name, text) {
  await page.keyboard.press("Control+p");
  const quickOpen = page.getByRole("dialog", { name: "Quick open" });
  await quickOpen.getByRole("combobox", { name: "Search files" }).fill(name);
  await quickOpen.getByRole("option").filter({ hasText: name }).first().waitFor();
  await page.keyboard.press("Enter");
  await quickOpen.waitFor({ state: "detached" });
  await page
    .locator(`[data-testid="file-viewer"][data-path$="${name}"]`)
    .getByTestId("file-viewer-code")
    .getByText(text, { exact: true })
    .waitFor();
}

export const tests = [
  {
    name: "motion: Greek extended text takes Inter's face of that subset, while monospaced text without such a face takes the next family; Cyrillic extended code takes its monospaced face",
    async run({ context, backend, world, screenshots }) {
      const { page, problems } = await openMainView(context, backend);
      const files = {
        greek: join(world.repo, "motion-greek-extended.txt"),
        cyrillic: join(world.repo, "motion-cyrillic-extended.txt"),
      };
      writeFileSync(files.greek, GREEK_EXTENDED);
      writeFileSync(files.cyrillic, CYRILLIC_EXTENDED);
      let task = null;
      try {
        task = await invoke(page, "create_task", { title: GREEK_EXTENDED });
        const sidebar = page.getByTestId("sidebar");
        const idle = sidebar.getByRole("region", { name: "Idle" });
        const expand = idle.getByRole("button", { name: "Expand Idle" });
        if (await expand.count()) await expand.click();
        await sidebar.locator(`[data-task-id="${task.id}"]`).getByText(GREEK_EXTENDED, { exact: true }).waitFor();

        // The interface face of the subset is declared, fetched for the row and drawn with.
        await until(async () =>
          (await fontFaces(page, "Inter Variable")).some(
            (face) => covers(face.range, 0x1f00) && face.status === "loaded",
          ),
        );
        const rowFonts = await platformFonts(page, `[data-task-id="${task.id}"] *`, GREEK_EXTENDED);
        assert.ok(
          rowFonts.length > 0 && rowFonts.every((font) => font.isCustomFont),
          `the title is drawn with the embedded face only: ${JSON.stringify(rowFonts)}`,
        );

        // In the file viewer's monospaced text the same letters come from the next family of the list.
        const monoFaces = await fontFaces(page, "JetBrains Mono Variable");
        assert.equal(monoFaces.length, 6, "six monospaced faces are declared");
        assert.ok(!monoFaces.some((face) => covers(face.range, 0x1f00)), "no monospaced face covers Greek extended");
        await openFile(page, "motion-greek-extended.txt", GREEK_EXTENDED);
        const greekFonts = await platformFonts(page, '[data-testid="file-viewer-code"] *', GREEK_EXTENDED);
        assert.ok(
          greekFonts.length > 0 && greekFonts.every((font) => !font.isCustomFont),
          `the monospaced Greek text falls back past the embedded faces: ${JSON.stringify(greekFonts)}`,
        );
        await screenshot(page, screenshots, "motion-fonts-greek-extended");

        // The small Cyrillic extended face loads under the page's policy and draws its text.
        await openFile(page, "motion-cyrillic-extended.txt", CYRILLIC_EXTENDED);
        await until(async () =>
          (await fontFaces(page, "JetBrains Mono Variable")).some(
            (face) => covers(face.range, 0x04ae) && face.status === "loaded",
          ),
        );
        // The face swaps in once loaded; the text is drawn anew with it.
        let cyrillicFonts = [];
        await until(async () => {
          cyrillicFonts = await platformFonts(page, '[data-testid="file-viewer-code"] *', CYRILLIC_EXTENDED);
          return cyrillicFonts.length > 0 && cyrillicFonts.every((font) => font.isCustomFont);
        }).catch(() =>
          assert.fail(`the Cyrillic extended text uses the embedded face: ${JSON.stringify(cyrillicFonts)}`),
        );
      } finally {
        if (task) await invoke(page, "delete_task", { id: task.id }).catch(() => {});
        for (const file of Object.values(files)) rmSync(file, { force: true });
      }
      return problems;
    },
  },
  {
    name: "motion: at a window width of 700px the settings overlay shows its sections as a scrolling row above the content, and beside it in a wide window; below 520px the danger zone's rows wrap",
    async run({ context, backend, screenshots }) {
      // Avatar pictures are answered in the browser, so no page reaches the network.
      const pixel = Buffer.from(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
        "base64",
      );
      const answer = (route) => route.fulfill({ status: 200, contentType: "image/png", body: pixel });
      await context.route("https://github.com/**", answer);
      try {
        const { page, problems, checkAccessibility } = await openMainView(context, backend);
        await page.getByTestId("sidebar").getByRole("button", { name: "Open settings" }).click();
        const overlay = page.getByRole("dialog", { name: "Settings" });
        const sections = overlay.getByRole("tablist", { name: "Settings sections" });
        const panel = overlay.getByRole("tabpanel", { name: "General" });
        await panel.waitFor();

        const wide = { list: await sections.boundingBox(), panel: await panel.boundingBox() };
        assert.ok(
          wide.list.x + wide.list.width <= wide.panel.x,
          "in a wide window the sections stand left of the content",
        );

        await page.setViewportSize({ width: 700, height: 800 });
        await until(async () => (await styleOf(sections, ["flex-direction"]))["flex-direction"] === "row");
        const list = await sections.boundingBox();
        const content = await panel.boundingBox();
        assert.ok(
          list.y + list.height <= content.y,
          `the sections stand above the content (${JSON.stringify({ list, content })})`,
        );
        const tabs = await sections.getByRole("tab").evaluateAll((elements) =>
          elements.map((element) => ({
            top: element.getBoundingClientRect().top,
            height: element.getBoundingClientRect().height,
            shrink: getComputedStyle(element).flexShrink,
            wrap: getComputedStyle(element).whiteSpace,
          })),
        );
        assert.equal(new Set(tabs.map((tab) => tab.top)).size, 1, "the sections form one row");
        assert.equal(new Set(tabs.map((tab) => tab.height)).size, 1, "no section's label wraps");
        assert.deepEqual(
          [...new Set(tabs.map((tab) => `${tab.shrink} ${tab.wrap}`))],
          ["0 nowrap"],
          "the items keep their width",
        );
        assert.deepEqual(await styleOf(sections, ["overflow-x", "border-bottom-width"]), {
          "overflow-x": "auto",
          "border-bottom-width": "1px",
        });
        const marker = await styleOf(
          sections.getByRole("tab", { name: "General" }),
          ["height", "background-color"],
          "::before",
        );
        assert.deepEqual(
          marker,
          { height: "2px", "background-color": AMBER_400 },
          "the active marker is a 2px bar under the item",
        );
        const padding = await overlay.evaluate((dialog) => getComputedStyle(dialog.firstElementChild).padding);
        assert.equal(padding, "16px", "the content padding shrinks to 16px");
        await screenshot(page, screenshots, "motion-settings-700px");
        await checkAccessibility("the settings overlay in a narrow window");

        // The danger zone's rows wrap only below 520px.
        await sections.getByRole("tab", { name: "Danger zone" }).click();
        const dangerRow = overlay
          .getByRole("tabpanel", { name: "Danger zone" })
          .getByRole("button", { name: "Reset settings" })
          .locator("xpath=..");
        assert.deepEqual(await styleOf(dangerRow, ["flex-wrap"]), { "flex-wrap": "nowrap" });
        await page.setViewportSize({ width: 500, height: 800 });
        await until(async () => (await styleOf(dangerRow, ["flex-wrap"]))["flex-wrap"] === "wrap");
        await page.keyboard.press("Escape");
        await overlay.waitFor({ state: "detached" });
        return problems;
      } finally {
        await context.unroute("https://github.com/**", answer);
      }
    },
  },
  {
    name: "motion: under reduced motion the scope's approve button glows at its raised scale without pulsing, a spinner in a primary button stands still in the button's text colour, and an awaiting-review badge is fully opaque",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      await reducedMotion(page);
      const task = await invoke(page, "create_task", { title: "Greet with motion held still" });
      scriptAgent(world, task.id, scopeSteps("scope-agent-for-motion"));
      const content = await openTaskPage(page, task);
      try {
        const scopePane = content.locator('[data-testid="stage-pane"][data-stage="scope"]');
        await scopePane.getByRole("button", { name: "Start Scoping" }).click();
        await terminalShows(content, "scope-agent-for-motion");
        const approve = scopePane
          .getByRole("region", { name: "Your move" })
          .getByRole("button", { name: "Approve Scope" });
        await approve.waitFor();

        // The attention pulse's peak, held: the strong glow at the raised scale.
        assert.equal(await approve.getAttribute("data-attention"), "true");
        assert.deepEqual(await styleOf(approve, ["animation-name", "box-shadow", "transform"]), {
          "animation-name": "none",
          "box-shadow": STRONG_GLOW,
          transform: "matrix(1.05, 0, 0, 1.05, 0, 0)",
        });
        await movesWithFullMotion(page, approve, "button-attention-pulse");
        // With motion allowed it pulses a few times and rests, however long the task waits.
        await fullMotion(page);
        try {
          const pulses = await approve.evaluate((element) =>
            element
              .getAnimations()
              .filter((animation) => animation.animationName.includes("button-attention-pulse"))
              .map((animation) => animation.effect.getTiming().iterations),
          );
          assert.ok(
            pulses.length === 1 && Number.isFinite(pulses[0]) && pulses[0] <= 3,
            `the pulse repeats ${JSON.stringify(pulses)} times`,
          );
        } finally {
          await reducedMotion(page);
        }

        // A note to the running agent: while its call is held, the primary button shows its spinner.
        await content.getByRole("button", { name: "Interject" }).click();
        const popover = page.getByRole("dialog", { name: "Interject" });
        const note = popover.getByPlaceholder("Tell the agent something it should know right now");
        // Its three rows show whole, the placeholder not cut to a single line's strip.
        const noteHeight = (await note.boundingBox())?.height ?? 0;
        assert.ok(noteHeight >= 48, `the note's field is ${noteHeight}px high`);
        await note.fill("Keep the greeting short.");
        const hold = await holdCommand(page, "interject_stage");
        try {
          const send = popover.getByRole("button", { name: "Send note" });
          await send.click();
          await hold.held;
          const spinner = send.locator('[data-tone="current"]');
          await spinner.waitFor();
          const button = await styleOf(send, ["color"]);
          const still = await styleOf(spinner, ["animation-name", "opacity", "color", "background-image"]);
          assert.equal(still["animation-name"], "none");
          assert.equal(still.opacity, "0.6");
          assert.equal(still.color, button.color, "the spinner takes the button's text colour");
          assert.match(still["background-image"], /^conic-gradient\(/);
          // The track (the gradient's last colour) is the text colour, not the default border colour.
          const track = still["background-image"]
            .replace(/^conic-gradient\(/, "")
            .split(/,\s*(?![^()]*\))/)
            .at(-1);
          assert.ok(
            track.startsWith(button.color) || track.startsWith("currentcolor"),
            `the track is drawn in ${button.color}: ${still["background-image"]}`,
          );
          assert.ok(still["background-image"].includes(AMBER_400), "the lit part stays amber");
          await screenshot(page, screenshots, "motion-busy-primary-button");
          await movesWithFullMotion(page, spinner, "spinner-sweep");
        } finally {
          await hold.release();
        }
        await page.getByText("Note delivered to the agent", { exact: true }).first().waitFor();

        // The first phase reaches its approval: its pill is the awaiting-review badge, held opaque.
        scriptAgent(world, task.id, phaseSteps);
        await approve.click();
        const pane = content.locator('[data-testid="stage-pane"][data-stage="implementation"]');
        await pane.waitFor();
        await terminalShows(content, "implementer-awaiting-approval");
        await pane.getByRole("tab", { name: "Phase", exact: true }).click();
        const progress = pane.getByRole("complementary", { name: "Implementation progress" });
        const badge = progress.getByText("awaiting", { exact: true });
        await badge.waitFor();
        assert.deepEqual(await styleOf(badge, ["animation-name", "opacity", "color"]), {
          "animation-name": "none",
          opacity: "1",
          color: AMBER_400,
        });
        await movesWithFullMotion(page, badge, "awaitingReviewPulse");
        // The pulse is a ring: the word never fades, so it keeps its contrast at every moment.
        await fullMotion(page);
        try {
          const pulsed = await badge.evaluate((element) =>
            element
              .getAnimations()
              .flatMap((animation) => animation.effect.getKeyframes().flatMap((frame) => Object.keys(frame))),
          );
          assert.ok(
            pulsed.includes("boxShadow") && !pulsed.includes("opacity") && !pulsed.includes("color"),
            `the pulse moves ${JSON.stringify(pulsed)}`,
          );
          await checkAccessibility("an awaiting-review badge while it pulses");
        } finally {
          await reducedMotion(page);
        }
        await screenshot(page, screenshots, "motion-awaiting-review-badge");
      } finally {
        await stopAgents(page, task.id);
        await invoke(page, "delete_task", { id: task.id }).catch(() => {});
      }
      return problems;
    },
  },
  {
    name: "motion: under reduced motion a grooming backlog row in the sidebar and a syncing chip show amber text without the moving band, which crosses them otherwise",
    async run({ context, backend, world, screenshots }) {
      const { page, problems } = await openMainView(context, backend);
      await reducedMotion(page);
      const sidebar = page.getByTestId("sidebar");

      // An idea just captured waits for (or runs) its groomer, held until the row is looked at.
      const idea = "motion check: keep the band off under reduced motion";
      holdGroomers(world, true);
      let item = null;
      try {
        item = await invoke(page, "create_backlog_item", { rawText: idea });
        const title = sidebar
          .getByRole("button", { name: `Open backlog item: ${idea}` })
          .locator('[data-shimmer="true"]');
        await title.waitFor();
        assert.deepEqual(await styleOf(title, ["color"]), { color: AMBER_400 });
        assert.deepEqual(await styleOf(title, ["display"], "::after"), { display: "none" });
        await movesWithFullMotion(page, title, "amber-trace");
        // The moving sheen is a line under the letters, not a band behind them that reads as selected text.
        await fullMotion(page);
        try {
          const band = await styleOf(title, ["height"], "::after");
          assert.ok(parseFloat(band.height) <= 3, `the sheen is ${band.height} high`);
        } finally {
          await reducedMotion(page);
        }
      } finally {
        if (item) {
          await invoke(page, "delete_backlog_item", { itemId: item.id }).catch(() => {});
          // The groomer of the deleted item ends without grooming, so it holds no agent slot.
          handGroomer(world, item.id, [{ exit: 0 }]);
        }
        holdGroomers(world, false);
      }

      // A push that the origin holds back keeps the chip syncing until the test lets it through.
      const hook = join(world.origin, "hooks", "pre-receive");
      const gate = join(world.root, "motion-push-gate");
      writeFileSync(
        hook,
        `#!/bin/sh\ni=0\nwhile [ ! -e "${gate}" ] && [ "$i" -lt 300 ]; do sleep 0.1; i=$((i + 1)); done\nexit 0\n`,
      );
      chmodSync(hook, 0o755);
      try {
        writeFileSync(join(world.repo, "motion-note.txt"), "Pushed while the chip was watched.\n");
        git(world, world.repo, "add", "motion-note.txt");
        git(world, world.repo, "commit", "-qm", "Leave a note for the motion check");
        const segment = page.locator("[data-sync-state]");
        // korvane watches the base branch, so the commit shows as ahead without a refresh.
        await until(
          async () =>
            (await segment.getAttribute("data-sync-state")) === "aheadOnly" &&
            (await segment.getAttribute("data-syncing")) === null,
        );
        await segment.click();
        await page
          .getByRole("menu", { name: "Sync actions" })
          .getByRole("menuitem", { name: /^Push \(\d+ commits?\)$/ })
          .click();
        const chip = page.locator('[data-testid="sync-chip"][data-shimmer="true"]');
        await chip.waitFor();
        assert.deepEqual(await styleOf(chip, ["color"]), { color: AMBER_400 });
        assert.deepEqual(await styleOf(chip, ["display"], "::after"), { display: "none" });
        await screenshot(page, screenshots, "motion-syncing-chip");
        await movesWithFullMotion(page, chip, "amber-trace");
        writeFileSync(gate, "");
        await until(
          async () =>
            (await segment.getAttribute("data-sync-state")) === "inSync" &&
            (await segment.getAttribute("data-syncing")) === null,
        );
      } finally {
        writeFileSync(gate, "");
        rmSync(hook, { force: true });
        await until(async () => !(await invoke(page, "get_sync_status")).syncing);
        rmSync(gate, { force: true });
      }
      assert.equal(existsSync(hook), false);
      return problems;
    },
  },
];

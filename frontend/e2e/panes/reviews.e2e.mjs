// The Reviews view in the real app against the real back end: the curator agent (the stand-in CLI)
// maps the codebase through korvane_submit_taxonomy, a review run's security agent reports a
// finding through the MCP review tools, and the view shows them in its health strip and coverage
// matrix; the cell's drawer dismisses the finding with a reason and reopens it (read back through
// list_findings), and the code peek shows the finding's line at the commit the run read.
import assert from "node:assert/strict";
import { invoke } from "../browser.mjs";
import { openMainView, screenshot, until } from "../road.e2e.mjs";
import { ensureFinding, ensureReviewMap, openReviews, readmeLocator } from "./reviewFixtures.mjs";

const SUMMARY = "One high-severity finding deserves a look: the read-me names no security contact.";

/** The finding the security lens raises over the project docs. */
const securityFinding = (world) => ({
  lens: "security",
  area: "docs",
  severity: "high",
  confidence: "medium",
  locator: readmeLocator(world),
  assertion: "The read-me names no security contact.",
  rationale: "A reporter who finds a hole has **nowhere** to send a private report.",
});

/** The map and the finding, made through the real road, with the finding open. */
async function reviewedProject(page, world) {
  const taxonomy = await ensureReviewMap(page, world);
  let finding = await ensureFinding(page, world, securityFinding(world), SUMMARY);
  if (finding.status !== "open")
    finding = await invoke(page, "transition_finding", {
      id: finding.id,
      to: "open",
      reason: "Back to open for the browser test.",
    });
  return { taxonomy, finding };
}

const findingNow = async (page, id) =>
  (await invoke(page, "list_findings", { status: null, lens: null, pathPrefix: null })).find(
    (finding) => finding.id === id,
  );

/** Opens the triage dialog from `button`, writes the reason and confirms. */
async function triage(page, button, title, reason) {
  await button.click();
  const dialog = page.getByRole("dialog", { name: title });
  await dialog.waitFor();
  const confirm = dialog.getByRole("button", { name: title });
  assert.equal(await confirm.isDisabled(), true, "no confirming without a reason");
  await dialog.getByText("Add a reason to confirm").waitFor();
  await dialog.getByRole("textbox", { name: "Reason" }).fill(`  ${reason}  `);
  await confirm.click();
  await dialog.waitFor({ state: "detached" });
}

export const tests = [
  {
    name: "reviews view: the curator's map and a run's finding fill the strip and the matrix; the cell's drawer dismisses and reopens the finding with reasons",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const { taxonomy, finding } = await reviewedProject(page, world);
      const view = await openReviews(page);

      // The strip counts the map and the open finding.
      const strip = view.getByRole("region", { name: "Review health summary" });
      // Two areas under four lenses, two lenses excluded for one of them: six cells to review, of
      // which the one security run over the docs has reviewed one.
      await strip.getByText("1 of 6 cells reviewed").waitFor();
      await strip.getByText("critical & high, still open").waitFor();
      const active = taxonomy.areas.filter((area) => area.status === "active").length;
      await strip.getByText(new RegExp(`^across \\d+ of ${active} areas`)).waitFor();

      // The matrix: the reviewed cell holds the high finding, an excluded lens is not applicable.
      const matrix = view.getByRole("table", { name: "Open review findings by area and lens" });
      const cell = matrix.locator('[data-cell="security::docs"]');
      await until(async () => (await cell.getAttribute("data-cell-state")) === "severity");
      assert.match(
        await cell.getAttribute("aria-label"),
        /^Project docs, Security: \d+ open findings?, worst severity High, reviewed 0d ago$/,
      );
      assert.equal(
        await matrix.locator('[data-cell="performance::agent-config"]').getAttribute("data-cell-state"),
        "not-applicable",
      );
      assert.equal(
        await matrix.locator('[data-cell="refactor::docs"]').getAttribute("data-cell-state"),
        "never-covered",
      );
      await screenshot(page, screenshots, "reviews-coverage");
      await checkAccessibility("the reviews view's coverage matrix");

      // The cell's drawer lists the finding under Open, with the run that covered the cell.
      await cell.click();
      assert.equal(await cell.getAttribute("aria-pressed"), "true");
      const drawer = view.getByRole("dialog", { name: "Project docs by Security detail" });
      await drawer.waitFor();
      await drawer.getByText(/^reviewed \d+×$/).waitFor();
      const item = drawer.locator(`[data-finding="${finding.id}"]`);
      await item.getByText(finding.assertion).waitFor();
      await screenshot(page, screenshots, "reviews-cell-drawer");
      await checkAccessibility("the cell drawer");

      // Dismissed with a reason: the ledger holds the decision, the drawer moves it to Closed.
      await triage(
        page,
        item.getByRole("button", { name: "Dismiss" }),
        "Dismiss finding",
        "The project has no users yet.",
      );
      const dismissed = await findingNow(page, finding.id);
      assert.equal(dismissed.status, "dismissed");
      assert.equal(dismissed.history.at(-1).reason, "The project has no users yet.");
      await drawer.getByText("No open findings in this cell.").waitFor();
      await drawer.getByRole("button", { name: /^Closed/ }).click();
      const closed = drawer.locator(`[data-finding="${finding.id}"]`);
      await closed.getByText("Dismissed").waitFor();

      // Reopened with a reason: the reversal is recorded beside the decision it undoes.
      await triage(page, closed.getByRole("button", { name: "Reopen" }), "Reopen finding", "Users arrive next week.");
      const reopened = await findingNow(page, finding.id);
      assert.equal(reopened.status, "open");
      assert.deepEqual(
        reopened.history.slice(-2).map((change) => [change.from, change.to, change.reason]),
        [
          ["open", "dismissed", "The project has no users yet."],
          ["dismissed", "open", "Users arrive next week."],
        ],
      );
      await drawer.locator(`[data-finding="${finding.id}"]`).getByRole("button", { name: "Dismiss" }).waitFor();

      // The code peek over the drawer takes an Escape pressed with the focus on the page, and the
      // drawer under it stays.
      await drawer
        .locator(`[data-finding="${finding.id}"]`)
        .getByRole("button", { name: `View code at ${finding.locator.file}:${finding.locator.line}` })
        .click();
      const peek = page.getByRole("dialog", { name: `Code at ${finding.locator.file}` });
      await peek.getByText("Flagged line 1", { exact: true }).waitFor();
      await page.evaluate(() => document.activeElement?.blur());
      await page.keyboard.press("Escape");
      await peek.waitFor({ state: "detached" });
      assert.equal(await drawer.isVisible(), true, "the drawer under the peek stays open");
      await drawer.focus();

      // Escape closes the drawer and gives the focus back to its cell.
      await page.keyboard.press("Escape");
      await drawer.waitFor({ state: "detached" });
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("data-cell")), "security::docs");
      return problems;
    },
  },
  {
    name: "reviews view: the code peek shows a finding's line at the reviewed commit, and the findings card lists it by bucket",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      const { finding } = await reviewedProject(page, world);
      const run = (await invoke(page, "list_reviews")).find((review) => review.id === finding.reviewId);
      const view = await openReviews(page);

      // In a narrow window the strip's figures go to two columns and the runs' cards stack.
      const viewport = page.viewportSize();
      await page.setViewportSize({ width: 860, height: viewport.height });
      const tracks = (locator) =>
        locator.evaluate((element) => getComputedStyle(element).gridTemplateColumns.split(" ").length);
      const strip = view.getByRole("region", { name: "Review health summary" });
      await until(async () => (await tracks(strip)) === 2);
      assert.equal(await tracks(view.getByTestId("reviews-runs")), 1);
      await screenshot(page, screenshots, "reviews-narrow");
      await page.setViewportSize(viewport);

      // The findings card: the open bucket holds the finding as a row.
      await view.getByRole("radiogroup", { name: "Reviews detail" }).getByRole("radio", { name: "Findings" }).click();
      const card = view.getByRole("region", { name: "Findings" });
      const row = card.locator(`[data-finding="${finding.id}"]`);
      await row.getByText(finding.assertion).waitFor();
      await row.getByRole("button", { name: "Why this matters" }).click();
      await row.getByText("nowhere").waitFor();
      await screenshot(page, screenshots, "reviews-findings");
      await checkAccessibility("the findings card");

      // The code peek reads the file at the commit the run read.
      await row.getByRole("button", { name: `View code at ${finding.locator.file}:${finding.locator.line}` }).click();
      const peek = page.getByRole("dialog", { name: `Code at ${finding.locator.file}` });
      await peek.getByText("Flagged line 1", { exact: true }).waitFor();
      const short = run.reviewedCommit.slice(0, 7);
      await peek.getByText(new RegExp(`^${run.reviewedBranch}@${short} · \\d+ lines?$`)).waitFor();
      const flagged = peek.locator('[data-line="1"]');
      assert.equal(await flagged.getAttribute("data-flagged"), "true");
      await flagged.getByText(finding.locator.excerpt).waitFor();
      await peek
        .getByText(`Showing the file at ${short} on ${run.reviewedBranch}, the commit this review read`, {
          exact: false,
        })
        .waitFor();
      await screenshot(page, screenshots, "reviews-code-peek");
      await checkAccessibility("the code peek");
      await peek.getByRole("button", { name: "Close code peek" }).click();
      await peek.waitFor({ state: "detached" });
      return problems;
    },
  },
];

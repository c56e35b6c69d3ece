// What the Reviews view counts, in the real app against the real back end: runs that completed
// before the review map existed are told as completed reviews (not "no reviews run yet") and
// their findings count their cells as reviewed once the map lands; a finding a run filed outside
// its own scope counts its cell as reviewed by that run, and the cell turns clear once it is
// dismissed.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { invoke } from "../browser.mjs";
import { openMainView, screenshot, until } from "../road.e2e.mjs";
import { ensureReviewMap, openReviews, readmeLocator, runReview } from "./reviewFixtures.mjs";

const taxonomyFile = (world) => join(world.repo, ".korvane", "reviews", "taxonomy.json");

/** Runs `body` while the project has no review map, as when its curator never finished; the map is put back after. */
async function withoutReviewMap(world, body) {
  const file = taxonomyFile(world);
  const aside = `${file}.aside`;
  assert.ok(existsSync(file), "the curator's map is on disk");
  renameSync(file, aside);
  try {
    return await body();
  } finally {
    renameSync(aside, file);
  }
}

const git = (world, ...args) =>
  execFileSync("git", args, { cwd: world.repo, env: { ...process.env, ...world.env }, stdio: "pipe" });

/** Runs `body` while the base branch (and its origin) also tracks `file`, in no review area; the file is taken out again after. */
async function withTrackedFile(world, file, body) {
  mkdirSync(join(world.repo, file, ".."), { recursive: true });
  writeFileSync(join(world.repo, file), "Plans for the next release.\n");
  git(world, "add", file);
  commitAndPublish(world, "Add release plans");
  try {
    return await body();
  } finally {
    git(world, "rm", "-q", file);
    commitAndPublish(world, "Drop release plans");
  }
}

/** Commits what is staged on main and pushes it, after what a teammate's scenario left on origin. */
function commitAndPublish(world, message) {
  git(world, "commit", "-qm", message);
  git(world, "pull", "-q", "--no-rebase", "--no-edit", "origin", "main");
  git(world, "push", "-q", "origin", "main");
}

const cellName = (view, key) => view.locator(`button[data-cell="${key}"]`).getAttribute("aria-label");

export const tests = [
  {
    name: "reviews counting: runs completed before the map are told as completed reviews, and their findings' cells count as reviewed once it lands",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      await ensureReviewMap(page, world);
      const finding = {
        severity: "medium",
        confidence: "low",
        locator: readmeLocator(world),
        assertion: "The read-me is read whole on every start.",
        rationale: "A long read-me slows every start a little.",
      };
      const view = await withoutReviewMap(world, async () => {
        // A path review needs no map; with none, it stamps no cell.
        await runReview(page, world, {
          scope: { kind: "paths", paths: ["README.md"] },
          lenses: ["performance"],
          findings: { performance: [finding] },
        });
        const completed = (await invoke(page, "list_reviews")).filter((run) => run.status === "completed").length;
        const view = await openReviews(page);
        const strip = view.getByRole("region", { name: "Review health summary" });
        const plural = completed === 1 ? "review" : "reviews";
        await strip
          .getByText(`from ${completed} completed ${plural} · areas not mapped yet`, { exact: true })
          .waitFor();
        assert.equal(
          await strip.getByText("no reviews run yet").count(),
          0,
          "the strip never says no review ran beside their findings",
        );
        await view.getByTestId("matrix-empty").waitFor();
        const reports = view.getByRole("region", { name: /^Recent reports/ });
        await reports.getByRole("button", { name: "Open the report for README.md" }).first().waitFor();
        await screenshot(page, screenshots, "reviews-before-map");
        await checkAccessibility("the reviews view before the map");
        return view;
      });

      // The map lands: the run's finding sits in its cell, which that run reviewed.
      await view.getByRole("button", { name: "Refresh reviews" }).click();
      const matrix = view.getByRole("table", { name: "Open review findings by area and lens" });
      await matrix.waitFor();
      await until(async () =>
        /^Project docs, Performance: \d+ open findings?, worst severity \w+, reviewed 0d ago$/.test(
          (await cellName(matrix, "performance::docs")) ?? "",
        ),
      );
      return problems;
    },
  },
  {
    name: "reviews counting: a finding filed outside its run's scope counts its cell as reviewed by that run, and clear once dismissed",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openMainView(context, backend);
      await ensureReviewMap(page, world);
      // The run reviews a file of no area; its lens reports on the read-me, outside the run's scope.
      const { review, findings } = await withTrackedFile(world, "notes/plan.md", () =>
        runReview(page, world, {
          scope: { kind: "paths", paths: ["notes/plan.md"] },
          lenses: ["architecture"],
          findings: {
            architecture: [
              {
                severity: "low",
                confidence: "medium",
                locator: readmeLocator(world),
                assertion: "The read-me mixes set-up steps with design notes.",
                rationale: "Readers looking for one find the other.",
              },
            ],
          },
        }),
      );
      assert.equal(findings.length, 1, "the run filed its one finding");
      const filed = findings[0];
      if (filed.status !== "open")
        await invoke(page, "transition_finding", {
          id: filed.id,
          to: "open",
          reason: "Back to open for the browser test.",
        });

      const view = await openReviews(page);
      const matrix = view.getByRole("table", { name: "Open review findings by area and lens" });
      await matrix.waitFor();
      const cell = matrix.locator('button[data-cell="architecture::docs"]');
      await until(async () => /, reviewed 0d ago$/.test((await cell.getAttribute("aria-label")) ?? ""));
      assert.equal(await cell.getAttribute("data-cell-state"), "severity");

      // The drawer counts the run among those that reviewed the cell and lists it in the history.
      await cell.click();
      const drawer = view.getByRole("dialog", { name: "Project docs by Architecture detail" });
      await drawer.getByText(/^reviewed \d+×$/).waitFor();
      const item = drawer.locator(`[data-finding="${filed.id}"]`);
      await item.getByText(filed.assertion).waitFor();
      await screenshot(page, screenshots, "reviews-outside-scope");
      await checkAccessibility("the drawer of a cell reviewed from outside its run's scope");

      // Dismissed, the cell reads clear: reviewed, with nothing open, not a blind spot.
      await item.getByRole("button", { name: "Dismiss" }).click();
      const dialog = page.getByRole("dialog", { name: "Dismiss finding" });
      await dialog.getByRole("textbox", { name: "Reason" }).fill("The read-me is short enough.");
      await dialog.getByRole("button", { name: "Dismiss finding" }).click();
      await dialog.waitFor({ state: "detached" });
      await until(async () => (await cell.getAttribute("data-cell-state")) === "clear");
      assert.equal(
        await cell.getAttribute("aria-label"),
        "Project docs, Architecture: clear, no open findings, reviewed 0d ago",
      );
      assert.equal((await invoke(page, "list_reviews")).find((run) => run.id === review.id)?.status, "completed");
      return problems;
    },
  },
];

// Real review records for the browser scenarios, made the way the application makes them: the
// review map by the curator agent (the stand-in CLI playing a role script that submits it with
// korvane_submit_taxonomy), and review runs through start_review_run, whose lens agents report
// findings with korvane_report_finding and end their pass with korvane_complete_review_run, and
// whose summariser stores the report with korvane_submit_review_report.
//
// A run's id is made when the run starts, so no script written beforehand can name it. The review
// agents are therefore started through tests/reviews/agents/review-claude, which reads the run's id
// and lens from the launch's prompt, fills them into the steps of that agent and plays them through
// the stand-in CLI; every other agent passes through it untouched.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { invoke } from "../browser.mjs";
import { until } from "../road.e2e.mjs";

const repoRoot = resolve(import.meta.dirname, "..", "..", "..");

/** The role the curator's launch plays in the stand-in CLI (the first heading of its prompt). */
export const CURATOR_ROLE = "lens-by-area-taxonomy-curator";

/**
 * The map the scenarios review against: the project's read-me, and the project's own korvane
 * folder, which only two lenses look at.
 */
export const REVIEW_AREAS = [
  { key: "docs", name: "Project docs", description: "The read-me and other prose.", paths: ["README.md"] },
  {
    key: "agent-config",
    name: "Agent configuration",
    description: "What korvane keeps about the project.",
    paths: [".korvane"],
    excludedLenses: ["performance", "refactor"],
  },
];

/** Where the review agents' steps and records live in the world. */
export const reviewScriptsFolder = (world) => join(world.root, "review-scripts");

/**
 * Puts the review-aware stand-in first on the world's PATH in place of the plain one. Idempotent;
 * agents other than the review agents behave exactly as before.
 */
export function installReviewAgentCli(world) {
  const folder = reviewScriptsFolder(world);
  mkdirSync(folder, { recursive: true });
  const target = join(world.bin, "claude");
  const marker = "review-aware stand-in";
  if (existsSync(target) && readFileSync(target, "utf8").includes(marker)) return;
  const wrapper = [
    "#!/usr/bin/env node",
    `// The ${marker}: review agents play the steps of ${folder}.`,
    `process.env.FAKE_REVIEW_SCRIPTS = ${JSON.stringify(folder)};`,
    `require(${JSON.stringify(join(repoRoot, "tests", "reviews", "agents", "review-claude"))});`,
    "",
  ].join("\n");
  const temporary = `${target}.review.tmp`;
  writeFileSync(temporary, wrapper);
  chmodSync(temporary, 0o755);
  renameSync(temporary, target);
}

/**
 * The steps one review agent plays next: `agent` is a lens name, "summary" or "planner".
 * "{review_id}", "{lens}" and "{plan_id}" in their texts are filled from the launch's prompt.
 */
export function scriptReviewAgent(world, agent, steps) {
  installReviewAgentCli(world);
  writeFileSync(join(reviewScriptsFolder(world), `${agent}.json`), JSON.stringify(steps));
}

const tool = (name, args) => ({ toolCall: { name, arguments: args } });

/** A lens agent's whole pass: its briefing, the findings it reports, the end of its pass. */
export function lensPass(lens, findings) {
  return [
    { print: `reviewing through the ${lens} lens\r\n` },
    tool("korvane_get_review_context", { review_id: "{review_id}", lens: "{lens}" }),
    ...findings.map((finding) =>
      tool("korvane_report_finding", { review_id: "{review_id}", lens: "{lens}", ...finding }),
    ),
    tool("korvane_complete_review_run", { review_id: "{review_id}", lens: "{lens}" }),
  ];
}

/** The summariser's one step: the report's opener. */
export const summaryPass = (summary) => [tool("korvane_submit_review_report", { review_id: "{review_id}", summary })];

/** A locator of the read-me's first line, its excerpt as committed on the base branch. */
export function readmeLocator(world, fields = {}) {
  const text = execFileSync("git", ["show", "HEAD:README.md"], {
    cwd: world.repo,
    env: { ...process.env, ...world.env },
  }).toString();
  return { file: "README.md", line: 1, excerpt: text.split("\n")[0], ...fields };
}

const activeKeys = (taxonomy) =>
  new Set(taxonomy.areas.filter((area) => area.status === "active").map((area) => area.key));

/** Stops a curator agent that still runs (one the stand-in left waiting), and waits until it has settled. */
async function stopRunningCurator(page) {
  const curators = async () =>
    (await invoke(page, "list_pty_sessions")).filter(
      (session) => session.stage === "matrix-curation" && session.status === "running",
    );
  for (const session of await curators()) await invoke(page, "abort_stage", { sessionId: session.sessionId });
  await until(
    async () => (await curators()).length === 0 && (await invoke(page, "get_curator_status")).status !== "running",
  );
}

/**
 * Makes sure the review map holds `areas`, as the curator agent submits it. When it does not yet,
 * a curator that is still running is stopped and a task is created: a new task makes korvane
 * check its project knowledge, which starts a fresh curator run for a project without a fresh
 * map, and that run plays the role script and submits the map. The task is deleted again once
 * the map has landed. Resolves with the taxonomy as get_review_taxonomy answers it.
 */
export async function ensureReviewMap(page, world, areas = REVIEW_AREAS) {
  const submit = tool("korvane_submit_taxonomy", { areas: areas.map((area) => ({ status: "active", ...area })) });
  writeFileSync(
    join(world.root, "agent-roles", `${CURATOR_ROLE}.json`),
    JSON.stringify({
      runs: [[{ print: "mapping the codebase\r\n" }, tool("korvane_get_curator_context", {}), submit]],
    }),
  );
  const holdsAll = (taxonomy) => areas.every((area) => activeKeys(taxonomy).has(area.key));
  if (holdsAll(await invoke(page, "get_review_taxonomy"))) return invoke(page, "get_review_taxonomy");
  await stopRunningCurator(page);
  // The curator runs of the scenarios before this one back off the next start; this one needs it now.
  await invoke(page, "test_forget_launch_backoff", {});
  const trigger = await invoke(page, "create_task", { title: "Let the curator map the codebase" });
  try {
    await until(async () => holdsAll(await invoke(page, "get_review_taxonomy")));
    // The run settles once its agent has ended; the map is already stored by then.
    await until(async () => (await invoke(page, "get_curator_status")).status !== "running");
  } finally {
    await invoke(page, "delete_task", { id: trigger.id }).catch(() => {});
  }
  return invoke(page, "get_review_taxonomy");
}

/**
 * Runs one review to its end through the real road and resolves with the settled run and the
 * findings it recorded. `findings` lists, per lens, what that lens's agent reports (each
 * {severity, confidence, locator, assertion, rationale}); `summary`, when given, is the report
 * the summariser stores (without one the run keeps the report korvane writes itself). Findings a
 * person already dismissed stay dismissed when reported again.
 */
export async function runReview(page, world, { scope, lenses, findings = {}, summary = null }) {
  for (const lens of lenses) scriptReviewAgent(world, lens, lensPass(lens, findings[lens] ?? []));
  // Without a summary the summariser ends at once, leaving korvane's own report in place.
  scriptReviewAgent(world, "summary", summary === null ? [{ print: "nothing to add\r\n" }] : summaryPass(summary));
  const started = await invoke(page, "start_review_run", { scope, lenses, trigger: "manual", lensHead: null });
  assert.ok(started.reviewId, "start_review_run answered a run id");
  const run = async () => (await invoke(page, "list_reviews")).find((review) => review.id === started.reviewId);
  await until(async () => {
    const current = await run();
    assert.ok(
      !["failed", "cancelled"].includes(current?.status),
      `review run ${started.reviewId} ended ${current?.status}`,
    );
    return current?.status === "completed" && (summary === null || current.report?.summary === summary);
  });
  const recorded = (await invoke(page, "list_findings", { status: null, lens: null, pathPrefix: null })).filter(
    (finding) => finding.reviewId === started.reviewId,
  );
  return { review: await run(), findings: recorded };
}

/**
 * A finding a run recorded, whatever its status now; a run is made for it first when none has
 * recorded one with this assertion yet. Resolves with the finding as list_findings answers it.
 */
export async function ensureFinding(page, world, { lens, area, ...finding }, summary = null) {
  const all = async () => invoke(page, "list_findings", { status: null, lens: null, pathPrefix: null });
  const existing = (await all()).find((candidate) => candidate.assertion === finding.assertion);
  if (existing) return existing;
  await runReview(page, world, {
    scope: { kind: "cell", lens, area },
    lenses: [lens],
    findings: { [lens]: [finding] },
    summary,
  });
  const made = (await all()).find((candidate) => candidate.assertion === finding.assertion);
  assert.ok(made, `the ${lens} agent's finding was recorded`);
  return made;
}

/** Opens the Reviews view from the sidebar and resolves with its root. */
export async function openReviews(page) {
  await page.getByTestId("sidebar").getByRole("button", { name: "Open reviews" }).click();
  const view = page.getByTestId("reviews-view");
  await view.waitFor();
  return view;
}

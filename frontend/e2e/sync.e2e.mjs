// The status bar's sync segment against the real sync orchestrator: what it shows once the
// project is opened, a local commit seen at once and pushed from the sync menu, a diverged branch
// whose Pull only and Sync say why they merge and push nothing, a task pushed from
// another clone of the same bare origin pulled by "Refresh now" and listed, and offline mode,
// during which a pull asked for is skipped, left again through the menu's "Go online".
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { ELEMENT_WAIT_MS, invoke } from "./browser.mjs";
import { openMainView } from "./road.e2e.mjs";

/** Git in the world's home, whose configuration names the committer; gives its output. */
function git(world, cwd, ...args) {
  return execFileSync("git", args, { cwd, env: { ...process.env, ...world.env }, stdio: "pipe" })
    .toString()
    .trim();
}

const head = (world, cwd, ref = "HEAD") => git(world, cwd, "rev-parse", ref);

/** The other clone of the world's origin, made on first use and brought up to date with it. */
function otherClone(world) {
  const folder = join(world.root, "other-clone");
  if (!existsSync(folder)) git(world, world.root, "clone", "-q", world.origin, folder);
  git(world, folder, "pull", "-q", "--ff-only", "origin", "main");
  return folder;
}

/** A task as the other machine's korvane stores it, committed there and pushed to origin. */
function pushTaskFromOtherClone(world, id, title) {
  const clone = otherClone(world);
  const folder = join(clone, ".korvane", "tasks", id);
  mkdirSync(folder, { recursive: true });
  const frontMatter = [
    `id: ${id}`,
    "type: task",
    "status: active",
    "stage: scope",
    "phase: 0",
    "total_phases: 1",
    "priority: normal",
    "source: manual",
    "mode: human-in-the-loop",
  ];
  writeFileSync(
    join(folder, "task.md"),
    `---\nkorvane:\n${frontMatter.map((line) => `  ${line}\n`).join("")}---\n\n# ${title}\n\n## Story Brief\n\n`,
  );
  const stages = Object.fromEntries(
    ["architecture", "design", "implementation", "release", "review", "scope"].map((stage) => [
      stage,
      { status: "not_started" },
    ]),
  );
  const at = new Date().toISOString().replace(/\.\d+Z$/, "Z");
  const state = {
    id,
    status: "active",
    stage: "scope",
    phase: 0,
    totalPhases: 1,
    createdAt: at,
    updatedAt: at,
    events: [],
    stages,
  };
  writeFileSync(join(folder, "state.json"), `${JSON.stringify(state, null, 2)}\n`);
  git(world, clone, "add", join(".korvane", "tasks", id));
  git(world, clone, "commit", "-qm", `korvane: create ${id}`);
  git(world, clone, "push", "-q", "origin", "main");
  return head(world, clone);
}

/**
 * The app opened on a project with a task. A project set up in this page gets its sync only
 * when it is next opened (set-up starts no sync), so a project not set up yet is set up in a
 * page of its own first, and the app is then opened on it again.
 */
async function openProjectWithTask(context, backend, world) {
  if (!existsSync(join(world.repo, ".korvane"))) {
    const { page } = await openMainView(context, backend);
    await page.close();
  }
  const opened = await openMainView(context, backend);
  if ((await invoke(opened.page, "list_tasks")).length === 0)
    await invoke(opened.page, "create_task", { title: "Greet the builder" });
  return opened;
}

// A safety net for a sync that never comes: on a loaded machine git and the back end's polls are slow.
const WAIT_MS = ELEMENT_WAIT_MS;

/**
 * Resolves once `check` holds, looking again every 50 ms; after WAIT_MS fails with what
 * `seen` tells, so a sync that never comes names what the page and the back end showed.
 */
async function waitUntil(check, seen) {
  const deadline = Date.now() + WAIT_MS;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`gave up after ${WAIT_MS} ms: ${await seen()}`);
    await new Promise((done) => setTimeout(done, 50));
  }
}

/** What the segment and the back end show now, for a failure's message. */
async function shownNow(page) {
  const segment = page.locator("[data-sync-state]");
  const status = await invoke(page, "get_sync_status").catch((error) => error.message);
  return `the segment shows ${await segment.getAttribute("data-sync-state")} ("${await segment.getAttribute("title")}"); get_sync_status answers ${JSON.stringify(status)}`;
}

/** The segment once the back end's first status has reached it. */
async function syncSegment(page) {
  const segment = page.locator("[data-sync-state]");
  await waitUntil(
    async () => (await segment.getAttribute("data-sync-state")) !== "unknown",
    () => shownNow(page),
  );
  return segment;
}

/** Waits until the segment shows the state, no sync runs, and the title says `title`; gives the back end's status then. */
async function segmentShows(page, state, title) {
  const segment = page.locator("[data-sync-state]");
  const shown = async () =>
    (await segment.getAttribute("data-sync-state")) === state &&
    (await segment.getAttribute("data-syncing")) === null &&
    (await segment.getAttribute("title")) === title;
  await waitUntil(shown, async () => `wanted ${state} ("${title}"), but ${await shownNow(page)}`);
  return invoke(page, "get_sync_status");
}

/**
 * The back end's status once a sync that brought the checkout to `commit` has ended (its
 * `syncing` is set before its first git step and cleared after its last).
 */
async function statusAfterPullOf(page, world, commit) {
  let status = null;
  const pulled = async () => {
    status = await invoke(page, "get_sync_status");
    return !status.syncing && head(world, world.repo) === commit;
  };
  await waitUntil(
    pulled,
    async () => `the checkout is at ${head(world, world.repo)}, not ${commit}; ${await shownNow(page)}`,
  );
  return status;
}

/** Opens the segment's menu, checks what it offers and chooses the item. */
async function chooseFromSyncMenu(page, offered, choice, checkAccessibility) {
  await page.locator("[data-sync-state]").click();
  const menu = page.getByRole("menu", { name: "Sync actions" });
  await menu.waitFor();
  // Every state but a running sync ends its menu with the way to the sync settings.
  assert.deepEqual(await menu.getByRole("menuitem").allTextContents(), [...offered, "Open settings"]);
  if (checkAccessibility) await checkAccessibility("the sync menu");
  await menu.getByRole("menuitem", { name: choice }).click();
  await menu.waitFor({ state: "detached" });
}

/** The sidebar's row of the task, with the Idle section unfolded when it is folded. */
async function sidebarRow(page, taskId) {
  const sidebar = page.getByTestId("sidebar");
  const expand = sidebar.getByRole("region", { name: "Idle" }).getByRole("button", { name: "Expand Idle" });
  if (await expand.count()) await expand.click();
  return sidebar.locator(`[data-task-id="${taskId}"]`).first();
}

const IN_SYNC = "`main` is in sync with origin.";

/** A source change committed on the other clone and pushed to origin: not bookkeeping, so nothing heals it. */
function pushSourceFromOtherClone(world, file, text) {
  const clone = otherClone(world);
  writeFileSync(join(clone, file), text);
  git(world, clone, "add", file);
  git(world, clone, "commit", "-qm", `Change ${file}`);
  git(world, clone, "push", "-q", "origin", "main");
}

const DIVERGED_ITEMS = ["Start a fix task", "Sync (pull then push)", "Pull only", "Push only"];

export const syncTests = [
  {
    name: "the sync segment shows the back end's status of the opened project: in sync, a commit made in the builder's terminal ahead without a click, in sync once pushed from the menu",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openProjectWithTask(context, backend, world);
      const segment = await syncSegment(page);
      const opened = await segmentShows(page, "inSync", IN_SYNC);
      assert.deepEqual(
        [opened.mode, opened.baseBranch, opened.commitsAhead, opened.commitsBehind],
        [{ kind: "online" }, "main", 0, 0],
        JSON.stringify(opened),
      );
      assert.equal(await page.getByTestId("sync-chip").count(), 0, "no chip while in sync");

      // The builder commits in their own terminal and clicks nothing: the moved branch is counted
      // against origin at once (with whatever earlier work on this checkout origin has not seen yet).
      writeFileSync(join(world.repo, "note-from-the-builder.txt"), "Pushed from the sync menu.\n");
      git(world, world.repo, "add", "note-from-the-builder.txt");
      git(world, world.repo, "commit", "-qm", "Leave a note");
      await waitUntil(
        async () => (await segment.getAttribute("data-sync-state")) !== "inSync",
        () => shownNow(page),
      );
      const count = Number(git(world, world.repo, "rev-list", "--count", "refs/remotes/origin/main..main"));
      assert.ok(count >= 1, `main is ${count} commits ahead of the origin it fetched`);
      const ahead = await segmentShows(
        page,
        "aheadOnly",
        `\`main\` is ${count} commits ahead of origin. Click to push.`,
      );
      assert.deepEqual(
        [ahead.commitsAhead, ahead.commitsBehind, ahead.lastCheckAt !== null],
        [count, 0, true],
        JSON.stringify(ahead),
      );
      assert.equal(await page.getByTestId("sync-chip").textContent(), `${count}↑`);
      await page.screenshot({ path: join(screenshots, "sync-ahead.png") });

      const push = `Push (${count} ${count === 1 ? "commit" : "commits"})`;
      await chooseFromSyncMenu(page, [push], push, checkAccessibility);
      const pushed = await segmentShows(page, "inSync", IN_SYNC);
      assert.equal(pushed.lastPush?.kind, "pushed", JSON.stringify(pushed));
      assert.equal(head(world, world.origin, "main"), head(world, world.repo), "origin has the builder's commit");
      assert.equal(await segment.getAttribute("data-sync-state"), "inSync");
      return problems;
    },
  },
  {
    name: "a task pushed from another clone of the origin is pulled by the sync menu's Refresh now and listed in the sidebar, and the segment shows in sync",
    async run({ context, backend, world }) {
      const { page, problems } = await openProjectWithTask(context, backend, world);
      await syncSegment(page);
      await segmentShows(page, "inSync", IN_SYNC);
      const id = "task-written-on-the-other-clone";
      const pushed = pushTaskFromOtherClone(world, id, "Written on the other clone");
      assert.equal(await (await sidebarRow(page, id)).count(), 0, "the task is not here before the pull");

      await chooseFromSyncMenu(page, ["Refresh now"], "Refresh now");
      // In sync before the pull and after it: the segment's state alone cannot tell them apart.
      const after = await statusAfterPullOf(page, world, pushed);
      assert.deepEqual(
        [after.lastSync?.kind, after.lastSync?.mergedCommits, after.commitsAhead, after.commitsBehind],
        ["synced", 1, 0, 0],
        JSON.stringify(after),
      );
      await segmentShows(page, "inSync", IN_SYNC);
      const row = await sidebarRow(page, id);
      await row.waitFor();
      await row.getByText("Written on the other clone").waitFor();
      return problems;
    },
  },
  {
    name: "offline mode shows offline in the segment and skips a pull asked for meanwhile; Go online from the menu brings sync back and the next refresh pulls",
    async run({ context, backend, world, screenshots }) {
      const { page, problems, checkAccessibility } = await openProjectWithTask(context, backend, world);
      await syncSegment(page);
      await segmentShows(page, "inSync", IN_SYNC);
      // The menu offers no way into offline mode; the command behind the settings' switch stands in for it.
      await invoke(page, "set_offline_mode", { enabled: true });
      const offline = await segmentShows(page, "offlineUser", "Offline mode is on.");
      assert.deepEqual(
        [offline.mode.kind, offline.mode.reason?.kind],
        ["offline", "userOverride"],
        JSON.stringify(offline),
      );
      assert.equal(await page.getByTestId("sync-chip").textContent(), "offline mode");
      await page.screenshot({ path: join(screenshots, "sync-offline.png") });

      const before = head(world, world.repo);
      const id = "task-written-while-offline";
      const pushed = pushTaskFromOtherClone(world, id, "Written while this one was offline");
      // Asked for while offline: the orchestrator takes requests in order, so by the time it
      // reports the Go online below it has already passed over this pull.
      await invoke(page, "trigger_pull");
      await chooseFromSyncMenu(page, ["Go online"], "Go online", checkAccessibility);
      const online = await segmentShows(page, "inSync", IN_SYNC);
      assert.equal(online.mode.kind, "online", JSON.stringify(online));
      assert.equal(head(world, world.repo), before, "no pull ran while offline");

      await chooseFromSyncMenu(page, ["Refresh now"], "Refresh now");
      const synced = await statusAfterPullOf(page, world, pushed);
      assert.deepEqual(
        [synced.mode.kind, synced.lastSync?.kind, synced.commitsBehind],
        ["online", "synced", 0],
        JSON.stringify(synced),
      );
      await segmentShows(page, "inSync", IN_SYNC);
      await (await sidebarRow(page, id)).waitFor();
      return problems;
    },
  },
  {
    name: "the sync segment shows a commit made in the builder's terminal, on a branch origin moved past, as diverged at once; Pull only and Sync say why they did nothing",
    async run({ context, backend, world, screenshots }) {
      const { page, problems } = await openProjectWithTask(context, backend, world);
      const segment = await syncSegment(page);
      await segmentShows(page, "inSync", IN_SYNC);
      pushSourceFromOtherClone(world, "from-the-other-clone.txt", "Theirs.\n");
      // The builder commits in their own terminal and clicks nothing: the next poll is minutes away.
      writeFileSync(join(world.repo, "from-this-clone.txt"), "Mine.\n");
      git(world, world.repo, "add", "from-this-clone.txt");
      git(world, world.repo, "commit", "-qm", "Change from-this-clone.txt");
      await waitUntil(
        async () => (await segment.getAttribute("data-sync-state")) === "diverged",
        () => shownNow(page),
      );
      const diverged = await invoke(page, "get_sync_status");
      // Earlier work on this checkout that origin has not seen counts too.
      const ahead = Number(git(world, world.repo, "rev-list", "--count", "refs/remotes/origin/main..main"));
      const behind = Number(git(world, world.repo, "rev-list", "--count", "main..refs/remotes/origin/main"));
      assert.deepEqual(
        [diverged.commitsAhead, diverged.commitsBehind, behind],
        [ahead, 1, 1],
        JSON.stringify(diverged),
      );
      const commits = (count) => `${count} ${count === 1 ? "commit" : "commits"}`;
      await page.screenshot({ path: join(screenshots, "sync-diverged.png") });
      const originBefore = head(world, world.origin, "main");
      const localBefore = head(world, world.repo);

      await chooseFromSyncMenu(page, DIVERGED_ITEMS, "Pull only");
      await page
        .getByText(
          `Nothing was pulled: \`main\` has diverged from origin (${commits(ahead)} ahead, 1 commit behind), and korvane pulls only when it can fast-forward.`,
          { exact: false },
        )
        .first()
        .waitFor();
      await chooseFromSyncMenu(page, DIVERGED_ITEMS, "Sync (pull then push)");
      await page
        .getByText("Sync stopped before pushing: `main` has diverged from origin", { exact: false })
        .first()
        .waitFor();
      await waitUntil(
        async () => !(await invoke(page, "get_sync_status")).syncing,
        () => shownNow(page),
      );
      assert.equal(head(world, world.origin, "main"), originBefore, "nothing was pushed");
      assert.equal(head(world, world.repo), localBefore, "nothing was merged");
      assert.equal(
        (await invoke(page, "get_sync_status")).lastPush?.kind ?? null,
        diverged.lastPush?.kind ?? null,
        "no push was tried",
      );

      // Reconciled by hand, as the fix task would, so later scenarios find the branch in sync.
      git(world, world.repo, "pull", "-q", "--no-rebase", "--no-edit", "origin", "main");
      git(world, world.repo, "push", "-q", "origin", "main");
      await invoke(page, "trigger_pull");
      await segmentShows(page, "inSync", IN_SYNC);
      return problems;
    },
  },
];

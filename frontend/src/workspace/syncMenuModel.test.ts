// The sync menu's header and items per state, and the fix tasks it starts.
import { describe, expect, it } from "vitest";
import { placeAboveAnchor } from "./menuPlacement";
import { divergedFixTask, pausedSyncFixTask, saveBlockedFixTask, sourceConflictFixTask } from "./fixTasks";
import { offeredItems, syncMenuModel, type MenuSurfaces } from "./syncMenuModel";
import type { DisplayedSyncState, SyncStatusFields } from "./syncState";

type Status = SyncStatusFields & { baseBranch: string | null };
const base: Status = {
  mode: { kind: "online" },
  commitsAhead: 0,
  commitsBehind: 0,
  queuedArtifactCommits: 0,
  pushOverdueSince: null,
  lastSync: null,
  saveBlocked: null,
  diverged: false,
  baseBranch: "develop",
};
const labels = (state: DisplayedSyncState, change: Partial<Status> = {}) =>
  syncMenuModel(state, { ...base, ...change }).items.map((item) => item.label);

describe("sync menu items", () => {
  const cases: [DisplayedSyncState, Partial<Status>, string[]][] = [
    ["inSync", {}, ["Refresh now", "Open settings"]],
    ["behindOnly", { commitsBehind: 3 }, ["Pull (3 commits)", "Open settings"]],
    ["behindOnly", { commitsBehind: 1 }, ["Pull (1 commit)", "Open settings"]],
    ["aheadOnly", { commitsAhead: 1 }, ["Push (1 commit)", "Open settings"]],
    ["aheadOnly", { commitsAhead: 5 }, ["Push (5 commits)", "Open settings"]],
    ["aheadOverdue", { commitsAhead: 1 }, ["Push now (1)", "Snooze nudge", "Open settings"]],
    [
      "diverged",
      { commitsAhead: 2, commitsBehind: 3 },
      ["Start a fix task", "Sync (pull then push)", "Pull only", "Push only", "Open settings"],
    ],
    ["syncing", {}, ["Activity in progress", "Cancel"]],
    ["offlineAuto", {}, ["Retry now", "Open settings"]],
    ["offlineAuto", { queuedArtifactCommits: 4 }, ["Retry now", "4 commits queued", "Open settings"]],
    ["offlineUser", { queuedArtifactCommits: 1 }, ["Go online", "1 commit queued", "Open settings"]],
    ["pushBlocked", {}, ["Start a fix task", "Open sync log", "Fix credentials", "Open settings"]],
    ["paused", {}, ["Connect remote", "Open settings"]],
    [
      "conflict",
      { lastSync: { kind: "conflict", at: 1, conflictKind: "workState" } },
      ["Re-check now", "Open sync log", "Open settings"],
    ],
    [
      "conflict",
      { lastSync: { kind: "conflict", at: 1, conflictKind: "source" } },
      ["Re-check now", "Start a fix task", "Open sync log", "Open settings"],
    ],
    [
      "conflict",
      { lastSync: { kind: "conflict", at: 1 } },
      ["Re-check now", "Start a fix task", "Open sync log", "Open settings"],
    ],
    [
      "conflict",
      {
        lastSync: {
          kind: "conflict",
          at: 1,
          conflictKind: "workState",
          message: "merge conflict in: .korvane/tasks/T-1/state.json",
        },
      },
      ["Conflicting: .korvane/tasks/T-1/state.json", "Re-check now", "Open sync log", "Open settings"],
    ],
    [
      "conflict",
      {
        lastSync: {
          kind: "conflict",
          at: 1,
          message: "CONFLICT (content): Merge conflict in src/a.py\nconflicting paths: src/a.py, src/b.py",
        },
      },
      ["Conflicting: src/a.py, src/b.py", "Re-check now", "Start a fix task", "Open sync log", "Open settings"],
    ],
    ["saveBlocked", {}, ["Start a fix task", "Open sync log", "Open settings"]],
  ];
  it.each(cases)("%s %j", (state, change, expected) => {
    expect(labels(state, change)).toEqual(expected);
  });

  it("marks the dominant, disabled and separated items and the actions they run", () => {
    const overdue = syncMenuModel("aheadOverdue", { ...base, commitsAhead: 2 }).items;
    expect(overdue.map((item) => [item.dominant ?? false, item.separatorBefore ?? false])).toEqual([
      [true, false],
      [false, true],
      [false, true],
    ]);
    expect(overdue[0].action).toEqual({ kind: "command", command: "trigger_push", prefix: "Push failed" });
    expect(overdue[1].action).toEqual({ kind: "command", command: "snooze_push_nudge", prefix: "Snooze failed" });
    expect(overdue[2].action).toEqual({ kind: "settings", openSyncLog: false });

    const syncing = syncMenuModel("syncing", base).items;
    expect(syncing.map((item) => item.disabled ?? false)).toEqual([true, false]);
    expect(syncing[1].action).toEqual({ kind: "command", command: "cancel_sync", prefix: "Cancel failed" });

    const blocked = syncMenuModel("pushBlocked", base).items;
    expect(blocked.map((item) => item.action.kind)).toEqual(["fixTask", "settings", "collaborationSetup", "settings"]);
    expect(blocked[1].action).toEqual({ kind: "settings", openSyncLog: true });
    expect(syncMenuModel("offlineUser", base).items[0].action).toEqual({
      kind: "command",
      command: "go_online",
      prefix: "Go online failed",
    });
  });
});

describe("the items offered while surfaces are missing", () => {
  const shape = (state: DisplayedSyncState, built: MenuSurfaces) =>
    offeredItems(syncMenuModel(state, base).items, built).map(
      (item) => `${item.separatorBefore ? "|" : ""}${item.label}`,
    );
  it.each([
    ["pushBlocked", { settings: false, collaborationSetup: false }, ["Start a fix task"]],
    ["pushBlocked", { settings: false, collaborationSetup: true }, ["Start a fix task", "|Fix credentials"]],
    [
      "pushBlocked",
      { settings: true, collaborationSetup: false },
      ["Start a fix task", "|Open sync log", "|Open settings"],
    ],
    [
      "pushBlocked",
      { settings: true, collaborationSetup: true },
      ["Start a fix task", "|Open sync log", "Fix credentials", "|Open settings"],
    ],
    ["paused", { settings: false, collaborationSetup: false }, []],
    ["inSync", { settings: false, collaborationSetup: false }, ["Refresh now"]],
  ] as [DisplayedSyncState, MenuSurfaces, string[]][])("%s with %j", (state, built, expected) => {
    expect(shape(state, built)).toEqual(expected);
  });
});

describe("sync menu header", () => {
  it("explains divergence with singular and plural counts", () => {
    expect(syncMenuModel("diverged", { ...base, commitsAhead: 1, commitsBehind: 3 }).header).toBe(
      "develop and origin have moved on independently — your copy is 1 commit ahead and 3 commits behind. Start a fix task to reconcile the two histories.",
    );
  });

  it("says origin was rewritten under the builder's own commits, not a plain divergence", () => {
    const lastSync = { kind: "diverged", at: "2026-01-01T00:00:00Z", originRewritten: true };
    expect(syncMenuModel("diverged", { ...base, commitsAhead: 2, commitsBehind: 1, lastSync }).header).toBe(
      "origin's develop was rewritten (force-pushed) after you pulled it, and commits of your own on the old history change source files, so korvane will not move them on its own. Start a fix task to rebase your own commits onto the new origin/develop.",
    );
  });

  it("names the conflict kind, source when the outcome has none, and falls back to main without a base branch", () => {
    expect(
      syncMenuModel("conflict", {
        ...base,
        baseBranch: null,
        lastSync: { kind: "conflict", at: 1, conflictKind: "workState" },
      }).header,
    ).toBe(
      "The same task or backlog item on main was changed on two machines, so korvane will not reconcile it automatically — that could discard one machine's work. Re-check to clear a false alarm, or open the sync log for the details.",
    );
    expect(syncMenuModel("conflict", { ...base, lastSync: { kind: "conflict", at: 1 } }).header).toBe(
      "develop has a real source-code conflict with origin that git could not merge on its own. Re-check to clear a false alarm, or start a fix task to reconcile the conflicting changes.",
    );
  });

  it("calls a conflict in korvane's own files by that name, never source code, and its fix task says so", () => {
    const lastSync = {
      kind: "conflict",
      at: 1,
      conflictKind: "source",
      message: "CONFLICT (content): Merge conflict in .korvane/config.yaml\nconflicting paths: .korvane/config.yaml",
    };
    const menu = syncMenuModel("conflict", { ...base, lastSync });
    expect(menu.header).toBe(
      "korvane's own project files on develop (.korvane/config.yaml) were changed on two machines, and korvane will not settle them automatically — that could discard one machine's edits. Your source code is not involved. Re-check to clear a false alarm, or start a fix task to reconcile them.",
    );
    const fix = menu.items.find((item) => item.label === "Start a fix task")?.action;
    expect(fix?.kind === "fixTask" && fix.fix.title).toBe("Resolve conflict in korvane's files on `develop`");
    expect(fix?.kind === "fixTask" && fix.fix.initialContext).not.toMatch(/source-code conflict/);
    // One source file among korvane's is a source conflict.
    const mixed = { ...lastSync, message: "merge conflict in: .korvane/config.yaml, src/a.py" };
    expect(syncMenuModel("conflict", { ...base, lastSync: mixed }).header).toMatch(/^develop has a real source-code/);
  });

  it("explains a blocked save and has no header for the plain states", () => {
    expect(syncMenuModel("saveBlocked", base).header).toBe(
      "korvane cannot save its bookkeeping on develop because commit signing is failing on this machine. Open the sync log for the full error, or start a fix task to investigate the local signing setup.",
    );
    expect(syncMenuModel("behindOnly", { ...base, commitsBehind: 2 }).header).toBeNull();
  });

  it("hands the diverged fix task the counts", () => {
    const fix = syncMenuModel("diverged", { ...base, commitsAhead: 2, commitsBehind: 1 }).items[0].action;
    expect(fix).toEqual({ kind: "fixTask", fix: divergedFixTask("develop", 2, 1) });
  });
});

describe("fix tasks", () => {
  it("diverged", () => {
    expect(divergedFixTask("main", 1, 4)).toEqual({
      title: "Resolve diverged sync on `main`",
      initialContext: [
        "The local `main` branch has diverged from `origin/main`.",
        "Both histories have moved on independently: `main` is 1 commit ahead of `origin/main` and 4 commits behind it.",
        "Because the two have diverged, korvane cannot fast-forward the push and has stopped retrying it. The goal of this task is to resolve the divergence between `main` and `origin/main` (for example by reconciling the two histories) so that sync can resume.",
      ].join("\n\n"),
    });
  });

  it("paused sync names the cause by the offline reason", () => {
    const denied = pausedSyncFixTask("main", "pushDenied");
    expect(denied.title).toBe("Restore paused sync on `main`");
    expect(denied.initialContext.split("\n\n")).toEqual([
      "Automatic sync for the `main` branch is paused.",
      "korvane stopped syncing because the remote rejected korvane's permission to publish commits to `main`. This is a credentials or permissions problem, not a transient hiccup, so rather than retrying into the same error and stacking up notifications, sync is held until the problem is resolved.",
      "The goal of this task is to restore sync: get korvane's access to `origin/main` working again (for example by confirming the configured remote and that valid credentials and push permissions are in place), then verify that sync resumes.",
    ]);
    expect(pausedSyncFixTask("main", "authMissing").initialContext.split("\n\n")[1]).toMatch(
      /^korvane stopped syncing because korvane could not authenticate to the remote to fetch updates for `main`\. /,
    );
  });

  it("save blocked", () => {
    const fix = saveBlockedFixTask("trunk");
    expect(fix.title).toBe("Restore blocked saving on `trunk`");
    const paragraphs = fix.initialContext.split("\n\n");
    expect(paragraphs).toHaveLength(3);
    expect(paragraphs[0]).toBe("korvane cannot save its internal bookkeeping on the `trunk` branch.");
    expect(paragraphs[2]).toMatch(/The full git error is available in the sync log\.$/);
  });

  it("source conflict", () => {
    const fix = sourceConflictFixTask("trunk");
    expect(fix.title).toBe("Resolve source conflict on `trunk`");
    expect(fix.initialContext.split("\n\n")).toEqual([
      "A genuine source-code conflict is blocking sync on the `trunk` branch.",
      "korvane could not fast-forward `trunk` onto `origin/trunk`, and a re-check confirmed the collision is in real source code — not korvane's own bookkeeping, which auto-heals on its own. Two machines changed the same code and git cannot reconcile it automatically.",
      "The goal of this task is to reconcile the local `trunk` with `origin/trunk`: review the conflicting changes, resolve them, and confirm that sync resumes. The full git error is available in the sync log.",
    ]);
  });
});

describe("placeAboveAnchor", () => {
  const viewport = { width: 1000, height: 800 };
  it.each([
    [
      "bottom 8 px above the anchor, left at its x",
      { x: 100, y: 770 },
      { width: 200, height: 150 },
      { left: 100, top: 612 },
    ],
    ["kept 8 px inside the right edge", { x: 900, y: 770 }, { width: 200, height: 150 }, { left: 792, top: 612 }],
    [
      "kept 8 px below the top when taller than the room above",
      { x: 4, y: 100 },
      { width: 200, height: 150 },
      { left: 8, top: 8 },
    ],
  ])("%s", (_name, anchor, size, expected) => {
    expect(placeAboveAnchor(anchor, size, viewport)).toEqual(expected);
  });
});

// The displayed sync state, and what the chip, tooltip and icon show for each.
import { describe, expect, it } from "vitest";
import {
  displayedSyncState,
  menuSyncState,
  syncChip,
  syncIconTone,
  syncTooltip,
  type DisplayedSyncState,
  type SyncStatusFields,
} from "./syncState";

const base: SyncStatusFields = {
  mode: { kind: "online" },
  commitsAhead: 0,
  commitsBehind: 0,
  queuedArtifactCommits: 0,
  pushOverdueSince: null,
  lastSync: null,
  saveBlocked: null,
  diverged: false,
};
const offline = (reason: string) => ({ mode: { kind: "offline", reason: { kind: reason } } });
const conflict = { lastSync: { kind: "conflict", at: 1, conflictKind: "source" } };
const blockedSave = { saveBlocked: { kind: "signing", at: 1 } };

describe("displayedSyncState", () => {
  const cases: [string, Partial<SyncStatusFields>, DisplayedSyncState][] = [
    ["nothing to do", {}, "inSync"],
    ["paused outranks everything", { mode: { kind: "paused" }, ...conflict, commitsAhead: 4 }, "paused"],
    ["push denied", offline("pushDenied"), "pushBlocked"],
    ["missing credentials are blocked, not merely offline", offline("authMissing"), "pushBlocked"],
    ["offline by the builder's choice", offline("userOverride"), "offlineUser"],
    ["network unreachable", offline("networkUnreachable"), "offlineAuto"],
    ["git missing", offline("gitMissing"), "offlineAuto"],
    ["offline without a reason", { mode: { kind: "offline" } }, "offlineAuto"],
    ["offline outranks a conflict", { ...offline("queued"), ...conflict }, "offlineAuto"],
    ["a conflict outranks a blocked save", { ...conflict, ...blockedSave, diverged: true }, "conflict"],
    ["a blocked save outranks divergence", { ...blockedSave, diverged: true }, "saveBlocked"],
    ["a non-conflict outcome does not count", { lastSync: { kind: "pulled", at: 1 } }, "inSync"],
    ["the diverged flag alone", { diverged: true }, "diverged"],
    ["ahead and behind without the flag", { commitsAhead: 2, commitsBehind: 3 }, "diverged"],
    ["behind only", { commitsBehind: 3 }, "behindOnly"],
    ["ahead only", { commitsAhead: 1 }, "aheadOnly"],
    ["ahead and overdue", { commitsAhead: 1, pushOverdueSince: "2026-01-01T00:00:00Z" }, "aheadOverdue"],
    ["overdue without commits ahead", { pushOverdueSince: "2026-01-01T00:00:00Z" }, "inSync"],
  ];
  it.each(cases)("%s", (_name, change, expected) => {
    expect(displayedSyncState({ ...base, ...change })).toBe(expected);
  });

  it("uses syncing for the tooltip and menu only while a sync runs", () => {
    expect(menuSyncState("diverged", true)).toBe("syncing");
    expect(menuSyncState("diverged", false)).toBe("diverged");
  });
});

describe("chip, tooltip and tone per state", () => {
  const counts = { commitsAhead: 2, commitsBehind: 3, queuedArtifactCommits: 0 };
  const cases: [DisplayedSyncState, string | null, string | null, string, string][] = [
    ["inSync", null, null, "`main` is in sync with origin.", "inherit"],
    ["behindOnly", "3↓", "behind", "`main` is 3 commits behind origin. Click to sync.", "inherit"],
    ["aheadOnly", "2↑", "ahead", "`main` is 2 commits ahead of origin. Click to push.", "inherit"],
    ["aheadOverdue", "2↑", "overdue", "`main` has 2 unpushed commits. Click to push now.", "active"],
    ["diverged", "2↑ 3↓", "diverged", "`main` has diverged: 2 ahead, 3 behind. Click to sync.", "active"],
    ["syncing", null, null, "Syncing `main` with origin.", "inherit"],
    ["paused", "no remote", "plain", "`main` has no git remote. Click to connect.", "inherit"],
    [
      "pushBlocked",
      "blocked",
      "blocked",
      "`main` sync is paused — credentials need attention. Click to fix.",
      "warning",
    ],
    ["offlineAuto", "offline", "offline", "korvane is offline (tooling missing or network unreachable).", "inherit"],
    ["offlineUser", "offline mode", "offline", "Offline mode is on.", "inherit"],
    [
      "conflict",
      "conflict",
      "blocked",
      "`main` last sync hit a conflict. Click to re-check or start a fix task.",
      "warning",
    ],
    [
      "saveBlocked",
      "save blocked",
      "blocked",
      "korvane cannot save its bookkeeping — commit signing is failing on this machine. Click to open the sync log.",
      "warning",
    ],
  ];
  it.each(cases)("%s", (state, text, style, tooltip, tone) => {
    const chip = syncChip(state, counts);
    expect(chip ? [chip.text, chip.style] : [null, null]).toEqual([text, style]);
    expect(syncTooltip(state, "main", counts)).toBe(tooltip);
    expect(syncIconTone(state)).toBe(tone);
  });

  it("adds the queued commits to the offline chip and tooltip, without singularising the tooltip", () => {
    const one = { commitsAhead: 0, commitsBehind: 0, queuedArtifactCommits: 1 };
    expect(syncChip("offlineUser", one)?.text).toBe("offline mode · 1 queued");
    expect(syncTooltip("offlineUser", "main", one)).toBe("Offline mode is on. 1 commits queued.");
    expect(syncChip("offlineAuto", { ...one, queuedArtifactCommits: 4 })?.text).toBe("offline · 4 queued");
    expect(syncTooltip("offlineAuto", "main", { ...one, queuedArtifactCommits: 4 })).toBe(
      "korvane is offline (tooling missing or network unreachable). 4 commits queued.",
    );
  });
});

// Toasts, sync notices, the informational backend toasts and the notice of
// agents lost with the last run, through the real stores.
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import { useSyncStatusStore, type SyncOutcome, type SyncStatus } from "../stores/syncStatusStore";
import { useToastStore } from "../stores/toastStore";
import { FakeShell } from "../test/fakeShell";
import { baseBranchPublishToast, lockFileToast } from "./backendToasts";
import { endedWithAppNotices } from "./endedWithApp";
import { SyncNoticeTracker } from "./syncNotices";
import { useBackendToasts } from "./useBackendToasts";
import { useSyncNotices } from "./useSyncNotices";

const MOUNT = Date.parse("2026-01-01T10:00:00Z");
const after = (seconds: number) => new Date(MOUNT + seconds * 1000).toISOString();
const online = { kind: "online" };

function status(partial: Partial<SyncStatus>): Pick<SyncStatus, "mode" | "lastSync" | "lastPush" | "saveBlocked"> {
  return { mode: online, lastSync: null, lastPush: null, saveBlocked: null, ...partial };
}

afterEach(() => {
  vi.useRealTimers();
  cleanup();
  useToastStore.setState({ toasts: [] });
  useSyncStatusStore.getState().reset();
  useAppStore.setState({ settingsOpen: false, settingsInitialTarget: null });
});

describe("toasts", () => {
  it("keeps the 3 newest, a persistent toast counting like any other", () => {
    const store = useToastStore.getState();
    store.addToast("one");
    store.addPersistentToast({ message: "two" });
    store.addToast("three", "info");
    store.addToast("four", "warning");
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual(["two", "three", "four"]);
    expect(useToastStore.getState().toasts[0]).toMatchObject({ variant: "error", persistent: true });
  });

  it.each([
    ["success", 4000],
    ["info", 4000],
    ["warning", 6000],
    ["error", 8000],
  ] as const)("a %s toast lasts %i ms unless told otherwise", (variant, duration) => {
    useToastStore.getState().addToast("m", variant);
    useToastStore.getState().addToast("n", variant, 1234);
    expect(useToastStore.getState().toasts.map((t) => t.duration)).toEqual([duration, 1234]);
  });

  it("dismisses by id", () => {
    useToastStore.getState().addToast("a");
    useToastStore.getState().addToast("b");
    const [first] = useToastStore.getState().toasts;
    useToastStore.getState().dismissToast(first.id);
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual(["b"]);
  });
});

describe("sync notices", () => {
  const push = (kind: string, at: string, extra: Partial<SyncOutcome> = {}): SyncOutcome => ({ kind, at, ...extra });
  const texts = (change: { raise: { text: string }[] }) => change.raise.map((notice) => notice.text);

  it.each([
    ["a push failure", status({ lastPush: push("pushFailed", after(1)) }), ["Push failed"]],
    [
      "a conflict on sync that names no file",
      status({ lastSync: push("conflict", after(1)) }),
      ["Sync paused — source code conflicts with origin"],
    ],
    [
      "a conflict in source files",
      status({
        lastSync: push("conflict", after(1), {
          conflictKind: "source",
          message: "CONFLICT (content): Merge conflict in src/a.py\nconflicting paths: src/a.py, .korvane/config.yaml",
        }),
      }),
      ["Sync paused — source code conflicts with origin (src/a.py and .korvane/config.yaml)"],
    ],
    [
      "a conflict in korvane's own files only",
      status({
        lastSync: push("conflict", after(1), {
          conflictKind: "source",
          message: "merge conflict in: .korvane/config.yaml, .korvane/memory/a.md, .korvane/reviews/r.json, .korvane/x",
        }),
      }),
      [
        "Sync paused — korvane's own project files conflict with origin (.korvane/config.yaml, .korvane/memory/a.md, .korvane/reviews/r.json and 1 more)",
      ],
    ],
    [
      "a conflict of work state",
      status({
        lastSync: push("conflict", after(1), {
          conflictKind: "workState",
          message: "merge conflict in: .korvane/tasks/T-1/state.json",
        }),
      }),
      ["Sync paused — a task or backlog item was changed on two machines (.korvane/tasks/T-1/state.json)"],
    ],
    [
      "a failed hook",
      status({ lastSync: push("hookFailed", after(1), { hook: "pre-push" }) }),
      ["pre-push hook failed"],
    ],
    [
      "divergence",
      status({ lastSync: push("diverged", after(1)) }),
      ["Sync blocked — your branch and origin have diverged"],
    ],
    ["a success", status({ lastSync: push("success", after(1)) }), []],
    ["an outcome from before the window", status({ lastPush: push("pushFailed", after(-5)) }), []],
    [
      "a push failure while offline for missing authentication",
      status({ mode: { kind: "offline", reason: { kind: "authMissing" } }, lastPush: push("pushFailed", after(1)) }),
      [],
    ],
    [
      "a conflict while offline for missing authentication",
      status({ mode: { kind: "offline", reason: { kind: "authMissing" } }, lastSync: push("conflict", after(1)) }),
      ["Sync paused — source code conflicts with origin"],
    ],
    [
      "a soft failure while offline by choice",
      status({ mode: { kind: "offline", reason: { kind: "userOverride" } }, lastSync: push("softFailure", after(1)) }),
      ["Sync failed"],
    ],
  ])("%s", (_, next, notices) => {
    expect(texts(new SyncNoticeTracker(MOUNT).observe(next))).toEqual(notices);
  });

  it("announces a condition once while it holds, a new one in place of the old, and a blocked save once until it clears", () => {
    const tracker = new SyncNoticeTracker(MOUNT);
    const failed = status({ lastPush: push("pushFailed", after(1)) });
    expect(texts(tracker.observe(failed))).toEqual(["Push failed"]);
    expect(texts(tracker.observe({ ...failed }))).toEqual([]);
    // Every sync round that meets the same conflict reports it anew: one notice stands for all of them.
    const conflict = (at: number, message: string) =>
      status({ lastSync: push("conflict", after(at), { conflictKind: "source", message }) });
    const one = "merge conflict in: src/a.py";
    expect(tracker.observe(conflict(2, one))).toEqual({
      raise: [{ text: "Sync paused — source code conflicts with origin (src/a.py)", source: "lastSync" }],
      heal: [],
    });
    for (const round of [3, 4, 5]) expect(tracker.observe(conflict(round, one))).toEqual({ raise: [], heal: [] });
    expect(tracker.observe(conflict(6, "merge conflict in: src/a.py, src/b.py"))).toEqual({
      raise: [{ text: "Sync paused — source code conflicts with origin (src/a.py and src/b.py)", source: "lastSync" }],
      heal: ["lastSync"],
    });
    expect(tracker.observe(status({ lastSync: push("synced", after(7)) }))).toEqual({ raise: [], heal: ["lastSync"] });
    expect(texts(tracker.observe(conflict(8, one)))).toEqual([
      "Sync paused — source code conflicts with origin (src/a.py)",
    ]);
    expect(texts(tracker.observe(status({ lastPush: push("pushFailed", after(8)) })))).toEqual([]);
    expect(texts(tracker.observe(status({ lastPush: push("pushed", after(9)) })))).toEqual([]);
    expect(texts(tracker.observe(status({ lastPush: push("pushFailed", after(10)) })))).toEqual(["Push failed"]);
    const blocked = { kind: "saveBlocked", at: after(3) };
    const saving = "Saving is paused — korvane could not save to version control on this machine";
    expect(texts(tracker.observe(status({ saveBlocked: blocked })))).toEqual([saving]);
    expect(texts(tracker.observe(status({ saveBlocked: { ...blocked, at: after(4) } })))).toEqual([]);
    expect(texts(tracker.observe(status({})))).toEqual([]);
    expect(texts(tracker.observe(status({ saveBlocked: { kind: "saveBlocked", at: after(5) } })))).toEqual([saving]);
  });

  describe("mounted", () => {
    let shell: FakeShell;
    beforeEach(() => {
      shell = new FakeShell();
      installBridge();
    });
    afterEach(async () => {
      cleanup();
      await shell.drain();
      FakeShell.uninstall();
    });

    it("turns a new push failure from the backend into a persistent toast whose action opens the sync log", async () => {
      function Root() {
        useSyncNotices();
        return null;
      }
      const now = Date.parse("2026-05-01T12:00:00Z");
      vi.useFakeTimers({ toFake: ["Date"], now });
      render(<Root />);
      await act(() => shell.listening("korvane:sync-status-changed"));
      act(() =>
        shell.emit("korvane:sync-status-changed", {
          mode: online,
          lastPush: { kind: "pushFailed", at: new Date(now + 1000).toISOString() },
        }),
      );
      await waitFor(() => expect(useToastStore.getState().toasts).toHaveLength(1));
      const [toast] = useToastStore.getState().toasts;
      expect(toast).toMatchObject({ message: "Push failed", variant: "error", persistent: true });
      expect(toast.action?.label).toBe("Open sync log");
      act(() => toast.action!.onClick());
      expect(useAppStore.getState()).toMatchObject({
        settingsOpen: true,
        settingsInitialTarget: { section: "sync", openSyncLog: true },
      });
      expect(useSyncStatusStore.getState().diverged).toBe(false);
      act(() => {
        shell.emit("korvane:sync-toast", { message: "Pushed 2 commits", severity: "info" });
        shell.emit("korvane:sync-onboarding-needed", { gitPresent: true, remoteConfigured: false });
      });
      await waitFor(() => {
        expect(useToastStore.getState().toasts.at(-1)).toMatchObject({ message: "Pushed 2 commits", variant: "info" });
        expect(useSyncStatusStore.getState().onboardingPending).toEqual({ gitPresent: true, remoteConfigured: false });
      });
    });

    it("withdraws a failure toast once a later sync of the same kind succeeds, and only then", async () => {
      function Root() {
        useSyncNotices();
        return null;
      }
      const now = Date.parse("2026-05-01T12:00:00Z");
      vi.useFakeTimers({ toFake: ["Date"], now });
      render(<Root />);
      await act(() => shell.listening("korvane:sync-status-changed"));
      const at = (seconds: number) => new Date(now + seconds * 1000).toISOString();
      const send = async (partial: Partial<SyncStatus>) => {
        act(() => shell.emit("korvane:sync-status-changed", { mode: online, ...partial }));
        await shell.quiet();
      };
      const shown = () => useToastStore.getState().toasts.map((toast) => toast.message);
      const pushFailed = { kind: "pushFailed", at: at(1) };
      await send({ lastSync: { kind: "softFailure", at: at(1) }, lastPush: pushFailed });
      expect(shown()).toEqual(["Push failed", "Sync failed"]);
      // A push going through says nothing of the pull that failed, nor the reverse.
      await send({ lastSync: { kind: "softFailure", at: at(1) }, lastPush: { kind: "pushed", at: at(2) } });
      expect(shown()).toEqual(["Sync failed"]);
      await send({ lastSync: { kind: "synced", at: at(3) }, lastPush: { kind: "pushed", at: at(2) } });
      expect(shown()).toEqual([]);
      await send({ lastSync: { kind: "softFailure", at: at(4) } });
      await send({ lastSync: { kind: "alreadyUpToDate", at: at(5) } });
      expect(shown()).toEqual([]);
    });

    it("shows base-branch and lock-file events as toasts", async () => {
      function Root() {
        useBackendToasts();
        return null;
      }
      render(<Root />);
      for (const event of ["korvane:base-branch-publish", "korvane:worktree-sync-completed"])
        await act(() => shell.listening(event));
      act(() => {
        shell.emit("korvane:base-branch-publish", { status: "published", branch: "main" });
        shell.emit("korvane:worktree-sync-completed", { autoResolvedLockFiles: [] });
      });
      await waitFor(() =>
        expect(useToastStore.getState().toasts.map((t) => [t.message, t.variant])).toEqual([
          ['published base branch "main" to the remote', "success"],
        ]),
      );
    });

    it("names what ended with the last run once, and starts a lost stage again from its notice", async () => {
      shell.on("start_stage_agent", () => ({ sessionId: "s-new" }));
      function Root() {
        useBackendToasts();
        return null;
      }
      render(<Root />);
      await shell.listening("agents:ended-with-app");
      act(() =>
        shell.emit("agents:ended-with-app", {
          stages: [{ taskId: "T-7", stage: "implementation", sessionId: "s-old" }],
          endedSessions: [{ kind: "stage", id: "T-7", stage: "implementation", processes: 5 }],
          processesEnded: 5,
        }),
      );
      await waitFor(() => expect(useToastStore.getState().toasts).toHaveLength(2));
      const toasts = useToastStore.getState().toasts;
      expect(toasts.map((t) => [t.message, t.variant])).toEqual([
        ["An earlier run of korvane left 5 processes of T-7 (implementation) running; they were ended.", "info"],
        ["The implementation agent of task T-7 stopped when korvane last closed unexpectedly.", "warning"],
      ]);
      const lost = toasts[1];
      expect(lost).toMatchObject({ persistent: true, action: { label: "Start again" } });
      act(() => lost.action!.onClick());
      await waitFor(() =>
        expect(shell.sent("start_stage_agent").map((p) => p.args)).toEqual([
          { taskId: "T-7", stage: "implementation", mode: null, resumeSessionId: null },
        ]),
      );
    });
  });
});

describe("ended with the last run", () => {
  it.each([
    [{}, [], null],
    [
      { processesEnded: 1, endedSessions: [{ kind: "", id: "", stage: "", processes: 1 }] },
      [],
      "An earlier run of korvane left 1 process running; they were ended.",
    ],
    [{ stages: [{ taskId: "A", stage: "scope", sessionId: "s" }], processesEnded: 0 }, ["A"], null],
  ])("%j", (payload, tasks, cleanupText) => {
    const notices = endedWithAppNotices(payload);
    expect(notices.stages.map((n) => n.restart.taskId)).toEqual(tasks);
    expect(notices.cleanup?.message ?? null).toBe(cleanupText);
  });
});

describe("backend toasts", () => {
  it.each([
    [{ status: "publishing", branch: "main" }, 'publishing base branch "main" to the remote so syncing works', "info"],
    [
      { status: "failed", branch: "main", detail: "  denied  " },
      'could not publish base branch "main" to the remote: denied. check your remote access and save again to retry',
      "error",
    ],
    [
      { status: "failed", branch: "main", detail: "   " },
      'could not publish base branch "main" to the remote. check your remote access and save again to retry',
      "error",
    ],
  ])("publication %j", (payload, message, variant) => {
    expect(baseBranchPublishToast(payload)).toEqual({ message, variant });
  });

  it("says nothing for an unknown publication status", () => {
    expect(baseBranchPublishToast({ status: "queued", branch: "main" })).toBeNull();
  });

  it.each([
    [
      { autoResolvedLockFiles: ["package-lock.json"] },
      "sync resolved 1 lock file by keeping your worktree version: package-lock.json",
    ],
    [
      { autoResolvedLockFiles: ["a.lock", "b.lock"], lockResolutionStrategy: "theirs" },
      "sync resolved 2 lock files by using the theirs strategy: a.lock, b.lock",
    ],
    [
      { autoResolvedLockFiles: ["x.lock"], lockResolutionStrategy: "keep-ours" },
      "sync resolved 1 lock file by keeping your worktree version: x.lock",
    ],
  ])("lock files %j", (payload, message) => {
    expect(lockFileToast(payload)).toEqual({ message, variant: "success" });
  });
});

// Pull-request row status and the shared queue polling.
import { cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { PR_POLL_INTERVAL_MS, usePullRequestPolling, usePullRequestQueueStore } from "../stores/pullRequestQueueStore";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { prRowStatus, readyToMergeCount, type PullRequestRow } from "../models/prRowStatus";

const open = (fields: Partial<PullRequestRow>): PullRequestRow => ({
  prState: "OPEN",
  mergeable: "MERGEABLE",
  checks: { failing: 0, pending: 0 },
  ...fields,
});

describe("prRowStatus", () => {
  it.each([
    [{ prState: "CLOSED", mergeStateStatus: "CLEAN" }, "sendBack", "Closed without merging", "attention"],
    [{ prState: "UNKNOWN" }, "none", "Not found", "wait"],
    [{ reviewDecision: "CHANGES_REQUESTED", mergeStateStatus: "CLEAN" }, "sendBack", "Changes requested", "attention"],
    [{ mergeable: "UNKNOWN", mergeStateStatus: "CLEAN" }, "pending", "Checking status…", "wait"],
    [{ mergeStateStatus: null }, "pending", "Checking status…", "wait"],
    [{ mergeStateStatus: "CLEAN" }, "merge", "Ready to merge", "accent"],
    [{ mergeStateStatus: "HAS_HOOKS" }, "merge", "Ready to merge", "accent"],
    [{ mergeStateStatus: "CLEAN", checks: { failing: 0, pending: 2 } }, "none", "Checks running", "wait"],
    [{ mergeStateStatus: "BEHIND" }, "fixNow", "Behind base", "wait"],
    [{ mergeStateStatus: "DIRTY" }, "fixNow", "Conflicts", "wait"],
    [{ mergeStateStatus: "UNSTABLE" }, "none", "Checks failing", "wait"],
    [{ mergeStateStatus: "BLOCKED" }, "none", "Blocked", "wait"],
    [{ mergeStateStatus: "DRAFT" }, "none", "Draft", "wait"],
    [{ mergeStateStatus: "SOMETHING_NEW" }, "pending", "Checking status…", "wait"],
  ])("%j → %s %s", (fields, kind, label, tier) => {
    const status = prRowStatus(open(fields));
    expect([status.action.kind, status.label, status.tier]).toEqual([kind, label, tier]);
  });

  it("gives a reason for rows that offer nothing, and counts the mergeable rows", () => {
    expect(prRowStatus(open({ mergeStateStatus: "BLOCKED" })).action).toEqual({
      kind: "none",
      reason: "Merging is blocked by branch protection — resolve it on GitHub.",
    });
    expect(
      readyToMergeCount([
        open({ mergeStateStatus: "CLEAN" }),
        open({ mergeStateStatus: "DIRTY" }),
        open({ mergeStateStatus: "HAS_HOOKS" }),
      ]),
    ).toBe(2);
  });
});

describe("pull-request queue", () => {
  let shell: FakeShell;
  let answer: () => unknown;
  beforeEach(() => {
    shell = new FakeShell();
    installBridge();
    answer = () => [open({ mergeStateStatus: "CLEAN" })];
    shell.on("list_pull_request_queue", () => answer());
  });
  afterEach(async () => {
    cleanup();
    vi.useRealTimers();
    usePullRequestQueueStore.getState().reset();
    FakeShell.uninstall();
  });

  it.each([
    ["gh auth login required", true],
    ["You are not logged into any GitHub hosts", true],
    ["`gh` not found on PATH", true],
    ["HTTP 502 from api.github.com", false],
  ])("a failed poll (%s) keeps the rows; setup needed: %s", async (message, setup) => {
    await usePullRequestQueueStore.getState().poll();
    answer = () => new CommandFailure(message);
    await usePullRequestQueueStore.getState().poll();
    expect(usePullRequestQueueStore.getState()).toMatchObject({
      rows: [open({ mergeStateStatus: "CLEAN" })],
      error: message,
      setupNeeded: setup,
      loading: false,
      polling: false,
    });
  });

  describe("overlapping polls", () => {
    // Each poll's answer is held until the test gives it, so the answers can land in any order.
    let held: { resolve: (rows: unknown) => void; reject: (error: unknown) => void }[];
    const before = [open({ taskId: "t7", prNumber: 7, mergeStateStatus: "CLEAN" })];
    const after = [open({ taskId: "t8", prNumber: 8 })];
    const shown = () => {
      const { rows, polling, loading, error } = usePullRequestQueueStore.getState();
      return { numbers: rows.map((row) => row.prNumber), polling, loading, error };
    };
    beforeEach(() => {
      held = [];
      answer = () => new Promise((resolve, reject) => held.push({ resolve, reject }));
      shell.on("merge_pull_request", () => null).on("list_tasks", () => []);
    });

    type Step = [poll: number, give: (reply: (typeof held)[number]) => void, expected: ReturnType<typeof shown>];
    const idle = (numbers: number[], error: string | null = null) => ({
      numbers,
      polling: false,
      loading: false,
      error,
    });
    const waiting = { numbers: [] as number[], polling: true, loading: true, error: null };
    it.each<[string, Step[]]>([
      [
        "the older answers after the newer",
        [
          [1, (r) => r.resolve(after), idle([8])],
          [0, (r) => r.resolve(before), idle([8])],
        ],
      ],
      [
        "the older answers first",
        [
          [0, (r) => r.resolve(before), waiting],
          [1, (r) => r.resolve(after), idle([8])],
        ],
      ],
      [
        "the older fails after the newer answered",
        [
          [1, (r) => r.resolve(after), idle([8])],
          [0, (r) => r.reject("HTTP 502"), idle([8])],
        ],
      ],
      [
        "the newer fails and the older answers later",
        [
          [1, (r) => r.reject("HTTP 502"), idle([], "HTTP 502")],
          [0, (r) => r.resolve(before), idle([], "HTTP 502")],
        ],
      ],
    ])("only the newest poll shows, and only its end stops the spinner: %s", async (_name, steps) => {
      const polls = [usePullRequestQueueStore.getState().poll(), usePullRequestQueueStore.getState().refresh()];
      await waitFor(() => expect(held).toHaveLength(2));
      for (const [poll, give, expected] of steps) {
        give(held[poll]!);
        await waitFor(() => expect(shown()).toEqual(expected));
      }
      await Promise.all(polls);
    });

    it("a poll read before a merge cannot bring the merged pull request back", async () => {
      const store = usePullRequestQueueStore.getState;
      const timerPoll = store().poll();
      // The poll has read the listing before the merge starts.
      await waitFor(() => expect(held).toHaveLength(1));
      const merging = store().merge("t7", 7);
      await waitFor(() => expect(held).toHaveLength(2));
      held[1]!.resolve(after);
      await merging;
      held[0]!.resolve(before);
      await timerPoll;
      expect(shown()).toEqual(idle([8]));
    });

    it("a merged row leaves as soon as the merge answers, before the listing read after it does", async () => {
      const store = usePullRequestQueueStore.getState;
      usePullRequestQueueStore.setState({ rows: [...before, ...after], lastSuccessAt: 1 });
      const merging = store().merge("t7", 7);
      await waitFor(() => {
        expect(held).toHaveLength(1);
        expect(shown().numbers).toEqual([8]);
      });
      held[0]!.resolve(after);
      await merging;
      expect(shown()).toEqual(idle([8]));
    });

    it("a failed merge keeps its row", async () => {
      shell.on("merge_pull_request", () => new CommandFailure("Cannot merge pull request #7: checks failing"));
      usePullRequestQueueStore.setState({ rows: [...before], lastSuccessAt: 1 });
      const merging = usePullRequestQueueStore.getState().merge("t7", 7);
      await shell.settleBeforeAbsence();
      expect(shown().numbers).toEqual([7]);
      held[0]!.resolve(before);
      await merging;
      expect(usePullRequestQueueStore.getState().rowErrors.t7).toContain("checks failing");
    });

    it("a poll still out when the queue is reset is dropped", async () => {
      const stale = usePullRequestQueueStore.getState().poll();
      await waitFor(() => expect(held).toHaveLength(1));
      usePullRequestQueueStore.getState().reset();
      held[0]!.reject("gh auth login required");
      await stale;
      expect(usePullRequestQueueStore.getState()).toMatchObject({
        rows: [],
        error: null,
        setupNeeded: false,
        polling: false,
        loading: false,
      });
      const next = usePullRequestQueueStore.getState().poll();
      await waitFor(() => expect(held).toHaveLength(2));
      held[1]!.resolve(after);
      await next;
      expect(shown()).toEqual(idle([8]));
    });
  });

  it("polls once for all users and every minute while any is mounted", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    function User() {
      usePullRequestPolling();
      return null;
    }
    const first = render(<User />);
    const second = render(<User />);
    expect(shell.sent("list_pull_request_queue")).toHaveLength(1);
    vi.advanceTimersByTime(PR_POLL_INTERVAL_MS);
    expect(shell.sent("list_pull_request_queue")).toHaveLength(2);
    first.unmount();
    vi.advanceTimersByTime(PR_POLL_INTERVAL_MS);
    expect(shell.sent("list_pull_request_queue")).toHaveLength(3);
    second.unmount();
    vi.advanceTimersByTime(PR_POLL_INTERVAL_MS * 3);
    expect(shell.sent("list_pull_request_queue")).toHaveLength(3);
  });
});

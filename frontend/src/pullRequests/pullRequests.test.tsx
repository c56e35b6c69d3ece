// Pull-request row status and the shared queue polling.
import { cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { PR_POLL_INTERVAL_MS, usePullRequestPolling, usePullRequestQueueStore } from "../stores/pullRequestQueueStore";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { prRowStatus, readyToMergeCount, type PullRequestRow } from "./prRowStatus";

const open = (fields: Partial<PullRequestRow>): PullRequestRow => ({ prState: "OPEN", mergeable: "MERGEABLE", checks: { failing: 0, pending: 0 }, ...fields });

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
    expect(readyToMergeCount([open({ mergeStateStatus: "CLEAN" }), open({ mergeStateStatus: "DIRTY" }), open({ mergeStateStatus: "HAS_HOOKS" })])).toBe(2);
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
    expect(usePullRequestQueueStore.getState()).toMatchObject({ rows: [open({ mergeStateStatus: "CLEAN" })], error: message, setupNeeded: setup, loading: false, polling: false });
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

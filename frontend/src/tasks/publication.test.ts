// The rule every view of a completed task shares: a merge origin refused is not published until a
// push of the base after it.
import { describe, expect, it } from "vitest";
import { toTaskSummary } from "../stores/taskStore";
import { nextAction } from "./nextAction";
import { stillUnpublished, unpublishedMergeMark } from "./publication";

const merged = { type: "worktree_merged", base_branch: "main", timestamp: "2026-01-01T00:00:00Z" };
const refused = {
  type: "base_publish_failed",
  base_branch: "main",
  reason: "quota exceeded",
  timestamp: "2026-01-01T00:00:01Z",
};
const record = (status: string, events: Record<string, unknown>[]) => ({
  id: "t1",
  title: "T",
  stage: "release",
  status,
  events: events as { type: string }[],
});

describe("an unpublished merge", () => {
  it("is the newest merge's refusal, of a completed task only", () => {
    expect(unpublishedMergeMark(record("completed", [merged, refused]))).toEqual({
      baseBranch: "main",
      at: "2026-01-01T00:00:01Z",
      reason: "quota exceeded",
    });
    expect(unpublishedMergeMark(record("completed", [merged, refused, merged]))).toBeNull();
    expect(unpublishedMergeMark(record("active", [merged, refused]))).toBeNull();
    expect(unpublishedMergeMark(record("completed", [merged]))).toBeNull();
  });

  it("holds until a push after it left nothing of the base unpublished", () => {
    const mark = unpublishedMergeMark(record("completed", [merged, refused]));
    expect(stillUnpublished(mark, null, 0)).toBe(mark);
    expect(stillUnpublished(mark, { kind: "pushed", at: "2026-01-01T00:00:00Z" }, 0)).toBe(mark);
    expect(stillUnpublished(mark, { kind: "pushed", at: "2026-01-01T00:05:00Z" }, 1)).toBe(mark);
    expect(stillUnpublished(mark, { kind: "pushed", at: "2026-01-01T00:05:00Z" }, 0)).toBeNull();
  });

  it("reaches the list's summary from a record before the next listing", () => {
    expect(toTaskSummary(record("completed", [merged, refused])).unpublishedMerge?.baseBranch).toBe("main");
    expect(toTaskSummary(record("completed", [merged])).unpublishedMerge).toBeUndefined();
  });

  it("reads as not published on the status card, not as a completed task", () => {
    const shown = nextAction({ stage: "release", isTerminal: true, unpublishedBase: "main" });
    expect(shown.pill.label).toBe("Not published");
    expect(shown.description).toBe("Merged into main here, not published: the next push of main publishes it.");
    expect(nextAction({ stage: "release", isTerminal: true }).pill.label).toBe("Completed");
  });
});

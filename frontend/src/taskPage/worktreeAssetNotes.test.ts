// Reading the asset notes of a task's worktree creation out of its events.
import { describe, expect, it } from "vitest";
import type { TaskEvent } from "../tasks/types";
import { assetNotesTitle, worktreeAssetNotes } from "./worktreeAssetNotes";

const created = (timestamp: string, notes?: unknown): TaskEvent => ({
  type: "worktree_created",
  timestamp,
  ...(notes === undefined ? {} : { asset_notes: notes }),
});

describe("worktree asset notes", () => {
  it.each<[string, TaskEvent[] | undefined, ReturnType<typeof worktreeAssetNotes>]>([
    ["no events", undefined, null],
    ["no worktree made", [{ type: "stage_started" }], null],
    ["a worktree made with every asset copied", [created("t1")], null],
    [
      "the lines of the creation, tone from their opening word",
      [
        created("t1", [
          "Warning: skipping worktree asset .env: git does not ignore it in /w, so it could be committed from there.",
          "Note: worktree asset cfg was copied, but git does not ignore it in /r; add it to .gitignore so it is never committed there.",
          "odd line",
        ]),
      ],
      {
        createdAt: "t1",
        notes: [
          {
            tone: "warning",
            text: "skipping worktree asset .env: git does not ignore it in /w, so it could be committed from there.",
          },
          {
            tone: "note",
            text: "worktree asset cfg was copied, but git does not ignore it in /r; add it to .gitignore so it is never committed there.",
          },
          { tone: "note", text: "odd line" },
        ],
      },
    ],
    [
      "only the newest creation counts",
      [created("t1", ["Warning: old"]), { type: "worktree_stale_cleared" }, created("t2")],
      null,
    ],
    [
      "a newer creation brings its own",
      [created("t1"), created("t2", ["Note: new"])],
      { createdAt: "t2", notes: [{ tone: "note", text: "new" }] },
    ],
    [
      "what is not a line is passed over",
      [created("t1", ["Warning: kept", 3, null, "  ", { text: "x" }])],
      { createdAt: "t1", notes: [{ tone: "warning", text: "kept" }] },
    ],
    ["notes that are not a list", [created("t1", "Warning: one")], null],
  ])("%s", (_, events, expected) => {
    expect(worktreeAssetNotes(events)).toEqual(expected);
  });

  it.each([
    [[{ tone: "warning" as const, text: "a" }], "A worktree asset was not copied"],
    [
      [
        { tone: "warning" as const, text: "a" },
        { tone: "warning" as const, text: "b" },
        { tone: "note" as const, text: "c" },
      ],
      "2 worktree assets were not copied",
    ],
    [[{ tone: "note" as const, text: "a" }], "A worktree asset needs a look"],
    [
      [
        { tone: "note" as const, text: "a" },
        { tone: "note" as const, text: "b" },
      ],
      "2 worktree assets need a look",
    ],
  ])("titles %j as %j", (notes, title) => {
    expect(assetNotesTitle(notes)).toBe(title);
  });
});

// What happened to the configured worktree assets when the task's worktree was made: the lines
// the back end kept for each asset it did not simply copy (skipped, refused, failed, or copied
// but unignored in the main checkout), read from the newest worktree creation of the task.
import type { TaskEvent } from "../tasks/types";

export interface AssetNote {
  tone: "warning" | "note";
  text: string;
}

export interface AssetNotes {
  /** When the worktree the notes speak of was made; tells one creation from a later one. */
  createdAt: string;
  notes: AssetNote[];
}

const PREFIXES: [string, AssetNote["tone"]][] = [
  ["Warning: ", "warning"],
  ["Note: ", "note"],
];

function assetNote(line: string): AssetNote {
  for (const [prefix, tone] of PREFIXES) if (line.startsWith(prefix)) return { tone, text: line.slice(prefix.length) };
  return { tone: "note", text: line };
}

/** The notes of the newest worktree creation, or none when it left none (or no worktree was made). */
export function worktreeAssetNotes(events: readonly TaskEvent[] | null | undefined): AssetNotes | null {
  // Only the worktree the task has now matters: a worktree made again after the old one went
  // missing brings its own notes, or none.
  const created = [...(events ?? [])].reverse().find((event) => event?.type === "worktree_created");
  if (!created) return null;
  const lines = Array.isArray(created.asset_notes)
    ? created.asset_notes.filter((line): line is string => typeof line === "string" && line.trim() !== "")
    : [];
  if (lines.length === 0) return null;
  return { createdAt: typeof created.timestamp === "string" ? created.timestamp : "", notes: lines.map(assetNote) };
}

export function assetNotesTitle(notes: readonly AssetNote[]): string {
  const warnings = notes.filter((note) => note.tone === "warning").length;
  if (warnings > 0)
    return warnings === 1 ? "A worktree asset was not copied" : `${warnings} worktree assets were not copied`;
  return notes.length === 1 ? "A worktree asset needs a look" : `${notes.length} worktree assets need a look`;
}

// Notes pinned on mockups: where a note sits, how notes are numbered, which of them go to the
// designer next and the message that carries them.
import type { TaskEvent } from "../../tasks/types";

export const MOCKUP_NOTES_ARTIFACT = "design-mockups";
/** The size a mockup is taken to have before its frame has reported one. */
export const UNMEASURED_SIZE = 1024;

export interface Discussion {
  id: string;
  sectionId?: string | null;
  body: string;
  authorName?: string;
  status: string;
  createdAt: string;
}

export interface MockupNote {
  id: string;
  filename: string;
  x: number;
  y: number;
  body: string;
  authorName: string;
  resolved: boolean;
  createdAt: string;
  /** Its place among the notes of its file, from 1, oldest first. */
  number: number;
}

export interface Measurement {
  width: number;
  contentHeight: number;
}

const finiteNumber = (text: string): number | null =>
  text.trim() !== "" && Number.isFinite(Number(text)) ? Number(text) : null;

/** A file name may hold ":" itself, so the position is what follows the last one. */
export function parseNoteSection(
  sectionId: string | null | undefined,
): { filename: string; x: number; y: number } | null {
  if (typeof sectionId !== "string" || !sectionId.startsWith("mockup:")) return null;
  const rest = sectionId.slice("mockup:".length);
  const split = rest.lastIndexOf(":");
  if (split <= 0) return null;
  const parts = rest.slice(split + 1).split(",");
  if (parts.length !== 2) return null;
  const x = finiteNumber(parts[0]);
  const y = finiteNumber(parts[1]);
  if (x === null || y === null) return null;
  return { filename: rest.slice(0, split), x, y };
}

export const noteSectionId = (filename: string, x: number, y: number): string =>
  `mockup:${filename}:${x.toFixed(1)},${y.toFixed(1)}`;

/** The mockup notes among a task's discussions, numbered per file in order of creation. */
export function mockupNotes(discussions: readonly Discussion[]): MockupNote[] {
  const placed = discussions
    .map((discussion) => ({ discussion, place: parseNoteSection(discussion.sectionId) }))
    .filter(
      (entry): entry is { discussion: Discussion; place: NonNullable<ReturnType<typeof parseNoteSection>> } =>
        entry.place !== null,
    );
  const byFile = new Map<string, typeof placed>();
  for (const entry of placed) byFile.set(entry.place.filename, [...(byFile.get(entry.place.filename) ?? []), entry]);
  const notes: MockupNote[] = [];
  for (const [filename, entries] of byFile) {
    const ordered = [...entries].sort((a, b) =>
      a.discussion.createdAt < b.discussion.createdAt ? -1 : a.discussion.createdAt > b.discussion.createdAt ? 1 : 0,
    );
    ordered.forEach(({ discussion, place }, index) =>
      notes.push({
        id: discussion.id,
        filename,
        x: place.x,
        y: place.y,
        body: discussion.body,
        authorName: discussion.authorName ?? "",
        resolved: discussion.status === "resolved",
        createdAt: discussion.createdAt,
        number: index + 1,
      }),
    );
  }
  return notes;
}

/** When the builder last sent notes or changes to the designer: the newest change request of the task. */
export function lastDispatchAt(events: readonly TaskEvent[] | undefined): string | null {
  let newest: string | null = null;
  for (const event of events ?? []) {
    if (event.type !== "changes_requested" || typeof event.timestamp !== "string") continue;
    if (newest === null || event.timestamp > newest) newest = event.timestamp;
  }
  return newest;
}

/** Open notes written since the last dispatch; one sent earlier is the designer's already. */
export const notesToSend = (notes: readonly MockupNote[], dispatchedAt: string | null): MockupNote[] =>
  notes.filter((note) => !note.resolved && (dispatchedAt === null || note.createdAt > dispatchedAt));

export const NOTES_MESSAGE_LEAD =
  "Annotation notes were left on the mockups. Each position is a percentage of the full mockup document, with an approximate pixel offset from the document top-left. Produce a new version of each annotated mockup that addresses its notes, then resolve each note you address via korvane_resolve_discussion.";

export function notesMessage(
  notes: readonly MockupNote[],
  measurements: Readonly<Record<string, Measurement | undefined>>,
): string {
  const lines = [NOTES_MESSAGE_LEAD];
  const files = [...new Set(notes.map((note) => note.filename))];
  for (const filename of files) {
    const size = measurements[filename];
    const width = size?.width ?? UNMEASURED_SIZE;
    const height = size?.contentHeight ?? UNMEASURED_SIZE;
    lines.push("", `### ${filename}`);
    for (const note of notes.filter((entry) => entry.filename === filename)) {
      const px = Math.round((note.x / 100) * width);
      const py = Math.round((note.y / 100) * height);
      lines.push(`- Note ${note.number} — ${note.x}%, ${note.y}% (~${px}px, ~${py}px): ${note.body}`);
    }
  }
  return lines.join("\n");
}

export const openNoteText = (count: number): string => `${count} open ${count === 1 ? "note" : "notes"}`;

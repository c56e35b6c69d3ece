// The title a new task gets from what the builder wrote: short texts as they are, longer ones
// their first sentence, whole. Only a first sentence too long to read as a title is shortened,
// on a word and with an ellipsis; the description keeps every word.

/** A one-line text up to this length is its own title, however many sentences it has. */
export const SHORT_TEXT_CHARS = 80;
/** The longest title; the task's branch, pull request and merge commit carry it whole. */
export const LONGEST_TITLE_CHARS = 160;

// Counted in characters the builder sees, so an emoji is never split in two.
const chars = (text: string): string[] => Array.from(text);

/** The first sentence of a line when a full stop followed by whitespace ends one. */
function firstSentence(line: string): string {
  const found = /^[\s\S]*?\.(?=\s)/.exec(line);
  return found ? found[0] : line;
}

/** The text cut to the longest title at the last word that fits, then "…". */
function cutOnAWord(letters: string[]): string {
  const room = letters.slice(0, LONGEST_TITLE_CHARS - 1);
  const lastSpace = room.map((c) => /\s/.test(c)).lastIndexOf(true);
  // A word longer than half the title is cut where it stands rather than leaving a stub.
  const kept = lastSpace >= LONGEST_TITLE_CHARS / 2 ? room.slice(0, lastSpace) : room;
  return `${kept.join("").trimEnd()}…`;
}

export function deriveTaskTitle(text: string): string {
  const trimmed = text.trim();
  if (trimmed === "") return "";
  if (chars(trimmed).length <= SHORT_TEXT_CHARS && !/[\r\n]/.test(trimmed)) return trimmed;
  const firstLine = trimmed.split(/\r?\n|\r/).find((line) => line.trim() !== "") ?? "";
  const candidate = firstSentence(firstLine.trim());
  const letters = chars(candidate);
  return letters.length <= LONGEST_TITLE_CHARS ? candidate : cutOnAWord(letters);
}

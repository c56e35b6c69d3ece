// The title a new task gets from what the builder wrote: short texts as they are,
// longer ones cut to their first sentence or to the title's length.

export const TITLE_MAX_CHARS = 80;
const CUT_CHARS = TITLE_MAX_CHARS - 3;

// Counted in characters the builder sees, so an emoji is never split in two.
const chars = (text: string): string[] => Array.from(text);

/** The first sentence of a line when a full stop followed by whitespace ends one. */
function firstSentence(line: string): string {
  const found = /^[\s\S]*?\.(?=\s)/.exec(line);
  return found ? found[0] : line;
}

export function deriveTaskTitle(text: string): string {
  const trimmed = text.trim();
  if (trimmed === "") return "";
  if (chars(trimmed).length <= TITLE_MAX_CHARS && !/[\r\n]/.test(trimmed)) return trimmed;
  const firstLine = trimmed.split(/\r?\n|\r/).find((line) => line.trim() !== "") ?? "";
  const candidate = firstSentence(firstLine.trim());
  const letters = chars(candidate);
  return letters.length <= TITLE_MAX_CHARS ? candidate : `${letters.slice(0, CUT_CHARS).join("")}...`;
}
